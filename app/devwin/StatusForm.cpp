/*
 * Shows a device's status as aligned, coloured lines of read-only text that can be copied to the
 * clipboard. RefreshData asks the device, the answer comes back to WndProc as WM_DEVJOB_DONE, and
 * ShowStatus has StatusLines turn its XML into lines before writing them to the box. A change of
 * the program's language causes a new read, with FTextsLanguage remembering the language already
 * dealt with. InitStatusForm registers the texts and the window kind.
 */
#include "StatusForm.h"
#include "NamedColors.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "DvkThread.h"
#include "GuiConvert.h"
#include "HxStrUtils.h"
#include "ReadableColour.h"
#include "Language.h"
#include "ReplyDocument.h"
#include "TreeActActions.h"
#include "TreeActDevice.h"
#include "VerInfoForm.h"
#include "XmlTools.h"

namespace corvanta {

namespace {

constexpr std::string_view kStatusFormGroup = "StatusUnit";
std::string Text(std::string_view Key) { return LangText(kStatusFormGroup, Key); }

}  // namespace

// Writes one list and, by recursion, its groups. Level sets the layout: level 0 gets the ID
// heading, a deeper one the bold name of its group. A group at level 2 has its name indented by 2
// spaces and its items by 4. DevId matters only at level 0, so the recursion leaves it out.
void AddStatusList(int Level, const TXStatusItemList& List, std::vector<TStatusLine>& Lines,
                   const std::string& DevId) {
  if (Level == 0) {
    // A recorder that leaves its answer's DEV_ID empty still has the ID the device list
    // knows it by; the heading never stands without one.
    const std::string& id = List.DevId().empty() ? DevId : List.DevId();
    Lines.push_back({"ID : " + id + "   (" + HxDateTimeToStr(List.RdTime()) + ")", kBlue, true});
    Lines.push_back({"", kBlue, true});
  } else {
    Lines.push_back({std::string(2 * static_cast<size_t>(Level - 1), ' ') + List.GetDescryp(), kBlack, true});
  }
  // The first pass writes the nested groups and measures the names of this list's own items; the
  // second writes the items. Groups therefore come before items whatever their order in the list,
  // and each list aligns its colons by its own longest name.
  size_t width = 0;
  for (size_t i = 0; i < List.ChildCount(); ++i) {
    if (List.IsGroup(i)) AddStatusList(Level + 1, *List.GetGroup(i), Lines);
    else if (List.IsItem(i)) width = std::max(width, Utf8Length(List.GetItem(i)->InfoName));
  }
  const std::string indent(2 * static_cast<size_t>(Level), ' ');
  for (size_t i = 0; i < List.ChildCount(); ++i) {
    if (!List.IsItem(i)) continue;
    const TXStatusItem& item = *List.GetItem(i);
    // With a longest name of 6, a name of 3 is filled up with three dots, so "Ver" becomes "Ver...
    // : " and then the value.
    Lines.push_back({indent + Utf8PadRight(item.InfoName, width, '.') + " : " + item.INfoValue,
                     item.IsColour() ? item.GetColour() : kBlack, false});
  }
  // An empty line closes each list, one without items too.
  Lines.push_back({"", kBlack, false});
}

std::vector<TStatusLine> StatusLines(const std::string& Xml, const std::string& DevId) {
  auto list = LoadReply<TXStatusItemList>(Xml);
  std::vector<TStatusLine> lines;
  AddStatusList(0, *list, lines, DevId);
  return lines;
}

TStatusForm::TStatusForm(QWidget* Parent) : TTrvkParentForm(Parent) {
  setObjectName("StatusForm");
  QToolBar* bar = ChildToolBar();
  // The actions are made without text; AfterShow gives them their texts in the current language.
  CopyToClipboardAct = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), "");
  CopyToClipboardAct->setObjectName("CopyToClipboardAct");
  CopyToClipboardAsTxtAct = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), "");
  CopyToClipboardAsTxtAct->setObjectName("CopyToClipboardAsTxtAct");
  bar->addSeparator();
  ReadRepeatAct = bar->addAction(style()->standardIcon(QStyle::SP_BrowserReload), "");
  ReadRepeatAct->setObjectName("ReadRepeatAct");
  ReadRepeatAct->setShortcut(QKeySequence(Qt::Key_F5));
  ReadRepeatAct->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The shortcut works only within the widgets that hold the action. Adding it to the form makes
  // F5 work from the text box as well as from the toolbar.
  addAction(ReadRepeatAct);
  connect(CopyToClipboardAct, &QAction::triggered, this, [this] { CopyToClipboardActExecute(); });
  connect(CopyToClipboardAsTxtAct, &QAction::triggered, this, [this] { CopyToClipboardAsTxtActExecute(); });
  connect(ReadRepeatAct, &QAction::triggered, this, [this] { ReadRepeatActExecute(); });
  RichEdit = new QTextEdit(Client());
  RichEdit->setObjectName("RichEdit");
  RichEdit->setReadOnly(true);
  RichEdit->setLineWrapMode(QTextEdit::NoWrap);
  RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* box = new QVBoxLayout(Client());
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(RichEdit);
  // Set before AfterShow, which compares it with the active language and would otherwise see a
  // switch.
  FTextsLanguage = LanguageList().ActivLanguge();
  AfterShow();
  ReadRepeatActUpdate();
}

void TStatusForm::SetDevice(IDeviceInterf* ADevice) {
  TTrvkParentForm::SetDevice(ADevice);
  // The base class has to store the device first, because the state of the button is worked out
  // from it.
  ReadRepeatActUpdate();
}

void TStatusForm::RefreshData() {
  // Only sends the request; the box keeps its old text until a successful reply arrives.
  if (Device) Track(Device->ReadDeviceInfo(MakeDoTarget(Handle(), WM_DEVJOB_DONE)));
}

void TStatusForm::ReadRepeatActExecute() { RefreshData(); }

void TStatusForm::ReadRepeatActUpdate() { ReadRepeatAct->setEnabled(Device && Device->IsConnected()); }

void TStatusForm::GetCaption(std::string& Caption) { Caption = Text("TXT_Caption") + ": " + GetDeviceName(); }

void TStatusForm::AfterShow() {
  UpdateCaption();
  // The buttons say what their hints say, to a screen reader and in the window's menu.
  const std::pair<QAction*, const char*> texts[] = {
      {CopyToClipboardAct, "TXT_CopyAsRTF"}, {CopyToClipboardAsTxtAct, "TXT_CopyAsText"}, {ReadRepeatAct, "TXT_Refresh"}};
  for (const auto& [action, key] : texts) {
    action->setText(ToQ(Text(key)));
    action->setToolTip(ToQ(Text(key)));
  }
  SetAccessibleLabel(*RichEdit, ToQ(Text("TXT_Caption")));
  RenewTextsOnLanguageSwitch();
}

// Does nothing without a connected device and then leaves FTextsLanguage unchanged, so the switch
// is still noticed when a later WM_DEVTHREAD_STATE finds the device connected.
void TStatusForm::RenewTextsOnLanguageSwitch() {
  const std::string& language = LanguageList().ActivLanguge();
  if (language == FTextsLanguage || !Device || !Device->IsConnected()) return;
  // Stored before the request, so that another call before the reply does not ask a second time.
  FTextsLanguage = language;
  RefreshData();
}

void TStatusForm::ShowStatus(const std::string& Xml) {
  RichEdit->clear();
  // Parsed while painting is still on: if the XML cannot be loaded and an exception leaves here,
  // the box is empty but not frozen.
  const std::vector<TStatusLine> lines = StatusLines(Xml, GetDeviceName());
  RichEdit->setUpdatesEnabled(false);
  QTextCursor cursor(RichEdit->document());
  for (size_t i = 0; i < lines.size(); ++i) {
    QTextCharFormat format;
    // Black is the scheme's text; another colour is kept where it reads on the box.
    if (lines[i].Colour != kBlack)
      format.setForeground(ReadableOn(ToQColor(lines[i].Colour), RichEdit->palette().color(QPalette::Base)));
    format.setFontWeight(lines[i].Bold ? QFont::Bold : QFont::Normal);
    // The cleared document already has one block, so a new one is started only between lines;
    // otherwise the text would begin with an empty line.
    if (i > 0) cursor.insertBlock();
    cursor.setCharFormat(format);
    cursor.insertText(ToQ(lines[i].Text), format);
  }
  RichEdit->setUpdatesEnabled(true);
  // A long status is shown from its heading, not from the last line written.
  RichEdit->moveCursor(QTextCursor::Start);
  RichEdit->verticalScrollBar()->setValue(0);
}

void TStatusForm::CopyToClipboardActExecute() {
  // Copying the selection keeps colours and bold type. Painting is off meanwhile, so the user does
  // not see the whole text flash as selected.
  RichEdit->setUpdatesEnabled(false);
  RichEdit->selectAll();
  RichEdit->copy();
  QTextCursor cursor = RichEdit->textCursor();
  cursor.clearSelection();
  // textCursor() returns a copy, so the cleared selection takes effect only once it is set back.
  RichEdit->setTextCursor(cursor);
  RichEdit->setUpdatesEnabled(true);
}

void TStatusForm::CopyToClipboardAsTxtActExecute() { QApplication::clipboard()->setText(RichEdit->toPlainText()); }

void TStatusForm::WndProc(TGuiMessage& Message) {
  switch (Message.Msg) {
    case WM_DEVJOB_DONE: {
      TDoObject* job = JobOf(Message);
      const bool ok = job && job->ResultCode == 0;
      const std::string reply = ok ? job->GetOutStr() : std::string();
      // The text is taken out before the job is handled, and the job is handled before the text is
      // shown, so an exception from ShowStatus cannot skip this step.
      Handled(job);
      if (ok) ShowStatus(reply);  // a reply that is no list leaves the box empty and is reported
      return;
    }
    case WM_DEVTHREAD_STATE:
      // The connection may have come or gone, which changes both whether a read is possible and
      // whether a pending language switch can be carried out. The base class gets this message as
      // well.
      ReadRepeatActUpdate();
      RenewTextsOnLanguageSwitch();
      break;
  }
  TTrvkParentForm::WndProc(Message);
}

void InitStatusForm() {
  static constexpr TLangText texts[] = {
      {"TXT_Caption", "Status"},
      {"TXT_CopyAsText", "Kopiuj do schowka ( zwykły text )"},
      {"TXT_CopyAsRTF", "Kopiuj do schowka ( RTF )"},
      {"TXT_Refresh", "Odśwież"},
  };
  RegisterLangGroup(kStatusFormGroup, texts);
  // Registered last, after the texts that the constructor of the window looks up.
  RegisterDevWindowKind(TDevWindowKind::State, DeviceWindowKind([] { return new TStatusForm; }));
}

}  // namespace corvanta
