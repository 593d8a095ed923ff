/*
 * Shows a settings tree in a child window and moves it between files, the screen and a device.
 * Most commands first commit pending edits into the tree held by FBox, then read or write that
 * tree. Device work is asynchronous: a command starts a job with a message code, WndProc hands the
 * finished job to the handler of that code, and the handler copies the results before releasing
 * the job. Sending is the longest path: a login if the level needs one, the write, a read back and
 * a comparison, with FLogin and FSentXml carrying the state between these steps. FHasTree tells
 * whether there is a tree worth saving or sending, and FileName where it belongs.
 */
#include "XCfgEditForm.h"

#include <filesystem>
#include <utility>
#include <sstream>

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "AppFont.h"
#include "Cp1250.h"
#include "DialogService.h"
#include "DoObj.h"
#include "ExtIniFile.h"
#include "FileTools.h"
#include "GuiConvert.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "PaneText.h"
#include "ModuleVersions.h"
#include "ProgCfg.h"
#include "PublicCommands.h"
#include "ReportMaker.h"
#include "SafeFile.h"
#include "SettEntry.h"
#include "TreeAct.h"
#include "TreeActActions.h"
#include "TreeActDevice.h"
#include "VkMessageForm.h"
#include "WindowKinds.h"
#include "XCfgCpxBox.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kXCfgEditFormGroup = "XCfgEditUnit";

// Looks the text up at each call instead of keeping it, so a string fetched after a change of
// language is in the new one. Captions already set on widgets do not follow by themselves;
// AfterShow sets them again.
std::string XCfgEditFormText(std::string_view Key) { return LangText(kXCfgEditFormGroup, Key); }

// Texts in Polish, by key. Captions that open a file dialog may end in dots, which DialogTitle
// strips for the dialog's title.
constexpr TLangText kTexts[] = {
    {"TXT_Konfig", "Edytor konfiguracji"},
    {"TXT_OtworzPlik", "Otwórz plik..."},
    {"TXT_OtworzPonow", "Otwórz ponownie"},
    {"TXT_OtworzTxt", "Otwórz z pliku tekstowego"},
    {"TXT_Zapisz", "Zapisz na dysk"},
    {"TXT_ZapiszJako", "Zapisz na dysk jako..."},
    {"TXT_ZapiszTxt", "Zapisz do pliku tekstowego"},
    {"TXT_PokazZmiany", "Pokaż zmiany"},
    {"TXT_Porownaj", "Porównaj z..."},
    {"TXT_OdczytKonf", "Odczytaj konfigurację z urządzenia"},
    {"TXT_WyslijKonf", "Wyślij konfigurację do urządzenia"},
    {"TXT_TestCfg", "Testuj konfigurację"},
    {"TXT_CompareDevCfg", "Porównaj konfigurację z urządzeniem"},
    {"TXT_PorownZ", "Porównanie z:"},
    {"TXT_WprowZm", "Wprowadziłeś zmiany. Czy chcesz kontynuować otwieranie?"},
    {"TXT_CzyWyslac", "Czy wysłać konfigurację do urządzenia?"},
    {"TXT_TxtPlik", "Pliki tekstowe"},
    {"TXT_WszPlik", "Wszystkie pliki"},
    {"TXT_PlikKonfig", "Pliki ustawień"},
    {"TXT_PlikWszyst", "Wszystkie pliki"},
    {"TXT_Property", "Właściwości"},
    {"TXT_DevType", "Typ urządzenia"},
    {"TXT_DevId", "ID urządzenia"},
    {"TXT_Name", "Nazwa"},
    {"TXT_WrTime", "Data wgrania do urządzenia"},
    {"TXT_BildTime", "Data modyfikacji"},
    {"TXT_SaveToFile", "Zapis do pliku"},
    {"TXT_CfgSended", "Przesłano konfigurację do urządzenia ."},
    {"TXT_CfgSendedErr", "Błąd podczas wysyłania konfiguracji do urządzenia"},
    {"TXT_CfgRead", "Odczytano konfigurację z urządzenia"},
    {"TXT_CfgReadErr", "Błąd podczas odczytu konfiguracji z urządzenia"},
    {"TXT_ReadOnStatrtUp", "Czy chcesz odczytać konfigurację z urządzenia?"},
    {"TXT_ViewAsForm", "Widok formularz"},
    {"TXT_ViewAsDataSheet", "Widok arkusz danych"},
    {"TXT_Error", "Błąd"},
    {"TXT_RepGen_Hint", "Raport użytkownika (wypełnij formularz danymi z urządzenia)"},
    {"TXT_RepGen_NoTemplateSet", "Generacja raportu: Nie wybrano szablonu"},
    {"TXT_RepGen", "Raport użytkownika"},
    {"TXT_Raport", "Raport"},
    {"TXT_Kopiuj", "Skopiuj do schowka"},
    {"TXT_Wklej", "Wklej"},
    {"TXT_MenuKonfig", "Konfiguracja"},
    {"TXT_CfgOpened", "Otwarcie nastaw w edytorze."},
    {"TXT_CfgHeldOtherwise", "Urządzenie przechowuje inne wartości niż wysłane"},
    {"TXT_Wyslano", "wysłano"},
    {"TXT_Przechowuje", "urządzenie przechowuje"},
    {"TXT_CfgNotVerified", "Konfigurację wysłano, ale nie udało się jej odczytać z urządzenia do sprawdzenia"},
};

// Replaces only the last extension and adds one where there is none: cfg/line1.set with ".txt"
// gives cfg/line1.txt, and a.b.set gives a.b.txt.
std::string WithExt(const std::string& Name, const std::string& Ext) {
  return fs::path(Name).replace_extension(Ext).string();
}

// A command's caption as the title of the file dialog it opens ("Zapisz na dysk jako...").
std::string DialogTitle(std::string Caption) {
  while (!Caption.empty() && (Caption.back() == '.' || Caption.back() == ' ')) Caption.pop_back();
  return Caption;
}

// Names and patterns alternate between the bars; settings files come first, so they are the first
// choice in the dialog's list.
std::string ConfigFilter() { return XCfgEditFormText("TXT_PlikKonfig") + "|*.set|" + XCfgEditFormText("TXT_PlikWszyst") + "|*.*"; }
std::string TextFilter() { return XCfgEditFormText("TXT_TxtPlik") + "|*.txt|" + XCfgEditFormText("TXT_WszPlik") + "|*.*"; }

// Lines with CR LF ends in code page 1250, as the reports and text exports are kept.
void WriteLines(const std::string& File, const TStringList& Lines) {
  // Joined as UTF-8 and converted in one go at the end. The last line gets its CR LF too, and an
  // empty list writes an empty text.
  std::string text;
  for (const std::string& l : Lines) text += l + "\r\n";
  WriteFileSafely(File, Utf8ToCp1250(text));
}

}  // namespace

// The box and the actions have to exist before AfterShow and UpdateActions run at the end, because
// both use them without a null test.
TXCfgEditForm::TXCfgEditForm(QWidget* Parent) : TTrvkParentForm(Parent) {
  setObjectName("XCfgEditForm");
  // Recorded before the AfterShow call below, which then sees no change of language and neither
  // refreshes the box nor starts a device read.
  FLanguage = GlobDictionary().CurrentLanguage();
  FBox = new TXCfgCpxBox(Client());
  FBox->setObjectName("XCfgCpxBox");
  FBox->MsgOut = [this](const std::string& Text) { MsgOut(Text); };
  FBox->SetFormEditVer(1);
  auto* box = new QVBoxLayout(Client());
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(FBox);

  QToolBar* bar = ChildToolBar();
  ConfigMenu = new QMenu(ToQ(XCfgEditFormText("TXT_Konfig")), this);
  ConfigMenuBtn = new QToolButton(bar);
  ConfigMenuBtn->setObjectName("ConfigMenuBtn");
  ConfigMenuBtn->setMenu(ConfigMenu);
  ConfigMenuBtn->setPopupMode(QToolButton::InstantPopup);
  bar->addWidget(ConfigMenuBtn);

  // Builds one command. The captions given to it last only until AfterShow, at the end of the
  // constructor, replaces them with the texts of the current language.
  auto make = [this](const char* Name, const char* Caption, QStyle::StandardPixmap Icon, QKeySequence Key,
                     void (TXCfgEditForm::*Slot)()) {
    auto* a = new QAction(style()->standardIcon(Icon), QString::fromUtf8(Caption), this);
    a->setObjectName(Name);
    a->setShortcut(Key);
    // Limits the key to this window and its children, so that two open editors do not compete for
    // Ctrl+S. It takes effect through addAction below, which attaches the action to the form.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A command's exception ends here as a line in the message pane instead of escaping into Qt's
    // event handling, which does not support it. The enabled states are worked out again whether
    // the command succeeded or threw.
    connect(a, &QAction::triggered, this, [this, Slot] {
      try {
        (this->*Slot)();
      } catch (const std::exception& e) {
        MsgOut(PaneErrorLine({}, e.what()));
      }
      UpdateActions();
    });
    addAction(a);
    return a;
  };
  OpenAct = make("OpenAct", "Otwórz ...", QStyle::SP_DialogOpenButton, {}, &TXCfgEditForm::OpenActExecute);
  ReloadAct = make("ReloadAct", "Otwórz ponownie", QStyle::SP_BrowserReload, {}, &TXCfgEditForm::ReloadActExecute);
  LoadFromTxtAct = make("LoadFromTxtAct", "Załaduj z pliku textowego", QStyle::SP_FileIcon, {},
                        &TXCfgEditForm::LoadFromTxtActExecute);
  SaveAct = make("SaveAct", "Zapisz", QStyle::SP_DialogSaveButton, QKeySequence(Qt::CTRL | Qt::Key_S),
                 &TXCfgEditForm::SaveActExecute);
  SaveAsAct = make("SaveAsAct", "Zapisz jako", QStyle::SP_DriveFDIcon, {}, &TXCfgEditForm::SaveAsActExecute);
  WriteToTxtAct = make("WriteToTxt", "Zapisz do pliku tekstowego", QStyle::SP_FileDialogDetailedView, {},
                       &TXCfgEditForm::WriteToTxtExecute);
  RaportAct = make("RaportAct", "Raport", QStyle::SP_FileDialogInfoView, {}, &TXCfgEditForm::RaportActExecute);
  ReportExtAct = make("acReportExt", "Raport użytkownika", QStyle::SP_FileDialogListView, {},
                      &TXCfgEditForm::ReportExtExecute);
  PropertyAct = make("PropertyAct", "Właściwości", QStyle::SP_MessageBoxInformation, {},
                     &TXCfgEditForm::PropertyActExecute);
  ChangesAct = make("ChangesAct", "Zmiany ...", QStyle::SP_FileDialogContentsView, {},
                    &TXCfgEditForm::ChangesActExecute);
  CompareToAct = make("CompareToAct", "Porównaj z ...", QStyle::SP_FileDialogBack, {},
                      &TXCfgEditForm::CompareToActExecute);
  TestCfgAct = make("TestCfg", "Testuj konfigurację", QStyle::SP_DialogApplyButton, QKeySequence(Qt::Key_F4),
                    &TXCfgEditForm::TestCfgExecute);
  RecivCfgAct = make("RecivCfgAct", "Odczytaj konfigurację z urządzenia", QStyle::SP_ArrowDown, {},
                     &TXCfgEditForm::RecivCfgActExecute);
  CompareDevCfgAct = make("CompareDevCfg", "Porównaj konfigurację z urządzeniem", QStyle::SP_FileDialogToParent,
                          QKeySequence(Qt::Key_F5), &TXCfgEditForm::CompareDevCfgExecute);
  SendCfgAct = make("SendCfgAct", "Wyślij konfigurację do urządzenia", QStyle::SP_ArrowUp, {},
                    &TXCfgEditForm::SendCfgActExecute);

  ViewAsFormAct = make("acViewAsForm", "Widok formularz", QStyle::SP_FileDialogDetailedView, {},
                       &TXCfgEditForm::ViewAsFormExecute);
  ViewAsDataSheetAct = make("acViewAsDataSheet", "Widok arkusz danych", QStyle::SP_FileDialogListView, {},
                            &TXCfgEditForm::ViewAsDataSheetExecute);
  CopyToClipBoardAct = make("acCopyToClipBoard", "Skopiuj do schowka", QStyle::SP_DialogYesButton, {},
                            &TXCfgEditForm::CopyToClipBoardExecute);
  PasteAct = make("acPaste", "Wklej", QStyle::SP_DialogNoButton, QKeySequence(Qt::CTRL | Qt::Key_Y),
                  &TXCfgEditForm::PasteExecute);
  for (QAction* a : {ViewAsFormAct, ViewAsDataSheetAct}) a->setCheckable(true);
  // Checked before the toggled handlers are connected, so this does not call SetViewStyle.
  ViewAsFormAct->setChecked(true);
  // A screen reader toggles the view's button (checking its action) without clicking it:
  // a view checked so is shown as a click shows it; the buttons then show the view.
  const std::pair<QAction*, TViewStyle> views[] = {{ViewAsFormAct, vsForm}, {ViewAsDataSheetAct, vsDataSheet}};
  for (const auto& view : views)
    connect(view.first, &QAction::toggled, this, [this, style = view.second](bool On) {
      // Clicking the view already shown unchecks its action; UpdateActions then checks it again
      // from the box's style, which emits toggled once more, and the style test keeps SetViewStyle
      // from running. The nesting ends because setChecked emits only when the state changes.
      if (On && FBox->ViewStyle() != style) FBox->SetViewStyle(style);
      UpdateActions();
    });

  // The menu and the toolbar share the same QAction objects, so an enabled state from
  // UpdateActions or a caption from AfterShow reaches both at once.
  for (QAction* a : {OpenAct, ReloadAct, SaveAct, SaveAsAct, ChangesAct, CompareToAct, WriteToTxtAct, LoadFromTxtAct})
    ConfigMenu->addAction(a);
  ConfigMenu->addSeparator();
  for (QAction* a : {TestCfgAct, RecivCfgAct, CompareDevCfgAct, SendCfgAct}) ConfigMenu->addAction(a);

  const std::vector<std::vector<QAction*>> groups = {
      {OpenAct, ReloadAct, LoadFromTxtAct},
      {SaveAct, SaveAsAct, WriteToTxtAct, RaportAct, ReportExtAct},
      {PropertyAct, ChangesAct, CompareToAct},
      {TestCfgAct},
      {RecivCfgAct, CompareDevCfgAct, SendCfgAct},
      {ViewAsFormAct, ViewAsDataSheetAct, CopyToClipBoardAct, PasteAct}};
  for (const auto& group : groups) {
    // Placed before each group, the first one included, since the menu button already stands to
    // its left.
    bar->addSeparator();
    for (QAction* a : group) bar->addAction(a);
  }
  // Joined by plain concatenation, so ProgramFolder has to end in a separator.
  TemplateFile = ProgCfg().ProgramFolder + "Templates/Reports/UserReportTemplate.txt";
  AfterShow();
  UpdateActions();
  resize(640, 480);  // until the layout of the window class says otherwise
}

// ---- opening, caption, layout ---------------------------------------------------------------

void TXCfgEditForm::OpenFile(const std::string& Name) {
  // With the error_code overload, a path that cannot be queried counts as missing instead of
  // throwing. Only a device-bound window treats a missing file as normal; for the others
  // LoadFromFile decides.
  std::error_code ec;
  if (DeviceBound && !fs::exists(Name, ec)) {
    // A device without a local copy yet: the configuration comes from the device, so a
    // missing file is no error to show.
    SetCaptionText(Name);
    FBox->Clear();
    // The box is empty now, and this flag keeps Save and Send disabled until ReadReply has loaded
    // the device's tree.
    FHasTree = false;
  } else if (FBox->LoadFromFile(Name)) {
    SetCaptionText(Name);
    FHasTree = true;
  } else if (!FHasTree) {
    SetCaptionText(Name);  // shows which file failed; there is nothing to save
  }
  // A window that keeps its tree after a failed open keeps its own file too, so a save
  // never writes that tree over the file that did not load.
  UpdateCaption();
  UpdateActions();
}

// Both pointers are tested because the device can leave an open window, as ClearDevice shows.
// CanRead comes last, when CfgInterf is known to be set.
bool TXCfgEditForm::DeviceReady() const { return CfgInterf && Device && CfgInterf->CanRead(); }

// Asks only when a local copy exists, since the read replaces the tree loaded from it; without a
// copy the read starts at once. The answer comes later as WM_CFG_READ.
void TXCfgEditForm::ReadOnStartUp() {
  if (!DeviceBound || !Device || !CfgInterf || !Device->IsConnected()) return;
  std::error_code ec;
  if (fs::exists(FileName, ec) &&
      DialogService().MessageDlg(XCfgEditFormText("TXT_ReadOnStatrtUp"), GetDeviceName(), mtConfirmation, mbYesNo) != mrYes)
    return;
  Track(CfgInterf->ReadConfig(MakeDoTarget(Handle(), WM_CFG_READ), CfgName));
}

// Derives the enabled and checked states from the current device, tree and view. It runs after
// each command, after a read and on a device state message, so code that changes one of these
// elsewhere has to call it as well.
void TXCfgEditForm::UpdateActions() {
  const bool device = DeviceReady();
  // An unreadable file gives nothing to save or send until a tree is loaded.
  SaveAct->setEnabled(CanSave());
  TestCfgAct->setEnabled(CfgInterf != nullptr);
  RecivCfgAct->setEnabled(device);
  CompareDevCfgAct->setEnabled(device);
  // Sending needs more than reading: a tree, a program that is not set to read only and a driver
  // that can write. The device test stands before CanWrite because it is what proves CfgInterf is
  // not null.
  SendCfgAct->setEnabled(FHasTree && device && !ProgCfg().ReadOnly && CfgInterf->CanWrite());
  ViewAsFormAct->setChecked(FBox->ViewStyle() == vsForm);
  ViewAsDataSheetAct->setChecked(FBox->ViewStyle() == vsDataSheet);
}

// A device window with CfgName "main" and device "Bay 3" reads "Edytor konfiguracji (main): Bay
// 3"; a window without a name or device reads "Edytor konfiguracji: " and its file name.
void TXCfgEditForm::GetCaption(std::string& Caption) {
  Caption = XCfgEditFormText("TXT_Konfig") + (CfgName.empty() ? ": " : " (" + CfgName + "): ") +
            (DeviceBound ? GetDeviceName() : FileName);
}

// Brings the window in line with the current language. The captions are set on each call, while
// the box's refresh and the possible device read happen only when the language differs from the
// one in FLanguage.
void TXCfgEditForm::AfterShow() {
  const std::string language = GlobDictionary().CurrentLanguage();
  if (language != FLanguage) {
    FBox->RefreshView();
    // The device writes its configuration's texts in the chosen language: an unchanged
    // tree read from it is read again; a file or the user's edits stay as they are.
    if (FLanguageSeen && FHasTree && !FBox->Loaded() && !FBox->ChangedSinceKept() && DeviceReady() &&
        Device->IsConnected()) {
      // The user did not ask for this read, so ReadReply leaves out its information box. Set
      // before the job is started, so that the reply finds it.
      FQuietRead = true;
      Track(CfgInterf->ReadConfig(MakeDoTarget(Handle(), WM_CFG_READ), CfgName));
    }
    // Stored after the branch has used the difference, so the next call does not refresh and read
    // again.
    FLanguage = language;
  }
  FLanguageSeen = true;
  ConfigMenu->setTitle(ToQ(XCfgEditFormText("TXT_Konfig")));
  const std::pair<QAction*, const char*> hints[] = {
      {OpenAct, "TXT_OtworzPlik"},     {ReloadAct, "TXT_OtworzPonow"},   {LoadFromTxtAct, "TXT_OtworzTxt"},
      {SaveAct, "TXT_Zapisz"},         {SaveAsAct, "TXT_ZapiszJako"},    {WriteToTxtAct, "TXT_ZapiszTxt"},
      {ReportExtAct, "TXT_RepGen_Hint"}, {ChangesAct, "TXT_PokazZmiany"}, {CompareToAct, "TXT_Porownaj"},
      {TestCfgAct, "TXT_TestCfg"},     {RecivCfgAct, "TXT_OdczytKonf"},  {CompareDevCfgAct, "TXT_CompareDevCfg"},
      {SendCfgAct, "TXT_WyslijKonf"},  {ViewAsFormAct, "TXT_ViewAsForm"},
      {ViewAsDataSheetAct, "TXT_ViewAsDataSheet"}};
  for (const auto& [action, key] : hints) action->setToolTip(ToQ(XCfgEditFormText(key)));
  // The captions the menu and the buttons show, in the same language.
  const std::pair<QAction*, const char*> captions[] = {
      {OpenAct, "TXT_OtworzPlik"},       {ReloadAct, "TXT_OtworzPonow"},   {LoadFromTxtAct, "TXT_OtworzTxt"},
      {SaveAct, "TXT_Zapisz"},           {SaveAsAct, "TXT_ZapiszJako"},    {WriteToTxtAct, "TXT_ZapiszTxt"},
      {RaportAct, "TXT_Raport"},         {ReportExtAct, "TXT_RepGen"},     {PropertyAct, "TXT_Property"},
      {ChangesAct, "TXT_PokazZmiany"},   {CompareToAct, "TXT_Porownaj"},   {TestCfgAct, "TXT_TestCfg"},
      {RecivCfgAct, "TXT_OdczytKonf"},   {CompareDevCfgAct, "TXT_CompareDevCfg"}, {SendCfgAct, "TXT_WyslijKonf"},
      {ViewAsFormAct, "TXT_ViewAsForm"}, {ViewAsDataSheetAct, "TXT_ViewAsDataSheet"},
      {CopyToClipBoardAct, "TXT_Kopiuj"}, {PasteAct, "TXT_Wklej"}};
  for (const auto& [action, key] : captions) action->setText(ToQ(XCfgEditFormText(key)));
  // These four have no entry in hints, so their tooltip repeats the caption. This has to follow
  // the loop above, which sets that caption.
  for (QAction* a : {RaportAct, PropertyAct, CopyToClipBoardAct, PasteAct}) a->setToolTip(a->text());
  ConfigMenuBtn->setText(ToQ(XCfgEditFormText("TXT_MenuKonfig")));
}

void TXCfgEditForm::ApplyAppFont(const TAppFont& AppFont) {
  FBox->SetLabelFont(ToQFont(AppFont.LabelFont));
  FBox->SetEditFont(ToQFont(AppFont.EditBoxFont));
  FBox->SetTreeFont(ToQFont(AppFont.TreeFont));
}

void TXCfgEditForm::LoadLayout(TExtIniFile& Ini, const std::string& Section) {
  TTrvkParentForm::LoadLayout(Ini, Section);
  // Without a remembered width the tree fits its group names.
  if (Ini.ValueExists(Section, "TreeWidth")) FBox->SetTreeWidth(Ini.ReadInteger(Section, "TreeWidth", FBox->TreeWidth()));
  FBox->LoadGridLayout(Ini, Section);
}

void TXCfgEditForm::SaveLayout(TExtIniFile& Ini, const std::string& Section) {
  TTrvkParentForm::SaveLayout(Ini, Section);
  // Only a width the user set is remembered; otherwise the next window fits its names.
  if (FBox->TreeWidthSet() && FBox->TreeWidth() > 0) Ini.WriteInteger(Section, "TreeWidth", FBox->TreeWidth());
  // Written only: a window always starts in the form view.
  Ini.WriteString(Section, "ViewStyle", ViewStyleName(FBox->ViewStyle()));
  FBox->SaveGridLayout(Ini, Section);
}

// The window stays open with its tree, and only the device commands go dead. A send still under
// way finds CfgInterf null in its next step and does not go on.
void TXCfgEditForm::ClearDevice() {
  TTrvkParentForm::ClearDevice();
  CfgInterf = nullptr;
  UpdateActions();
}

// ---- file commands --------------------------------------------------------------------------

void TXCfgEditForm::OpenActExecute() {
  // A refused entry is a change too, though the tree does not hold it.
  if ((!FBox->CommitEntries() || !FBox->CompareWithFile(FileName, false)) &&
      DialogService().MessageDlg(XCfgEditFormText("TXT_WprowZm"), XCfgEditFormText("TXT_Konfig"), mtConfirmation, mbYesNo, mrNo) != mrYes)
    return;
  // Reached when nothing differs from the file, or when the user agreed to go on in spite of
  // changes.
  TFileDialogRequest r;
  r.Title = DialogTitle(XCfgEditFormText("TXT_OtworzPlik"));
  r.Filter = ConfigFilter();
  r.FileName = FileName;
  r.DefaultExt = "set";
  if (DialogService().OpenFile(r) && !r.FileName.empty()) OpenFile(r.FileName);
}

void TXCfgEditForm::ReloadActExecute() {
  FBox->ReloadFile(FileName, false);
  // The flag is only raised here: a reload that fails does not take away the right to save a tree
  // loaded earlier.
  FHasTree = FHasTree || FBox->Loaded();
  UpdateActions();
}

void TXCfgEditForm::LoadFromTxtActExecute() {
  TFileDialogRequest r;
  r.Title = DialogTitle(XCfgEditFormText("TXT_OtworzTxt"));
  r.Filter = TextFilter();
  r.DefaultExt = "txt";
  if (!DialogService().OpenFile(r) || r.FileName.empty()) return;
  TStringList lines;
  LoadTextFile(r.FileName, lines);
  // The lines are applied to the tree already in the box. FileName and the caption stay, so a
  // later save still writes the window's own settings file.
  FBox->SettGroup().UpDateFromTxtList(lines);
  // The form shows the values now in the tree.
  FBox->RefreshSelectedNode();
}

// The box may show an earlier tree although FileName itself did not load; a plain save would then
// overwrite that file with unrelated values. SaveAs is not held back by this, since it picks its
// own target.
bool TXCfgEditForm::CanSave() const { return FHasTree && FBox->UnreadFile() != FileName; }

// Commands that act on the tree call this first, so that a value typed but not yet taken over
// counts. On false the user has already been told why, and callers simply return.
bool TXCfgEditForm::EntriesReady() {
  if (FBox->CommitEntries()) return true;
  // The tree does not hold what the screen shows: nothing may act on it.
  DialogService().MessageDlg(FBox->RefusedEntry() + "\r" + RefusedEntryHint(), XCfgEditFormText("TXT_Konfig"), mtWarning, mbOK);
  FBox->ShowRefusedEntry();
  return false;
}

void TXCfgEditForm::SaveActExecute() {
  // CanSave is asked again because the action's enabled state dates from the last UpdateActions
  // call.
  if (!CanSave() || !EntriesReady()) return;
  MsgOutLn(XCfgEditFormText("TXT_SaveToFile") + ": " + FileName);
  FBox->SaveToFile(FileName);
}

void TXCfgEditForm::SaveAsActExecute() { SaveAs(); }

// Returns true only when the tree was written; QuerySave relies on this to decide whether the
// window may close.
bool TXCfgEditForm::SaveAs() {
  if (!EntriesReady()) return false;
  TFileDialogRequest r;
  r.Title = DialogTitle(XCfgEditFormText("TXT_ZapiszJako"));
  r.Filter = ConfigFilter();
  r.FileName = FileName;
  r.DefaultExt = "set";
  r.OverwritePrompt = true;
  if (!DialogService().SaveFile(r) || r.FileName.empty()) return false;
  FBox->SettGroup().SaveValidToFile(r.FileName);
  // From here on, changes are measured against what was just saved. The caption and the flag
  // follow the write too, so if it throws the window keeps its old file name.
  FBox->KeepReference();
  SetCaptionText(r.FileName);
  FHasTree = true;
  UpdateCaption();
  UpdateActions();
  return true;
}

void TXCfgEditForm::WriteToTxtExecute() {
  if (!EntriesReady()) return;
  TFileDialogRequest r;
  r.Title = DialogTitle(XCfgEditFormText("TXT_ZapiszTxt"));
  r.Filter = TextFilter();
  r.FileName = WithExt(FileName, ".txt");
  r.DefaultExt = "txt";
  r.OverwritePrompt = true;
  if (!DialogService().SaveFile(r) || r.FileName.empty()) return;
  TStringList lines;
  FBox->SettGroup().WriteToTxt(lines);
  WriteLines(r.FileName, lines);
}

// Takes a finished report file and shows it in a window of its own, inside the main window when
// there is one.
void TXCfgEditForm::ShowReport(const std::string& File) {
  auto* window = new TVkMessage(MainForm() ? dynamic_cast<QWidget*>(MainForm()) : nullptr);
  // The file is read before the window is placed, so a report that cannot be read leaves a line in
  // the pane and no empty window behind.
  try {
    window->ShowFile(File);
  } catch (const std::exception& e) {
    delete window;
    MsgOut(PaneErrorLine(File, e.what()));
    return;
  }
  if (MainForm()) AddMdiChild(*MainForm(), window);
  else window->show();
}

void TXCfgEditForm::RaportActExecute() {
  if (!EntriesReady()) return;
  // Written beside the settings file without a file dialog: cfg/line1.set gives cfg/line1.txt,
  // which replaces the report written there before.
  const std::string file = WithExt(FileName, ".txt");
  TStringList lines;
  FBox->SettGroup().WriteReport(0, [&lines](const std::string& Line) { lines.push_back(Line); });
  WriteLines(file, lines);
  ShowReport(file);
}

void TXCfgEditForm::ReportExtExecute() {
  if (!EntriesReady()) return;
  if (TemplateFile.empty())
    DialogService().MessageDlg(XCfgEditFormText("TXT_RepGen_NoTemplateSet"), XCfgEditFormText("TXT_Error"), mtError, mbOK);
  // The user's report gets an extension of its own, so line1.rtf and the plain report line1.txt
  // can stand side by side.
  const std::string file = WithExt(FileName, ".rtf");
  std::string error;
  if (WriteReportFile(&FBox->SettGroup(), TemplateFile, "", file, error) != TReportMaker::ResultOk) {
    // The earlier report stays as it was; the user sees why this one failed.
    DialogService().MessageDlg(error, XCfgEditFormText("TXT_Error"), mtError, mbOK);
    return;
  }
  ShowReport(file);
}

void TXCfgEditForm::PropertyActExecute() {
  TSettGroup& tree = FBox->SettGroup();
  auto* window = new TVkMessage(this);
  // The form keeps no pointer to this window, so it has to delete itself when it is closed.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->SetCaption(XCfgEditFormText("TXT_Property"));
  window->AddInfo(XCfgEditFormText("TXT_DevType"), tree.AttribValueDef("DEV_TYPE", ""));
  window->AddInfo(XCfgEditFormText("TXT_DevId"), tree.AttribValueDef("DEV_ID", ""));
  window->AddInfo(XCfgEditFormText("TXT_Name"), tree.AttribValueDef("DESCR", ""));
  // The two dates are left out when the tree has none, since there would be nothing to format. A
  // missing attribute above still gets its line, with an empty value.
  if (tree.SetInDevTimeExist()) window->AddInfo(XCfgEditFormText("TXT_WrTime"), HxDateTimeToStr(tree.FGetSetInDevTime()));
  if (tree.BildTimeExist()) window->AddInfo(XCfgEditFormText("TXT_BildTime"), HxDateTimeToStr(tree.FGetBildTime()));
  window->ShowInfo();
  if (MainForm()) AddMdiChild(*MainForm(), window);
  else window->show();
}

void TXCfgEditForm::ChangesActExecute() {
  // The second argument asks for the differences to be shown; OpenActExecute passes false because
  // it needs only the result.
  if (EntriesReady()) FBox->CompareWithFile(FileName, true);
}

void TXCfgEditForm::CompareToActExecute() {
  if (!EntriesReady()) return;
  TFileDialogRequest r;
  r.Title = DialogTitle(XCfgEditFormText("TXT_Porownaj"));
  r.Filter = ConfigFilter();
  r.FileName = FileName;
  r.DefaultExt = "set";
  if (DialogService().OpenFile(r) && !r.FileName.empty()) FBox->CompareWithFile(r.FileName, true);
}

// ---- device commands ----------------------------------------------------------------------

void TXCfgEditForm::TestCfgExecute() {
  if (!CfgInterf || !EntriesReady()) return;
  std::stringstream data;
  // The tree is streamed as it stands on screen, so edits not saved yet are tested too. TestConfig
  // gets no message target, and WndProc has no reply to handle for it.
  FBox->SaveToStream(data);
  CfgInterf->TestConfig(CfgName, data);
}

void TXCfgEditForm::RecivCfgActExecute() {
  // The message code decides what becomes of the same ReadConfig job: WM_CFG_READ loads the answer
  // into the window, WM_CFG_COMPARE only compares it, and WM_CFG_VERIFY checks a send.
  if (DeviceReady()) Track(CfgInterf->ReadConfig(MakeDoTarget(Handle(), WM_CFG_READ), CfgName));
}

void TXCfgEditForm::CompareDevCfgExecute() {
  if (DeviceReady() && EntriesReady()) Track(CfgInterf->ReadConfig(MakeDoTarget(Handle(), WM_CFG_COMPARE), CfgName));
}

void TXCfgEditForm::SendCfgActExecute() {
  // Refreshes the action first, so that the test below sees the state of the device at this moment
  // and not that of the last update.
  UpdateActions();
  if (!SendCfgAct->isEnabled() || !EntriesReady()) return;
  if (DialogService().MessageDlg(XCfgEditFormText("TXT_CzyWyslac"), GetDeviceName(), mtConfirmation, mbYesNo, mrNo) != mrYes)
    return;
  std::stringstream data;
  FBox->SaveToStream(data);
  // A snapshot for the whole send. Login, write and read back finish later, and edits made in
  // between must not change what is sent or what the device's answer is compared with.
  FSentXml = data.str();
  // A level the driver does not grant yet is logged in first.
  FLogin.emplace(CfgInterf->WriteLevel(CfgName));
  // FLogin only names the next step, and FollowLogin carries it out. Each reply feeds its result
  // back into the rule, until the send is answered or given up.
  FollowLogin(FLogin->Start(Device->GetPermission()));
}

// May run long after the command, once a login has been answered, which is why the device is
// checked again. Clearing both FLogin and FSentXml is what ends a send.
void TXCfgEditForm::SendConfirmed() {
  if (!CfgInterf || !Device) {  // the device went meanwhile
    FLogin.reset();
    FSentXml.clear();
    return;
  }
  // A new stream over the kept text for each attempt, because one send may come here again after a
  // login.
  std::istringstream data(FSentXml);
  // Set before its answer is handled, which comes through this thread's events.
  if (TDoObject* job = Track(CfgInterf->WriteConfig(MakeDoTarget(Handle(), WM_CFG_SENT), CfgName, data)))
    job->AsksLogin = true;
}

void TXCfgEditForm::ViewAsFormExecute() { FBox->SetViewStyle(vsForm); }
void TXCfgEditForm::ViewAsDataSheetExecute() { FBox->SetViewStyle(vsDataSheet); }
void TXCfgEditForm::CopyToClipBoardExecute() { FBox->CopyToClipboard(); }
void TXCfgEditForm::PasteExecute() { FBox->PasteFromClipboard(); }

void TXCfgEditForm::ReadReply(TDoObject* Job, bool Compare) {
  const int32_t result = Job->ResultCode;
  const std::string error = Job->GetErrStr();
  const std::string xml = Job->GetOutStr();
  // Marked first: whatever the reply leads to, the device thread may free the job.
  Handled(Job);
  if (Compare) {
    if (result != 0) return;
    std::istringstream in(xml);
    FBox->CompareWithStream(in, true);
    return;
  }
  // Read and cleared in one step, before the result is looked at, so a failed quiet read does not
  // silence the next one the user asks for. A comparison has returned above and leaves the flag
  // alone.
  const bool quiet = std::exchange(FQuietRead, false);
  // The pane's lines of a read name the device, as the device's other lines do.
  const std::string device = GetDeviceName() + ": ";
  // A failed read leaves the tree and FHasTree as they were.
  if (result != 0) {
    MsgOut(PaneErrorLine(GetDeviceName(), XCfgEditFormText("TXT_CfgReadErr") + ": " + PaneTrimMarkers(error)));
    return;
  }
  MsgOutLn(device + XCfgEditFormText("TXT_CfgRead"));
  if (!quiet) DialogService().MessageDlg(XCfgEditFormText("TXT_CfgRead"), GetDeviceName(), mtInformation, mbOK);
  MsgOutLn(device + XCfgEditFormText("TXT_CfgOpened"));
  std::istringstream in(xml);
  try {
    FBox->LoadFromTextStream(in);
    // Set only after the load has returned. If it throws, the flag keeps its earlier value.
    FHasTree = true;
  } catch (const std::exception& e) {
    MsgOut(PaneErrorLine(GetDeviceName(), XCfgEditFormText("TXT_CfgReadErr") + ": " + e.what()));
  }
  UpdateActions();
}

void TXCfgEditForm::SentReply(TDoObject* Job) {
  const int32_t result = Job->ResultCode;
  const std::string error = Job->GetErrStr();
  Handled(Job);
  if (FLogin) {
    const TLoginRule::TStep step = FLogin->Sent(result, PanePlainText(error));
    // A step other than Answered means that the write waits on a login, so FLogin and FSentXml are
    // kept for the next attempt. Answered covers success as well as an error that a login would
    // not mend.
    if (step != TLoginRule::TStep::Answered) return FollowLogin(step);
    FLogin.reset();
  }
  // What the device took is what closing compares a tree without a loaded file with.
  if (result == 0) FBox->KeepReference(FSentXml);
  if (result == 0 && CfgInterf && Device) {
    // Sent is not yet held: the device may keep a value otherwise. Read it back first.
    Track(CfgInterf->ReadConfig(MakeDoTarget(Handle(), WM_CFG_VERIFY), CfgName));
    // Returns with FSentXml still filled, because VerifyReply compares it with what the device
    // holds. The success message is left to that handler.
    return;
  }
  // Reached when the write failed, or when it succeeded but the device went before the read back.
  // No verification follows, so the kept text is dropped here.
  FSentXml.clear();
  // The driver's text is written for the message pane; the box shows it without markup,
  // and a setting it names by path is named as this editor shows it.
  const std::string why = CaptionedSettingPaths(FBox->SettGroup(), PanePlainText(error));
  DialogService().MessageDlg(result == 0 ? XCfgEditFormText("TXT_CfgSended") : XCfgEditFormText("TXT_CfgSendedErr") + ": " + why, GetDeviceName(),
                             result == 0 ? mtInformation : mtError, mbOK);
}

void TXCfgEditForm::FollowLogin(TLoginRule::TStep Step) {
  using TStep = TLoginRule::TStep;
  // Copied rather than referenced, because SendFailed resets FLogin before it shows this text.
  const std::string why = FLogin ? FLogin->Why() : std::string();
  switch (Step) {
    case TStep::Send: SendConfirmed(); return;
    case TStep::PasswordRefused:
      MsgOut(PaneErrorLine(GetDeviceName(), TreeActText("TXT_WinLogin") + ": " + why));
      // A refused password leads to the same question as a missing login, this time with the
      // reason for the refusal.
      [[fallthrough]];
    case TStep::AskLogin:
      // When no login gets under way, Left tells the rule that the user gave up, and the step it
      // returns closes the send.
      if (!AskSendLogin(why)) FollowLogin(FLogin->Left());
      return;
    case TStep::Refused:
      // Nobody said it yet: the device object leaves a refusal for the level to the window.
      MsgOut(PaneErrorLine(GetDeviceName(), XCfgEditFormText("TXT_CfgSendedErr") + ": " + why));
      SendFailed(why);
      return;
    case TStep::LoginFailed:
      // The failed login's job has its line from the device object.
      SendFailed(why);
      return;
    case TStep::Answered: return;
  }
}

// True means that a login job is running and LoginReply will carry on. False means that the device
// is gone, nothing is left to send, the question was cancelled or the job did not start.
bool TXCfgEditForm::AskSendLogin(const std::string& Why) {
  if (!CfgInterf || !Device || !Device->IsConnected() || FSentXml.empty()) return false;
  std::string password;
  if (!AskPassword(password, Why)) return false;
  return Track(CfgInterf->Login(MakeDoTarget(Handle(), WM_CFG_LOGIN), password)) != nullptr;
}

void TXCfgEditForm::SendFailed(const std::string& Why) {
  // The send is closed before the message box opens, so events handled while the box is up find
  // none in progress.
  FLogin.reset();
  FSentXml.clear();
  DialogService().MessageDlg(XCfgEditFormText("TXT_CfgSendedErr") + ": " + Why, GetDeviceName(), mtError, mbOK);
}

void TXCfgEditForm::LoginReply(TDoObject* Job) {
  const int32_t result = Job->ResultCode;
  // A job can finish with result 0 and still carry a refusal of the password, so the two are told
  // apart before the login is reported as granted.
  const bool refused = result == 0 && LoginRefused(*Job);
  const std::string granted = Job->GetOutStr();
  const std::string error = Job->GetErrStr();
  Handled(Job);
  // Tested only after the job was marked as handled: the send may have ended meanwhile, but the
  // job must be released all the same.
  if (!FLogin) return;
  if (result == 0 && !refused) MsgOutLn(GetDeviceName() + ": " + TreeActText("TXT_WinLogin") + ": " + granted);
  // A device that is gone or not connected counts as level 0, whatever was granted before.
  const int level = Device && Device->IsConnected() ? Device->GetPermission() : 0;
  FollowLogin(FLogin->LoggedIn(result, PanePlainText(error), refused, level));
}

void TXCfgEditForm::VerifyReply(TDoObject* Job) {
  const int32_t result = Job->ResultCode;
  const std::string error = Job->GetErrStr();
  const std::string xml = Job->GetOutStr();
  Handled(Job);
  // Takes the text and ends the send for all the branches below, before one of them opens a
  // message box.
  const std::string sentXml = std::exchange(FSentXml, std::string());
  // Both texts are parsed into temporary trees without a parent or message output, so the tree on
  // screen and the user's edits stay untouched.
  auto sent = NewNode<TSettGroup>(nullptr, TSettGroup::ClassTName(), TMsgOutEvent{});
  auto held = NewNode<TSettGroup>(nullptr, TSettGroup::ClassTName(), TMsgOutEvent{});
  // A failed read and a text that does not parse lead to the same warning. The write itself was
  // accepted, so this says that the values could not be checked, not that sending failed.
  if (result != 0 || !sent->LoadFromStr(sentXml) || !held->LoadFromStr(xml)) {
    const std::string why = result != 0 ? ": " + PanePlainText(error) : std::string();
    MsgOut(PaneErrorLine(GetDeviceName(), XCfgEditFormText("TXT_CfgNotVerified") + why));
    DialogService().MessageDlg(XCfgEditFormText("TXT_CfgNotVerified") + why, GetDeviceName(), mtWarning, mbOK);
    return;
  }
  const std::vector<TSettHeldOtherwise> otherwise = HeldOtherwise(*sent, *held);
  if (otherwise.empty()) {
    DialogService().MessageDlg(XCfgEditFormText("TXT_CfgSended"), GetDeviceName(), mtInformation, mbOK);
    return;
  }
  // Each setting by name with both values; the pane keeps them too.
  std::string text = XCfgEditFormText("TXT_CfgHeldOtherwise") + ":";
  for (const TSettHeldOtherwise& h : otherwise) {
    // For a setting "Delay" sent as 5 and held as 4 this gives "Delay: wysłano 5, urządzenie
    // przechowuje 4".
    const std::string line =
        h.Caption + ": " + XCfgEditFormText("TXT_Wyslano") + " " + h.Sent + ", " + XCfgEditFormText("TXT_Przechowuje") + " " + h.Held;
    text += "\r" + line;
    MsgOut(PaneErrorLine(GetDeviceName(), line));
  }
  DialogService().MessageDlg(text, GetDeviceName(), mtError, mbOK);
}

void TXCfgEditForm::WndProc(TGuiMessage& Message) {
  // Job replies end here and do not reach the base class, even when JobOf finds no job.
  // WM_DEVTHREAD_STATE breaks out instead, because the base class gets it as well.
  switch (Message.Msg) {
    case WM_CFG_READ:
    case WM_CFG_COMPARE:
      if (TDoObject* job = JobOf(Message)) ReadReply(job, Message.Msg == WM_CFG_COMPARE);
      return;
    case WM_CFG_SENT:
      if (TDoObject* job = JobOf(Message)) SentReply(job);
      return;
    case WM_CFG_VERIFY:
      if (TDoObject* job = JobOf(Message)) VerifyReply(job);
      return;
    case WM_CFG_LOGIN:
      if (TDoObject* job = JobOf(Message)) LoginReply(job);
      return;
    case WM_DEVTHREAD_STATE: UpdateActions(); break;
    default: break;
  }
  TTrvkParentForm::WndProc(Message);
}

void TXCfgEditForm::closeEvent(QCloseEvent* Event) {
  CloseAfterSaveQuestion(Event, [this] { return int(QuerySave()); });
}

// Decides whether the window may close: mrCancel keeps it open, the other answers let it go.
TModalResult TXCfgEditForm::QuerySave() {
  // A refused entry would be lost unsaid: the window stays until it is mended or taken
  // back (Esc).
  if (!EntriesReady()) return mrCancel;
  // The box asks its own question when the tree can go back to FileName, or when there is no tree
  // that counts.
  if (CanSave() || !FHasTree) return FBox->QuerySave(FileName);
  // The window's own file did not load: the tree it still shows is saved elsewhere.
  auto box = [](const char* Key) { return LangText("XCfgBoxCpx", Key); };
  const TModalResult answer =
      DialogService().MessageDlg(box("TXT_KonfigZm"), box("TXT_Konfig"), mtConfirmation, mbYesNoCancel);
  // Yes followed by a cancelled file dialog becomes Cancel, so the window stays open and the edits
  // are not lost.
  if (answer == mrYes && !SaveAs()) return mrCancel;
  return answer;
}

// ---- start-up ------------------------------------------------------------------------------

void InitXCfgEditForm() {
  // Keeps a repeated call from registering the version twice; the other registrations run on each
  // call.
  static bool versioned = false;
  if (!versioned) RegisterModuleVersion("$Id: XCfgEditForm.cpp configuration editor $");
  versioned = true;
  // The report maker may have made the group already: only what is missing is added.
  RegisterLangGroup(kXCfgEditFormGroup, kTexts);
  InitReportMaker();
  InitXCfgCpxBox();

  // For windows opened from a file: the callbacks create an editor, report the file it shows and
  // open a name in it. The second returns false and leaves Name alone when the window is not an
  // editor.
  RegisterWindowKind(TWindowKind::CfgEditor,
                     {[](QWidget* Owner) -> TSmartMDIChildForm* { return new TXCfgEditForm(Owner); },
                      [](TSmartMDIChildForm& W, std::string& Name) {
                        auto* f = dynamic_cast<TXCfgEditForm*>(&W);
                        if (f) Name = f->FileName;
                        return f != nullptr;
                      },
                      [](TSmartMDIChildForm& W, const std::string& Name, int) {
                        if (auto* f = dynamic_cast<TXCfgEditForm*>(&W)) f->OpenFile(Name);
                      }});

  TDevWindowKindDef dev;
  dev.Create = [](QWidget* Owner, TVCLDevice& Device, TLoadedAction* Action) -> TSmartMDIChildForm* {
    auto* form = new TXCfgEditForm(Owner);
    // DeviceBound and CfgName have to be set before OpenFile: the first makes a missing local copy
    // acceptable, and the second is part of the file name.
    form->DeviceBound = true;
    form->SetDevice(&Device);
    form->CfgInterf = &Device;
    if (Action) form->CfgName = Action->Item.CfgName.empty() ? Action->Item.CommandName() : Action->Item.CfgName;
    // A device path dev/7 and the name "main" give dev/7/main.set as the local copy.
    form->OpenFile((fs::path(Device.GetPath()) / (form->CfgName + ".set")).string());
    // Once the window is in the main window, so the replies find their message output.
    QMetaObject::invokeMethod(form, [form] { form->ReadOnStartUp(); }, Qt::QueuedConnection);
    return form;
  };
  dev.Unbind = [](TSmartMDIChildForm& W) {
    if (auto* f = dynamic_cast<TXCfgEditForm*>(&W)) f->ClearDevice();
  };
  RegisterDevWindowKind(TDevWindowKind::CfgEditor, std::move(dev));
}

}  // namespace corvanta
