#pragma once
// The device text window: one text file of a device in a plain editor. In device mode
// the file is read from the device into a local copy in the device folder, edited,
// compared with the device's current file and sent back; in file mode a local file, or
// one entry of a local zip archive, is shown read-only. In ini mode the comparison
// reads both sides as ini files and a repair command rewrites the text in plain ini
// form.
//
// The editor holds the text as the device keeps it: code page 1250 with CR LF line
// ends. TEditTextDoc does the file work (loading, saving, comparing, repairing) on
// UTF-8 strings; the window only shows and forwards.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "TrvkParent.h"

class QAction;
class QPlainTextEdit;

namespace corvanta {

class ICRV3TextInterf;

constexpr uint32_t WM_DEVJOB_FILEREAD = 0x53E;
constexpr uint32_t WM_DEVJOB_FILEWRITE = 0x53F;

// The file work of one text window, without widgets.
class TEditTextDoc {
public:
  using TMsgOut = std::function<void(const std::string& Text)>;

  std::string FileName;     // the local file (the zip archive in zip mode)
  std::string RmtFileName;  // the name in the device, or the entry in the zip
  bool IniMode = false;
  bool ZipMode = false;
  bool FileMode = false;

  // Editor text (UTF-8, "\n" line ends) and the file's bytes (code page 1250, CR LF).
  static std::string ToFileBytes(std::string_view Text);
  static std::string FromFileBytes(std::string_view Bytes);

  // The text file mode shows: the zip entry or the local file. Throws Exception with a
  // clear message when the file, the archive or the entry cannot be read.
  std::string LoadLocal() const;
  // The editor text saved to Name in the file's form, by write-then-rename.
  static void SaveText(const std::string& Name, std::string_view Text);
  // The text a file holds; throws Exception when it cannot be read.
  static std::string LoadText(const std::string& Name);

  // True when Text equals the file Name: ini-aware in ini mode, else byte by byte on
  // the file's form. Findings go to MsgOut in the pane's markup; Result gets the text
  // the result box starts with. A missing file equals an empty text.
  bool CompareWithFile(std::string_view Text, const std::string& Name, std::string& Result,
                       const TMsgOut& MsgOut) const;
  // The text as an ini: sections and name=value lines, blank and comment lines gone.
  static std::string RepairIni(std::string_view Text);

  // What a successful read reply means: the editor's file was read, or the copy a
  // compare asked for.
  enum TReadReply { rrOther, rrLoad, rrCompare };
  TReadReply ReadReplyKind(const std::string& LocalName) const;
  std::string CompareFileName() const;
};

// One entry of a zip archive, by name (letter case not counting). Throws Exception
// when the archive cannot be opened or lacks the entry.
std::string ReadZipEntry(const std::string& ZipFile, const std::string& Entry);

class TEditTextForm : public TTrvkParentForm {
public:
  explicit TEditTextForm(QWidget* Parent = nullptr);

  TEditTextDoc Doc;
  ICRV3TextInterf* TextInterf = nullptr;
  QPlainTextEdit* EditMemo;
  QAction* LoadFromAct;
  QAction* SaveAsAct;
  QAction* IniFilrAct;
  QAction* LoadFromDevAct;
  QAction* CompareWithDevAct;
  QAction* SendToDevAct;

  void FSetRmtFileName(const std::string& Name);
  void FSetIniFiltrVisible(bool Value);
  void FSetDevBtnsVisible(bool Value);

  // File mode: shows the local file or zip entry read-only (throws Exception when it
  // cannot be read). Device mode: binds the text interface and reads the device file.
  void Open(ICRV3TextInterf* ADevice);
  bool CompareWithFile(const std::string& Name, bool ShowResult);
  // Yes, No or Cancel: whether the window may go and whether the text was saved.
  int SaveIfChanged();

  void GetCaption(std::string& Caption) override;
  // The commands' captions in the active language.
  void AfterShow() override;
  std::string_view LayoutClassName() const override { return "TEditTextForm"; }
  // The device actions are enabled while the interface is bound and connected.
  void UpdateActions();

  // The editor's text (UTF-8) and setting it.
  std::string Text() const;
  void SetText(const std::string& Text);

  void LoadFromFile();
  void SaveAsFile();
  void RepairFile();
  void ReadFromDevice();
  void CompareWithDevice();
  void SendToDevice();

protected:
  void WndProc(TGuiMessage& Message) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  void ReadReply(TGuiMessage& Message);
  bool DeviceReady() const;
  bool FDevBtnsVisible = true;
};

// Start-up: the language group "EditTextUnit", the version line, and the two device
// window kinds (the text editor and the file viewer).
void InitEditTextForm();

}  // namespace corvanta
