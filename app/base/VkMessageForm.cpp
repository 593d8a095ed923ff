/*
 * Shows lines of text in a read-only child window, either from the form's own list through
 * ShowInfo or from a file through ShowFile. Each of them replaces the whole text. Escape closes
 * the window together with its frame, whether the key reaches the form or the memo.
 */
#include "VkMessageForm.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "FileTools.h"
#include "GuiConvert.h"

namespace corvanta {

TVkMessage::TVkMessage(QWidget* Parent) : TSmartMDIChildForm(Parent) {
  setObjectName("VkMessage");
  auto* layout = new QVBoxLayout(Client());
  layout->setContentsMargins(0, 0, 0, 0);
  InfoMemo = new QPlainTextEdit(Client());
  InfoMemo->setObjectName("InfoMemo");
  InfoMemo->setReadOnly(true);
  InfoMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  InfoMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  InfoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  InfoMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // With the focus in the memo, keys go there first; the filter lets the form see Escape before
  // it.
  InfoMemo->installEventFilter(this);
  layout->addWidget(InfoMemo);
  ChildToolBar()->hide();
}

void TVkMessage::SetCaption(const std::string& Text) {
  setWindowTitle(ToQ(Text));
  // The MDI frame has a title of its own, and there may be no frame.
  if (QMdiSubWindow* sub = SubWindow()) sub->setWindowTitle(ToQ(Text));
}

// Copies the list as it is now; later entries show only after another call.
void TVkMessage::ShowInfo() {
  QStringList lines;
  for (const std::string& l : FInfoList.FillStrings()) lines << ToQ(l);
  InfoMemo->setPlainText(lines.join('\n'));
}

void TVkMessage::ShowFile(const std::string& FileName) {
  SetCaption(FileName);
  // Emptied before loading, so the former text does not stay under the new caption if loading
  // throws.
  InfoMemo->clear();
  TStringList lines;
  LoadTextFile(FileName, lines);
  QStringList text;
  for (const std::string& l : lines) text << ToQ(l);
  InfoMemo->setPlainText(text.join('\n'));
}

// The frame closes too, freeing the window with its list.
static void CloseWindow(TVkMessage& Form) { Form.CloseWithFrame(); }

void TVkMessage::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    CloseWindow(*this);
    return;
  }
  TSmartMDIChildForm::keyPressEvent(Event);
}

bool TVkMessage::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == InfoMemo && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    CloseWindow(*this);
    // Ends the event here: the memo must not handle it after the close, and no member is used any
    // more.
    return true;
  }
  return TSmartMDIChildForm::eventFilter(Watched, Event);
}

}  // namespace corvanta
