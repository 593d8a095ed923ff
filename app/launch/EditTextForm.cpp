/*
 * Shows one text file in an editor window and moves it between the device, a local copy and the
 * screen. Device reads and writes are jobs: a command starts one, and its reply comes back through
 * WndProc as a message. ReadReply then tells a load from a compare by the local file name the job
 * carried. Doc holds the file names and the modes that steer both the file work and the enabled
 * commands, so they have to be set before Open. Sending works from the local file, which is why
 * the editor's text is compared and saved first.
 */
#include "EditTextForm.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "Cp1250.h"
#include "DialogService.h"
#include "DoObj.h"
#include "Exception.h"
#include "FileTools.h"
#include "GuiConvert.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "PublicCommands.h"
#include "SafeFile.h"
#include "StreamIni.h"
#include "TreeActActions.h"
#include "TreeActDevice.h"
#include "PaneText.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kEditTextFormGroup = "EditTextUnit";
// A text file larger than this is no configuration text: refuse it rather than fill memory.
constexpr zip_uint64_t kMaxEntrySize = 64u << 20;

std::string T(std::string_view Key) { return LangText(kEditTextFormGroup, Key); }

// Formats up to four unsigned numbers; arguments the format doesn't use are ignored. Output is cut
// at 159 characters, so the formats must stay short.
std::string Printf(const char* Format, unsigned A, unsigned B = 0, unsigned C = 0, unsigned D = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, Format, A, B, C, D);
  return buf;
}
}  // namespace

// ---- the file work -------------------------------------------------------------------

std::string TEditTextDoc::ToFileBytes(std::string_view Text) {
  // Expects "\n" line ends: "a\nb" becomes "a\r\nb", while a "\r" already present would be
  // doubled. The conversion to the code page comes last, over the whole text.
  std::string crlf;
  crlf.reserve(Text.size() + Text.size() / 16);
  for (char c : Text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return Utf8ToCp1250(crlf);
}

std::string TEditTextDoc::FromFileBytes(std::string_view Bytes) {
  std::string text = Cp1250ToUtf8(Bytes);
  std::string out;
  out.reserve(text.size());
  // CR LF and a lone CR both become one "\n", and a lone "\n" passes unchanged, so "a\r\nb\rc"
  // gives "a\nb\nc". Saving such a text writes CR LF throughout, whatever mix the file had.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {
// Only a regular file is read: a named pipe would hold the window until something
// writes to it. That is said as such; any other failure as before.
std::string ReadLocalFile(const std::string& Name) {
  try {
    return ReadWholeFile(Name);
  } catch (const EFileError& e) {
    // EINVAL keeps the reader's own message, which says that the name is no regular file; other
    // errors get the general text with the file name.
    if (e.Code == EINVAL) throw Exception(e.Message());
    throw Exception("Nie można otworzyć pliku: " + Name);
  }
}
}  // namespace

std::string TEditTextDoc::LoadText(const std::string& Name) { return FromFileBytes(ReadLocalFile(Name)); }

std::string TEditTextDoc::LoadLocal() const {
  return ZipMode ? FromFileBytes(ReadZipEntry(FileName, RmtFileName)) : LoadText(FileName);
}

void TEditTextDoc::SaveText(const std::string& Name, std::string_view Text) { WriteFileSafely(Name, ToFileBytes(Text)); }

bool TEditTextDoc::CompareWithFile(std::string_view Text, const std::string& Name, std::string& Result,
                                   const TMsgOut& MsgOut) const {
  auto out = [&MsgOut](const std::string& Line) {
    if (MsgOut) MsgOut(Line);
  };
  Result.clear();
  std::error_code ec;
  // With the error code, exists() gives false instead of throwing when the path cannot be
  // examined, so such a path counts as missing too.
  if (!fs::exists(Name, ec)) return Text.empty();
  const std::string file = ReadLocalFile(Name);

  // Here the parsed contents are compared, not the bytes. Result stays empty, so the result box
  // shows just the verdict.
  if (IniMode) {
    TMemIniFile fileIni;
    fileIni.SetText(FromFileBytes(file));
    TStreamIniFile editorIni;
    editorIni.LoadFromStrings(TextToLines(Text));
    return editorIni.CompareWith(fileIni, out);
  }

  // The editor's text is put into file form first, so both sides are compared in code page 1250
  // with CR LF. A file with bare "\n" line ends therefore differs from the same text in the
  // editor.
  const std::string editor = ToFileBytes(Text);
  // With different lengths one inserted byte would shift all that follow, so only the two sizes
  // are reported and no positions.
  if (editor.size() != file.size()) {
    out(PaneLine(TSeverity::Normal, Printf("Editor size = %u", unsigned(editor.size()))));
    out(PaneLine(TSeverity::Normal, Printf("File size   = %u", unsigned(file.size()))));
    Result = T("TXT_DiffrentSize");
    return false;
  }
  unsigned count = 0;
  for (size_t i = 0; i < editor.size(); ++i) {
    if (editor[i] == file[i]) continue;
    // The counter runs on for each difference, but only the first nine are listed; with 25
    // differences the pane gets nine positions and then the total 25. Positions count from 0. The
    // uint8_t casts keep a byte such as 0xB9 from being sign-extended to 0xFFFFFFB9 where char is
    // signed.
    if (++count < 10)
      out(PaneLine(TSeverity::Normal, Printf("%u.Position : %u  Editor=0x%2X  File=0x%2X", count, unsigned(i),
                                             uint8_t(editor[i]), uint8_t(file[i]))));
  }
  if (count) out(PaneLine(TSeverity::Normal, Printf("Diffrents count = %u", count)));
  return count == 0;
}

std::string TEditTextDoc::RepairIni(std::string_view Text) {
  TStreamIniFile ini;
  ini.LoadFromStrings(TextToLines(Text));
  std::string out;
  // The text is rebuilt from what the parser kept, section by section, so anything it doesn't
  // report as a section or a key is dropped.
  for (const std::string& section : ini.ReadSections()) {
    // Keys before any section stay before any section: a header "[]" would be new.
    if (!section.empty()) out += "[" + section + "]\n";
    for (const auto& [key, value] : ini.ReadSectionValues(section)) out += key + "=" + value + "\n";
  }
  return out;
}

// The name is worked out afresh when the compare is asked for, when its reply is recognised and
// when the copy is removed, so it must come out the same each time for one FileName.
std::string TEditTextDoc::CompareFileName() const { return MakeTmpFileName(FileName); }

TEditTextDoc::TReadReply TEditTextDoc::ReadReplyKind(const std::string& LocalName) const {
  // Names are matched as exact strings, so a job has to bring back the local name just as it was
  // passed to ReadFile.
  if (LocalName == FileName) return rrLoad;
  if (LocalName == CompareFileName()) return rrCompare;
  return rrOther;
}

std::string ReadZipEntry(const std::string& ZipFile, const std::string& Entry) {
  int err = 0;
  const int fd = OpenRegularFile(ZipFile);
  zip_t* za = zip_fdopen(fd, ZIP_RDONLY, &err);
  if (!za) {
    close(fd);  // the archive takes the descriptor only when it opens
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw Exception("Nie można otworzyć archiwum " + ZipFile + ": " + why);
  }
  // From here on each throw releases the archive through the guard. zip_discard closes it without
  // writing anything back.
  std::unique_ptr<zip_t, void (*)(zip_t*)> guard(za, [](zip_t* z) { zip_discard(z); });
  const zip_int64_t index = zip_name_locate(za, Entry.c_str(), ZIP_FL_NOCASE);
  if (index < 0) throw Exception("Brak pliku " + Entry + " w archiwum " + ZipFile);
  zip_stat_t st;
  zip_stat_init(&st);
  // The size is checked before the buffer is allocated. The limit is 64 << 20, or 67108864 bytes;
  // an entry whose size the archive doesn't give is refused as well.
  if (zip_stat_index(za, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxEntrySize)
    throw Exception("Nie można odczytać pliku " + Entry + " z archiwum " + ZipFile);
  zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(index), 0);
  if (!zf) throw Exception("Nie można odczytać pliku " + Entry + " z archiwum " + ZipFile);
  std::string bytes(st.size, '\0');
  const zip_int64_t got = zip_fread(zf, bytes.data(), st.size);
  zip_fclose(zf);
  // A read error (-1) and a short read both fail this test, so a truncated text is never returned.
  // The entry is closed before the check, so the throw doesn't skip it.
  if (got != zip_int64_t(st.size)) throw Exception("Nie można odczytać pliku " + Entry + " z archiwum " + ZipFile);
  return bytes;
}

// ---- the window ----------------------------------------------------------------------

TEditTextForm::TEditTextForm(QWidget* Parent) : TTrvkParentForm(Parent) {
  setObjectName("EditTextForm");
  EditMemo = new QPlainTextEdit(Client());
  EditMemo->setObjectName("EditMemo");
  EditMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  EditMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  EditMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* box = new QVBoxLayout(Client());
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(EditMemo);

  QToolBar* bar = ChildToolBar();
  // Each action is added to the window, where its shortcut works, and to the toolbar. The shortcut
  // context is limited to this window and its children; otherwise two open text windows in one
  // main window would both claim F5 and Qt would treat the key as ambiguous.
  auto make = [this, bar](const char* Name, const char* Hint, QStyle::StandardPixmap Icon, QKeySequence Key,
                          void (TEditTextForm::*Slot)()) {
    auto* a = new QAction(style()->standardIcon(Icon), ToQ(Hint), this);
    a->setObjectName(Name);
    a->setToolTip(ToQ(Hint));
    a->setShortcut(Key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, [this, Slot] { (this->*Slot)(); });
    addAction(a);
    bar->addAction(a);
    return a;
  };
  LoadFromAct = make("LoadFromAct", "Załaduj ze zbioru", QStyle::SP_DialogOpenButton, QKeySequence::Open,
                     &TEditTextForm::LoadFromFile);
  SaveAsAct = make("SaveAsAct", "Zapisz do zbioru", QStyle::SP_DialogSaveButton, QKeySequence::Save,
                   &TEditTextForm::SaveAsFile);
  bar->addSeparator();
  IniFilrAct = make("IniFilrAct", "Napraw plik", QStyle::SP_BrowserReload, QKeySequence(Qt::CTRL | Qt::Key_R),
                    &TEditTextForm::RepairFile);
  bar->addSeparator();
  LoadFromDevAct = make("LoadFromDevAct", "Odczytaj z urządzenia", QStyle::SP_ArrowDown, QKeySequence(Qt::Key_F5),
                        &TEditTextForm::ReadFromDevice);
  CompareWithDevAct = make("CompareWithDevAct", "Porównaj z urządzeniem", QStyle::SP_FileDialogContentsView,
                           QKeySequence(Qt::Key_F6), &TEditTextForm::CompareWithDevice);
  SendToDevAct = make("SendToDevAct", "Wyślij do urządzenia", QStyle::SP_ArrowUp, QKeySequence(Qt::Key_F9),
                      &TEditTextForm::SendToDevice);

  // The editor's own menu with the window's commands under it.
  EditMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(EditMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    // createStandardContextMenu hands the menu to the caller, so it is deleted here once exec()
    // returns. The window's actions belong to the form and outlive it.
    std::unique_ptr<QMenu> menu(EditMemo->createStandardContextMenu());
    menu->addSeparator();
    for (QAction* a : {LoadFromAct, SaveAsAct, IniFilrAct, LoadFromDevAct, CompareWithDevAct, SendToDevAct})
      if (a->isVisible()) menu->addAction(a);
    menu->exec(EditMemo->mapToGlobal(At));
  });

  // These two calls use the action pointers, so they must come after all the actions have been
  // made.
  FSetIniFiltrVisible(false);
  UpdateActions();
  resize(560, 400);  // until the layout of the window class says otherwise
}

void TEditTextForm::FSetRmtFileName(const std::string& Name) {
  Doc.RmtFileName = Name;
  UpdateCaption();
}

void TEditTextForm::FSetIniFiltrVisible(bool Value) {
  // The same flag selects the ini comparison in Doc and allows RepairFile, so the button is
  // visible exactly when the repair can work.
  Doc.IniMode = Value;
  IniFilrAct->setVisible(Value);
}

void TEditTextForm::FSetDevBtnsVisible(bool Value) {
  FDevBtnsVisible = Value;
  // This only shows or hides the buttons; whether they are enabled is decided separately in
  // UpdateActions.
  for (QAction* a : {LoadFromDevAct, CompareWithDevAct, SendToDevAct}) a->setVisible(Value);
}

std::string TEditTextForm::Text() const { return FromQ(EditMemo->toPlainText()); }

// setPlainText also clears the undo history, so a load or a repair cannot be undone in the editor.
void TEditTextForm::SetText(const std::string& Text) { EditMemo->setPlainText(ToQ(Text)); }

void TEditTextForm::GetCaption(std::string& Caption) { Caption = GetDeviceName() + ": " + Doc.RmtFileName; }

// The base forgets the device when it goes; the text interface is the same object.
bool TEditTextForm::DeviceReady() const { return TextInterf && Device && !Doc.FileMode && TextInterf->CanRead(); }

void TEditTextForm::UpdateActions() {
  const bool ready = DeviceReady();
  LoadFromDevAct->setEnabled(ready);
  CompareWithDevAct->setEnabled(ready);
  // Sending needs write access on top of the conditions for reading.
  SendToDevAct->setEnabled(ready && TextInterf->CanWrite());
  LoadFromAct->setEnabled(!Doc.FileMode);
}

void TEditTextForm::Open(ICRV3TextInterf* ADevice) {
  // The local name comes from the window's inherited FileName, which must be set before this call,
  // as must Doc.FileMode and Doc.ZipMode.
  Doc.FileName = FileName;
  if (Doc.FileMode) {
    TextInterf = nullptr;
    EditMemo->setReadOnly(true);
    UpdateActions();
    // Loading comes last because it may throw; by then the editor is read-only and the device
    // commands are disabled.
    SetText(Doc.LoadLocal());
    return;
  }
  TextInterf = ADevice;
  UpdateActions();
  // This only starts the read. The editor is filled later, when ReadReply gets the answer and
  // loads the local copy; without an interface it stays empty.
  if (TextInterf) Track(TextInterf->ReadFile(MakeDoTarget(Handle(), WM_DEVJOB_FILEREAD), Doc.FileName, Doc.RmtFileName));
}

bool TEditTextForm::CompareWithFile(const std::string& Name, bool ShowResult) {
  std::string result;
  // The differences go to the message pane even when ShowResult is false; the flag controls only
  // the box with the verdict.
  const bool equal = Doc.CompareWithFile(Text(), Name, result, [this](const std::string& Line) { MsgOut(Line); });
  if (ShowResult)
    DialogService().MessageDlg(result + (equal ? T("TXT_BrakRozn") : T("TXT_SaRozn")), Doc.RmtFileName, mtInformation,
                               mbOK);
  return equal;
}

int TEditTextForm::SaveIfChanged() {
  // File mode has nothing to save. For the callers mrYes means that no unsaved change is left,
  // whether the texts were equal or the user had them saved; after No or Cancel the file on disk
  // is as it was.
  if (Doc.FileMode) return mrYes;
  if (CompareWithFile(Doc.FileName, false)) return mrYes;
  const int answer = DialogService().MessageDlg(T("TXT_KonfigZm"), Doc.RmtFileName, mtConfirmation, mbYesNoCancel);
  if (answer == mrYes) TEditTextDoc::SaveText(Doc.FileName, Text());
  return answer;
}

void TEditTextForm::LoadFromFile() {
  TFileDialogRequest r;
  r.DefaultExt = "ini";
  std::error_code ec;
  if (fs::exists(Doc.FileName, ec)) r.FileName = Doc.FileName;
  if (!DialogService().OpenFile(r) || r.FileName.empty()) return;
  // Only the editor's text changes. Doc.FileName still names the device's local copy, so the next
  // SaveIfChanged compares the loaded text with that copy and asks if they differ.
  SetText(TEditTextDoc::LoadText(r.FileName));
}

void TEditTextForm::SaveAsFile() {
  TFileDialogRequest r;
  r.DefaultExt = "ini";
  r.FileName = Doc.FileName;
  if (!DialogService().SaveFile(r) || r.FileName.empty()) return;
  // Writes a copy elsewhere without changing Doc.FileName, so later compares and sends still use
  // the original local file.
  TEditTextDoc::SaveText(r.FileName, Text());
}

void TEditTextForm::RepairFile() {
  if (Doc.IniMode) SetText(TEditTextDoc::RepairIni(Text()));
}

void TEditTextForm::ReadFromDevice() {
  if (DeviceReady())
    Track(TextInterf->ReadFile(MakeDoTarget(Handle(), WM_DEVJOB_FILEREAD), Doc.FileName, Doc.RmtFileName));
}

void TEditTextForm::CompareWithDevice() {
  // The device's file goes to a separate name, so neither the local copy nor the editor is
  // touched. That name is also what makes ReadReply compare instead of load.
  if (DeviceReady())
    Track(TextInterf->ReadFile(MakeDoTarget(Handle(), WM_DEVJOB_FILEREAD), Doc.CompareFileName(), Doc.RmtFileName));
}

void TEditTextForm::SendToDevice() {
  if (!DeviceReady() || !TextInterf->CanWrite()) return;
  // The job sends the file on disk, not the editor's text. After No or Cancel the two may differ,
  // so nothing is sent.
  if (SaveIfChanged() != mrYes) return;
  const std::string question = T("TXT_CzyWyslac") + " " + FromQ(windowTitle()) + " " + T("TXT_KonfigPlik") + " " +
                               Doc.FileName;
  // Yes replaces the device's file.
  if (DialogService().MessageDlg(question, Doc.RmtFileName, mtConfirmation, mbYesNo, mrNo) != mrYes) return;
  Track(TextInterf->WriteFile(MakeDoTarget(Handle(), WM_DEVJOB_FILEWRITE), Doc.FileName, Doc.RmtFileName));
}

void TEditTextForm::ReadReply(TGuiMessage& Message) {
  TDoObject* job = JobOf(Message);
  if (!job) return;
  // Marked first: whatever the reply leads to, the device thread may free the job.
  const std::string local = job->ResultCode == 0 ? job->LocalName : std::string();
  // Result and name are copied out before Handled, because the job must not be touched after it.
  const bool ok = job->ResultCode == 0;
  Handled(job);
  std::error_code ec;
  if (!ok) {
    // A failed read keeps the editor's text: nothing typed is lost, and the local file
    // is never written over with an empty text. A half-read compare copy goes.
    fs::remove(Doc.CompareFileName(), ec);
    return;
  }
  switch (Doc.ReadReplyKind(local)) {
    // The job has already written the device's text to the local copy, so loading it makes editor
    // and file agree.
    case TEditTextDoc::rrLoad: SetText(TEditTextDoc::LoadText(local)); break;
    case TEditTextDoc::rrCompare:
      // The compare copy is temporary and goes on both paths. Removing it with an error code
      // cannot throw, so the exception from the compare reaches the caller unchanged.
      try {
        CompareWithFile(local, true);
      } catch (...) {
        fs::remove(local, ec);
        throw;
      }
      fs::remove(local, ec);
      break;
    // A reply for some other name, as when Doc.FileName changed while the job ran, leaves the
    // editor alone.
    case TEditTextDoc::rrOther: break;
  }
}

void TEditTextForm::WndProc(TGuiMessage& Message) {
  switch (Message.Msg) {
    case WM_DEVJOB_FILEREAD: ReadReply(Message); return;
    case WM_DEVJOB_FILEWRITE: Handled(JobOf(Message)); return;
    // A state change may alter what the device allows, so the commands are refreshed, and the
    // message still goes on to the base. The two job replies end here.
    case WM_DEVTHREAD_STATE: UpdateActions(); break;
    default: break;
  }
  TTrvkParentForm::WndProc(Message);
}

void TEditTextForm::closeEvent(QCloseEvent* Event) {
  // Closing asks the same question as sending, and none at all when the text equals the local
  // file.
  CloseAfterSaveQuestion(Event, [this] { return int(SaveIfChanged()); });
}

// ---- start-up ------------------------------------------------------------------------

namespace {
TSmartMDIChildForm* CreateTextWindow(QWidget* Owner, TVCLDevice& Device, TLoadedAction* Action, bool FileMode) {
  // Without an action there is no file to show, so no window is made.
  if (!Action) return nullptr;
  const TCRV3ServiceDefItem& item = Action->Item;
  auto form = std::make_unique<TEditTextForm>(Owner);
  // In file mode the caption text is the viewed file; in device mode it is the device's path
  // joined directly to the item's file name, with no separator added.
  form->SetCaptionText(FileMode ? Action->ViewedFile : Device.GetPath() + item.FileName);
  form->FSetRmtFileName(item.RmtFileName);
  form->FSetIniFiltrVisible(item.ForceIniFileFormat);
  form->FSetDevBtnsVisible(!FileMode && !item.DontSendRecive);
  form->Doc.ZipMode = FileMode && item.ZipFile;
  form->Doc.FileMode = FileMode;
  // The modes and the device are set before Open, which picks its branch by FileMode. DeviceReady
  // needs Device, so with the order reversed UpdateActions inside Open would leave the device
  // commands disabled.
  form->SetDevice(&Device);
  try {
    form->Open(&Device);
  } catch (const std::exception& e) {
    // A failed open is reported in the device's pane instead of being thrown on. Returning null
    // lets the unique_ptr destroy the half-made window.
    Device.WritePipe(PaneErrorLine(Device.Description().Name, e.what()));
    return nullptr;
  }
  return form.release();
}
}  // namespace

void TEditTextForm::AfterShow() {
  // Replaces the fixed captions given in the constructor. The keys must match those registered in
  // InitEditTextForm.
  const std::pair<QAction*, const char*> captions[] = {
      {LoadFromAct, "TXT_LoadFrom"},         {SaveAsAct, "TXT_SaveAs"},           {IniFilrAct, "TXT_Repair"},
      {LoadFromDevAct, "TXT_ReadDev"}, {CompareWithDevAct, "TXT_CompareDev"}, {SendToDevAct, "TXT_SendDev"}};
  for (const auto& [action, key] : captions) {
    action->setText(ToQ(LangText(kEditTextFormGroup, key)));
    action->setToolTip(action->text());
  }
}

void InitEditTextForm() {
  // The version line is registered once, however often this runs; the texts and window kinds are
  // registered on each call.
  static bool versioned = false;
  if (!versioned) RegisterModuleVersion("$Id: EditTextForm.cpp device text window $");
  versioned = true;
  RegisterLangGroup(kEditTextFormGroup, {
      {"TXT_CzyWyslac", "Czy wysłać do urządzenia"},
      {"TXT_KonfigPlik", "konfigurację z pliku"},
      {"TXT_KonfigZm", "Konfiguracja została zmieniona. Czy zapisać zmiany na dysku?"},
      {"TXT_BrakRozn", "Brak różnic."},
      {"TXT_SaRozn", "Są różnice. Patrz okno komunikatów."},
      {"TXT_Caption", "Plik tekstowy"},
      {"TXT_DiffrentSize", "Pliki o różnej długości"},
      {"TXT_LoadFrom", "Załaduj ze zbioru"},
      {"TXT_SaveAs", "Zapisz do zbioru"},
      {"TXT_Repair", "Napraw plik"},
      {"TXT_ReadDev", "Odczytaj z urządzenia"},
      {"TXT_CompareDev", "Porównaj z urządzeniem"},
      {"TXT_SendDev", "Wyślij do urządzenia"},
  });
  RegisterDevWindowKind(TDevWindowKind::EditText,
                        {[](QWidget* Owner, TVCLDevice& Device, TLoadedAction* Action) {
                           return CreateTextWindow(Owner, Device, Action, false);
                         },
                         {}, [](TSmartMDIChildForm& W) {
                           // Both pointers to the device are cleared together, after which
                           // DeviceReady is false and the commands start no more jobs.
                           if (auto* f = dynamic_cast<TEditTextForm*>(&W)) {
                             f->ClearDevice();
                             f->TextInterf = nullptr;
                           }
                         }});
  // The viewer uses the same factory with FileMode on. Open then leaves TextInterf null, so this
  // window starts no device jobs.
  RegisterDevWindowKind(TDevWindowKind::ViewText, {[](QWidget* Owner, TVCLDevice& Device, TLoadedAction* Action) {
                                                     return CreateTextWindow(Owner, Device, Action, true);
                                                   },
                                                   {}, {}});
}

}  // namespace corvanta
