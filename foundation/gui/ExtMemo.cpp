#include "ExtMemo.h"

#include "CorvantaApplication.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "Cp1250.h"
#include "DialogService.h"
#include "GuiConvert.h"
#include "GuiTimer.h"
#include "Language.h"
#include "ModuleVersions.h"

namespace corvanta {

namespace {
constexpr std::string_view kGroup = "TExtMemo";
constexpr int kDrainPiece = 4096;
constexpr int kFlushMs = 5000;
// Colours as blue-green-red values.
constexpr int32_t kLevelColours[] = {0x000000, 0x008000, 0xFF0000, 0x0000FF};

QString Text(std::string_view Key) { return ToQ(LangText(kGroup, Key)); }
}  // namespace

QTextCharFormat TExtMemo::LevelFormat(int Level) {
  QTextCharFormat format;
  format.setForeground(ToQColor(kLevelColours[Level >= 0 && Level <= 3 ? Level : 0]));
  format.setFontWeight(Level == 3 ? QFont::Bold : QFont::Normal);
  return format;
}

TExtMemo::TExtMemo(QWidget* Parent)
    : QWidget(Parent), FTarget([this](TGuiMessage& m) { WndProc(m); }) {
  if (!GlobDictionary().Find(kGroup)) InitExtMemo();
  setObjectName("ExtMemo");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FSidePanel = new QWidget(this);
  FSidePanel->setObjectName("SidePanel");
  FSidePanel->setFixedWidth(24);
  FSideLayout = new QVBoxLayout(FSidePanel);
  FSideLayout->setContentsMargins(3, 4, 3, 4);
  FSideLayout->setSpacing(2);
  FSideLayout->addStretch(1);
  layout->addWidget(FSidePanel);

  FHideButton = AddButton("X", {}, [this] { hide(); });
  FClearButton = AddButton("C", {}, [this] { Clear(); });
  FLogButton = AddButton("L", {}, [this] { SetLogging(FLogButton->isChecked()); });
  FLogButton->setCheckable(true);

  FMenu = new QMenu(this);
  auto addItem = [this](const char* name, QKeySequence key, std::function<void()> fn) {
    QAction* a = FMenu->addAction(name);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(a, &QAction::triggered, this, Guarded(std::move(fn)));
    addAction(a);  // the shortcuts work without the menu open
  };
  addItem("Copy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { FTextBox->copy(); });
  addItem("SelectAll", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { FTextBox->selectAll(); });
  addItem("Clear", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { Clear(); });
  addItem("Fonts", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { ChooseFont(); });

  FTextBox = new QPlainTextEdit(this);
  FTextBox->setObjectName("TextBox");
  FTextBox->setReadOnly(true);
  FTextBox->setUndoRedoEnabled(false);
  FTextBox->setLineWrapMode(QPlainTextEdit::NoWrap);
  FTextBox->setFocusPolicy(Qt::ClickFocus);
  FTextBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font("Courier", 10);
  font.setStyleHint(QFont::TypeWriter);
  FTextBox->setFont(font);
  FTextBox->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(FTextBox, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& p) { FMenu->popup(FTextBox->viewport()->mapToGlobal(p)); });
  layout->addWidget(FTextBox, 1);
  FFormat = LevelFormat(0);
  RefreshTexts();

  FFlushTimer = std::make_unique<TGuiTimer>();
  FFlushTimer->SetInterval(kFlushMs);
  FFlushTimer->OnTimer = [this] { FLog.Flush(); };

  // Reader thread: only the buffer and a message; one drain message waits at a time.
  // The drain runs whether the pane shows or not: the log takes every line as it
  // comes, and an error line shows a hidden pane.
  FRider = std::make_unique<TPipeRider>(FBuffer, [this] {
    if (!FDrainPosted.exchange(true)) FTarget.PostMessage(WM_PANE_DRAIN, 0, 0);
  });
}

TExtMemo::~TExtMemo() {
  FLog.StopText = LangText(kGroup, "KEY_STOP_LOGGING");
  FLog.Close();
  FRider.reset();
  FTarget.Close();
}

void TExtMemo::RefreshTexts() {
  FHideButton->setToolTip(Text("KEY_HIDE"));
  FClearButton->setToolTip(Text("KEY_CLEAR"));
  FLogButton->setToolTip(Text("KEY_LOG_ON"));
  const char* keys[] = {"KEY_COPY", "KEY_SELECT_ALL", "KEY_MENU_CLEAR", "KEY_FONTS"};
  QList<QAction*> items = FMenu->actions();
  for (int i = 0; i < items.size() && i < 4; ++i) items[i]->setText(Text(keys[i]));
}

QToolButton* TExtMemo::AddButton(const QString& Caption, const QString& Hint, std::function<void()> OnClick) {
  auto* button = new QToolButton(FSidePanel);
  button->setText(Caption);
  button->setObjectName("Button" + Caption);
  button->setFixedSize(18, 18);
  button->setAutoRaise(FFlat);
  button->setFocusPolicy(Qt::NoFocus);
  if (!Hint.isEmpty()) button->setToolTip(Hint);
  QObject::connect(button, &QToolButton::clicked, this, Guarded(std::move(OnClick)));
  FSideLayout->insertWidget(FSideLayout->count() - 1, button);
  return button;
}

void TExtMemo::SetFlat(bool Value) {
  FFlat = Value;
  for (QToolButton* b : FSidePanel->findChildren<QToolButton*>()) b->setAutoRaise(Value);
}

QString TExtMemo::toPlainText() const { return FTextBox->toPlainText(); }

void TExtMemo::Clear() {
  FTextBox->clear();
  FLineOpen = false;
}

// ---- showing text -----------------------------------------------------------------

void TExtMemo::AddText(const std::string& Text) {
  FInUpdate = true;
  QTextCursor cursor(FTextBox->document());
  cursor.beginEditBlock();
  try {
    FParser.Feed(Text, [this](const TPaneLine& line, bool ended) {
      AddLevelLine(line.Level, line.Text);
      FLineOpen = !ended;
    });
  } catch (...) {
    FInUpdate = false;
    cursor.endEditBlock();
    throw;
  }
  FInUpdate = false;
  TrimLines();
  cursor.endEditBlock();
  ScrollToEnd();
}

void TExtMemo::AddLevelLine(int Level, const std::string& Text) {
  if (Level >= 0 && Level <= 3) FFormat = LevelFormat(Level);
  if (Level == 3) show();
  std::string shown = Text;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32) c = '.';
  AddLine(shown);
}

void TExtMemo::AddLine(const std::string& Text) {
  TrimLines();
  bool newLine = !FLineOpen;
  if (DebugOn) {
    QTextDocument* doc = FTextBox->document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    bool continued = FLineOpen && !doc->isEmpty() && doc->lastBlock().text().size() < kContinueLimit;
    if (!continued && !doc->isEmpty()) cursor.insertBlock(QTextBlockFormat(), FFormat);
    cursor.insertText(ToQ(Text), FFormat);
    if (continued) {
      // A marker anywhere in a line colours all of it, also the part shown before.
      cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
      cursor.setCharFormat(FFormat);
    }
  }
  FLineOpen = false;
  if (FLog.IsOpen()) WriteLog(Text, newLine);
  if (!FInUpdate) ScrollToEnd();
}

void TExtMemo::TrimLines() {
  QTextDocument* doc = FTextBox->document();
  if (doc->blockCount() <= kMaxLines) return;
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::Start);
  cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, kTrimLines);
  cursor.removeSelectedText();
}

void TExtMemo::ScrollToEnd() {
  if (!FReady) return;
  QScrollBar* bar = FTextBox->verticalScrollBar();
  bar->setValue(bar->maximum());
  if (AutoShow && isHidden()) show();
}

void TExtMemo::Drain() {
  FDrainPosted = false;
  char piece[kDrainPiece];
  try {
    SayDropped();
    while (size_t n = FBuffer.Read(piece, sizeof piece)) {
      AddText(Cp1250ToUtf8(std::string_view(piece, n)));
      SayDropped();
    }
  } catch (...) {
    FBuffer.Clear();
    SayDropped();
  }
}

void TExtMemo::SayDropped() {
  // The writers outran the drain and the buffer lost its oldest bytes: said in the
  // pane and the log, on a line of its own, before what is left of the text.
  const uint64_t dropped = FBuffer.TakeDropped();
  if (dropped == 0) return;
  FParser.Reset();
  FLineOpen = false;
  std::string text = LangText(kGroup, "KEY_LOST");
  if (size_t at = text.find("%u"); at != std::string::npos) text.replace(at, 2, std::to_string(dropped));
  AddLevelLine(2, text);
  FFormat = LevelFormat(0);
}

// ---- log ------------------------------------------------------------------------------

void TExtMemo::SetLogging(bool Value) {
  FLogButton->setChecked(Value);
  if (Value == FLogging) return;
  FLogging = Value;
  if (Value) {
    OpenLog();
  } else {
    FLog.StopText = LangText(kGroup, "KEY_STOP_LOGGING");
    FLog.Close();
  }
}

void TExtMemo::OpenLog() {
  std::string error;
  if (!FLog.Open(error)) {
    AddLevelLine(3, error);
    return;
  }
  AddLine(LangText(kGroup, "KEY_STARTING_LOG") + " " + FLog.LogFileName);
}

void TExtMemo::WriteLog(const std::string& Text, bool NewLine) {
  FLog.StopText = LangText(kGroup, "KEY_STOP_LOGGING");
  std::string error;
  switch (FLog.Write(Text, NewLine, error)) {
    case TPaneLog::wrWritten:
      break;
    case TPaneLog::wrRotated:
      AddLine(LangText(kGroup, "KEY_STARTING_LOG") + " " + FLog.LogFileName);
      break;
    case TPaneLog::wrFailed:
      // The log is closed now; the pane keeps its text and says why.
      FLogging = false;
      FLogButton->setChecked(false);
      AddLevelLine(3, error);
      break;
  }
}

// ---- font -----------------------------------------------------------------------------

void TExtMemo::ApplyFont(const QFont& Font) {
  QTextCursor cursor = FTextBox->textCursor();
  if (!cursor.hasSelection()) {
    FTextBox->setFont(Font);
    return;
  }
  QTextCharFormat format;
  format.setFont(Font);
  cursor.mergeCharFormat(format);
}

void TExtMemo::ChooseFont() {
  QTextCursor cursor = FTextBox->textCursor();
  QFont initial = cursor.hasSelection() ? cursor.charFormat().font() : FTextBox->font();
  QFontDialog dialog(initial, this);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
    QPushButton* apply = box->addButton(QDialogButtonBox::Apply);
    QObject::connect(apply, &QPushButton::clicked, this, [this, &dialog] { ApplyFont(dialog.currentFont()); });
  }
  if (DialogService().ShowModal(dialog) == QDialog::Accepted) ApplyFont(dialog.selectedFont());
}

// ---- window ---------------------------------------------------------------------------

bool TExtMemo::event(QEvent* Event) {
  bool result = QWidget::event(Event);
  switch (Event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
      FTarget.PostMessage(WM_PANE_VISCHANGED, 0, 0);
      break;
    case QEvent::Show:
      FReady = true;  // from now on text scrolls into view and AutoShow shows the pane
      break;
    case QEvent::LanguageChange:
      RefreshTexts();
      break;
    default:
      break;
  }
  return result;
}

void TExtMemo::WndProc(TGuiMessage& Message) {
  switch (Message.Msg) {
    case WM_PANE_DRAIN:
      Drain();
      break;
    case WM_PANE_VISCHANGED:
      if (OnVisChange) OnVisChange(*this, !isHidden());
      FLogButton->setChecked(FLogging);
      break;
    default:
      break;
  }
}

void InitExtMemo() {
  RegisterModuleVersion("$Id: ExtMemo.cpp message pane $");
  TXLangGroup* g = GlobDictionary().AddGroup(kGroup);
  g->AddItem("KEY_HIDE", "Ukryj");
  g->AddItem("KEY_CLEAR", "CLEAR");
  g->AddItem("KEY_MENU_CLEAR", "CLEAR");
  g->AddItem("KEY_LOG_ON", "Zapisuj komunikaty do pliku Log");
  g->AddItem("KEY_COPY", "Kopiuj");
  g->AddItem("KEY_SELECT_ALL", "Zaznacz wszystko");
  g->AddItem("KEY_FONTS", "Czcionki");
  g->AddItem("KEY_STARTING_LOG", "*** Załączenie logowania do pliku:");
  g->AddItem("KEY_STOP_LOGGING", "*** Koniec logowania");
  g->AddItem("KEY_LOST", "*** Utracono %u bajtów komunikatów: przychodziły szybciej, niż można je było pokazać");
}

}  // namespace corvanta
