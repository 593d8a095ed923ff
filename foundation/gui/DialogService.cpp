/*
 * Puts the program's questions to the user in modal Qt dialogs: messages, a line of text, files,
 * folders, fonts, colours and the program's own forms. Callers reach the service in force through
 * DialogService(), and SetDialogService swaps in another one. What a caller passes by reference is
 * the dialog's starting value and is written back only after the user accepts, so a cancelled
 * dialog leaves it as it was. For files, the "|"-separated filter text is parsed, handed to Qt as
 * filter lines in the same order, and the line the user picked is turned back into a number from
 * 1.
 */
#include "DialogService.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QGridLayout>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "AsciiText.h"
#include "GuiConvert.h"
#include "HelpTopics.h"
#include "HelpWindow.h"
#include "ScreenFit.h"

namespace corvanta {

namespace {

// Not owned: whoever installs a service keeps it alive while it is installed. Null means the Qt
// service is in force.
TDialogService* Installed = nullptr;

// Keeps empty pieces and gives at least one part: "a||b" gives "a", "", "b", and an empty text
// gives one empty part. ParseFileFilter counts on this, since it pairs the parts by position.
std::vector<std::string> SplitBar(const std::string& Text, char Sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = Text.find(Sep, start);
    parts.push_back(Text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string Trimmed(const std::string& s) { return std::string(TrimText(s)); }

// Room beside a caption in a title bar: the window's icon and its buttons.
constexpr int kTitleBarRoom = 150;

}  // namespace

int CaptionWidth(const QWidget& Window, const QString& Caption) {
  // The title bar's font is the window manager's: the application's, a tenth larger, is
  // a fair guess that rather errs wide.
  const QFontMetrics metrics(QApplication::font());
  // A caption 200 pixels wide in the application's font asks for 200 * 11 / 10 + 150 = 370 pixels.
  // The result is capped at nine tenths of the screen's free width, 1728 of 1920.
  const int want = metrics.horizontalAdvance(Caption) * 11 / 10 + kTitleBarRoom;
  const QScreen* screen = Window.screen() ? Window.screen() : QGuiApplication::primaryScreen();
  return screen ? std::min(want, screen->availableGeometry().width() * 9 / 10) : want;
}

namespace {

// "Text files (*.txt *.csv)": Qt reads the masks from the last parentheses.
QStringList QtFilters(const std::vector<TFileFilter>& Filters) {
  // One line for each filter, in the same order: Prepare and TakeResult use a line's place in this
  // list as the filter's number.
  QStringList list;
  for (const TFileFilter& f : Filters) {
    QString masks;
    for (const std::string& m : f.Masks) masks += (masks.isEmpty() ? "" : " ") + ToQ(m);
    list << ToQ(f.Description) + " (" + masks + ")";
  }
  return list;
}

// Null when no window of the program is active; the dialog then opens without a parent.
QWidget* DialogParent() { return QApplication::activeWindow(); }

// Qt's own dialogs fit the screen as the program's do.
int RunFitted(QDialog& Dialog) {
  FitToScreen(Dialog);
  return Dialog.exec();
}

// Applies the request to a file dialog; returns the Qt filter texts.
QStringList Prepare(QFileDialog& Dialog, const TFileDialogRequest& Request) {
  Dialog.setWindowTitle(ToQ(Request.Title));
  if (!Request.InitialDir.empty()) Dialog.setDirectory(ToQ(Request.InitialDir));
  if (!Request.FileName.empty()) Dialog.selectFile(ToQ(Request.FileName));
  if (!Request.DefaultExt.empty()) Dialog.setDefaultSuffix(ToQ(Request.DefaultExt));
  QStringList filters = QtFilters(ParseFileFilter(Request.Filter));
  if (!filters.isEmpty()) {
    Dialog.setNameFilters(filters);
    // FilterIndex counts from 1, the list from 0. A number outside the list selects nothing and
    // leaves Qt's own choice.
    int index = Request.FilterIndex - 1;
    if (index >= 0 && index < filters.size()) Dialog.selectNameFilter(filters[index]);
  }
  return filters;
}

// Called only once the dialog is accepted, because it empties FileNames first. Filters must be the
// list Prepare returned: the chosen line is looked up by its text, so of two equal lines the first
// one's number is reported. A line not found, as when there are no filters, leaves FilterIndex
// unchanged.
void TakeResult(QFileDialog& Dialog, const QStringList& Filters, TFileDialogRequest& Request) {
  Request.FileNames.clear();
  for (const QString& f : Dialog.selectedFiles()) Request.FileNames.push_back(FromQ(f));
  Request.FileName = Request.FileNames.empty() ? "" : Request.FileNames.front();
  int index = Filters.indexOf(Dialog.selectedNameFilter());
  if (index >= 0) Request.FilterIndex = index + 1;
}

}  // namespace

// "Text|*.txt; *.csv|All|*" gives Text with the masks "*.txt" and "*.csv", then All with "*". An
// empty text gives no filters.
std::vector<TFileFilter> ParseFileFilter(const std::string& Filter) {
  std::vector<TFileFilter> result;
  if (Filter.empty()) return result;
  std::vector<std::string> parts = SplitBar(Filter, '|');
  // Pairs of description and masks; a description without masks stands for itself.
  for (size_t i = 0; i < parts.size(); i += 2) {
    TFileFilter f;
    f.Description = Trimmed(parts[i]);
    // With an odd number of parts the last has no partner: "*.txt" alone becomes both the
    // description and the mask.
    std::string masks = i + 1 < parts.size() ? parts[i + 1] : parts[i];
    for (const std::string& m : SplitBar(masks, ';'))
      if (std::string t = Trimmed(m); !t.empty()) f.Masks.push_back(t);
    // A closing "|" leaves one empty part at the end, which would otherwise become a blank filter.
    if (f.Description.empty() && f.Masks.empty()) continue;
    result.push_back(std::move(f));
  }
  return result;
}

// Cancel returns Default, so a caller can't tell it from accepting the default unchanged;
// InputQuery tells the two apart.
std::string TDialogService::InputBox(const std::string& Caption, const std::string& Prompt,
                                     const std::string& Default) {
  std::string value = Default;
  return InputQuery(Caption, Prompt, value) ? value : Default;
}

TModalResult TQtDialogService::MessageDlg(const std::string& Text, const std::string& Caption,
                                          TMsgDlgType Type, TMsgDlgButtons Buttons, TModalResult Default) {
  QMessageBox box(DialogParent());
  box.setText(ToQ(Text));
  box.setWindowTitle(Caption.empty() ? QApplication::applicationDisplayName() : ToQ(Caption));
  // Indexed by the numeric value of Type, so the order here must follow that of TMsgDlgType.
  static const QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Information,
                                            QMessageBox::Question, QMessageBox::NoIcon};
  box.setIcon(icons[Type]);
  struct TButton {
    QMessageBox::StandardButton Button;
    TModalResult Result;
  };
  std::vector<TButton> buttons;
  switch (Buttons) {
    case mbOK: buttons = {{QMessageBox::Ok, mrOk}}; break;
    case mbOKCancel: buttons = {{QMessageBox::Ok, mrOk}, {QMessageBox::Cancel, mrCancel}}; break;
    case mbYesNo: buttons = {{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}}; break;
    case mbYesNoCancel:
      buttons = {{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}, {QMessageBox::Cancel, mrCancel}};
      break;
    case mbRetryCancel: buttons = {{QMessageBox::Retry, mrRetry}, {QMessageBox::Cancel, mrCancel}}; break;
    case mbAbortRetryIgnore:
      buttons = {{QMessageBox::Abort, mrAbort}, {QMessageBox::Retry, mrRetry}, {QMessageBox::Ignore, mrIgnore}};
      break;
  }
  for (const TButton& b : buttons) {
    box.addButton(b.Button);
    // With mrNone the first button becomes the default. A Default that none of the buttons answers
    // sets none here and leaves the choice to Qt.
    if (b.Result == Default || (Default == mrNone && &b == &buttons.front())) box.setDefaultButton(b.Button);
  }
  // Esc answers Cancel, else No: never the button that goes on.
  for (TModalResult escape : {mrCancel, mrNo}) {
    // Yes/No/Cancel stops at Cancel, and Yes/No falls through to No. OK alone and
    // Abort/Retry/Ignore have neither, so no escape button is set for them here.
    auto it = std::find_if(buttons.begin(), buttons.end(), [&](const TButton& b) { return b.Result == escape; });
    if (it == buttons.end()) continue;
    box.setEscapeButton(box.button(it->Button));
    break;
  }
  // The box sizes itself to its text; a spacer across it keeps its caption whole too.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(CaptionWidth(box, box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  QMessageBox::StandardButton chosen = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const TButton& b : buttons)
    if (b.Button == chosen) return b.Result;
  // Reached when exec returned none of the buttons added above.
  return EscapeResult(Buttons);
}

// The answer for a box that ends without a button. For Abort/Retry/Ignore it is mrCancel, which
// none of its buttons gives, so callers offering those must expect a fourth answer.
TModalResult EscapeResult(TMsgDlgButtons Buttons) {
  switch (Buttons) {
    case mbOK: return mrOk;
    case mbYesNo: return mrNo;
    case mbOKCancel:
    case mbYesNoCancel:
    case mbRetryCancel:
    case mbAbortRetryIgnore: break;
  }
  return mrCancel;
}

bool TQtDialogService::InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value,
                                  bool Password) {
  QInputDialog dialog(DialogParent());
  dialog.setWindowTitle(ToQ(Caption));
  dialog.setLabelText(ToQ(Prompt));
  dialog.setTextEchoMode(Password ? QLineEdit::Password : QLineEdit::Normal);
  dialog.setTextValue(ToQ(Value));
  // Its caption (often a file's name) and the text it holds show whole.
  const QFontMetrics metrics(dialog.font());
  const QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
  const int most = screen ? screen->availableGeometry().width() * 9 / 10 : 1200;
  // A text 500 pixels wide wants 560, and the edit box is then given 520, leaving 40 for the rest
  // of the dialog's width. Short texts get at least 360, but the screen's limit wins over that
  // too.
  const int want = std::min(
      most, std::max({CaptionWidth(dialog, dialog.windowTitle()), metrics.horizontalAdvance(dialog.textValue()) + 60, 360}));
  // The dialog takes its size from its layout: the edit box asks for the room.
  if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMinimumWidth(want - 40);
  if (RunFitted(dialog) != QDialog::Accepted) return false;
  Value = FromQ(dialog.textValue());
  return true;
}

bool TQtDialogService::OpenFile(TFileDialogRequest& Request) {
  QFileDialog dialog(DialogParent());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(Request.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  // The filter lines are kept until the dialog closes, as TakeResult needs the same list to number
  // the chosen one.
  QStringList filters = Prepare(dialog, Request);
  if (RunFitted(dialog) != QDialog::Accepted) return false;
  TakeResult(dialog, filters, Request);
  return !Request.FileNames.empty();
}

bool TQtDialogService::SaveFile(TFileDialogRequest& Request) {
  QFileDialog dialog(DialogParent());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt asks before overwriting unless told not to, so only the refusal has to be passed on.
  if (!Request.OverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  QStringList filters = Prepare(dialog, Request);
  if (RunFitted(dialog) != QDialog::Accepted) return false;
  TakeResult(dialog, filters, Request);
  return !Request.FileNames.empty();
}

bool TQtDialogService::SelectFolder(const std::string& Title, std::string& Folder) {
  // What QFileDialog::getExistingDirectory does, on a dialog of the program's own.
  QFileDialog dialog(DialogParent(), ToQ(Title), ToQ(Folder));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // Folder is where the dialog starts, and it keeps its value on Cancel or an empty selection.
  if (RunFitted(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  Folder = FromQ(dialog.selectedFiles().front());
  return true;
}

bool TQtDialogService::ChooseFont(TFontInfo& Font) {
  QFontDialog dialog(ToQFont(Font), DialogParent());
  if (RunFitted(dialog) != QDialog::Accepted) return false;
  // The old Font also goes into the conversion, beside the chosen QFont, so it must still hold its
  // former values here.
  Font = ToFontInfo(dialog.selectedFont(), Font);
  return true;
}

bool TQtDialogService::ChooseColor(int32_t& Color) {
  QColorDialog dialog(ToQColor(Color), DialogParent());
  if (RunFitted(dialog) != QDialog::Accepted || !dialog.selectedColor().isValid()) return false;
  Color = FromQColor(dialog.selectedColor());
  return true;
}

// The steps shared by the program's own dialogs; RunModal does the showing. The object name picks
// the help topic, so it must be set before this call. Fitting to the screen comes before RunModal,
// which may still widen the dialog for its caption.
int TDialogService::ShowModal(QDialog& Dialog) {
  AddHelpKey(Dialog, FormHelpContext(FromQ(Dialog.objectName())));
  FitToScreen(Dialog);
  return RunModal(Dialog);
}

int TQtDialogService::RunModal(QDialog& Dialog) {
  // A dialog opens wide enough for its caption (a file's or a device's name).
  if (!Dialog.testAttribute(Qt::WA_Resized)) Dialog.adjustSize();
  // Bounded by the dialog's maximum width, so one of fixed width stays as it is. The dialog is
  // only ever widened here: at 300 pixels with a caption wanting 420 it grows to 420, and at 500
  // it is left alone.
  const int want = std::min(CaptionWidth(Dialog, Dialog.windowTitle()), Dialog.maximumWidth());
  if (Dialog.width() < want) Dialog.resize(want, Dialog.height());
  return Dialog.exec();
}

// Looks up the installed service on each call, so a reference kept across SetDialogService may
// still name the former one.
TDialogService& DialogService() {
  static TQtDialogService real;
  return Installed ? *Installed : real;
}

// Returns the service installed before, for the caller to put back later. That is null if there
// was none, and passing null brings the Qt service back.
TDialogService* SetDialogService(TDialogService* Service) {
  TDialogService* previous = Installed;
  Installed = Service;
  return previous;
}

}  // namespace corvanta
