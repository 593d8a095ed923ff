#pragma once
// The configuration editor window: one settings tree in the settings editor panel,
// either a ".set" file from disk or a device's configuration, read from the device,
// edited, compared and sent back. The panel does the work on the tree; the window adds
// the file and device commands, the reports and its layout.
//
// Device replies arrive as window messages: WM_CFG_READ (read into the editor),
// WM_CFG_SENT (written to the device), WM_CFG_VERIFY (read back after a send: only what
// the device then holds is reported as sent), WM_CFG_COMPARE (read for a comparison) and
// WM_CFG_LOGIN (the login a send waits for, by the rule of a command that needs a level,
// TLoginRule: granted, the configuration the user confirmed goes).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DialogService.h"
#include "LoginRule.h"
#include "TrvkParent.h"

class QAction;
class QMenu;
class QToolButton;

namespace corvanta {

class ICRV3CfgInterf;
class TXCfgCpxBox;

constexpr uint32_t WM_CFG_READ = 1334;
constexpr uint32_t WM_CFG_SENT = 1335;
constexpr uint32_t WM_CFG_COMPARE = 1336;
// The configuration read back after a send, to compare with what was sent.
constexpr uint32_t WM_CFG_VERIFY = 1340;
// The login a send waits for.
constexpr uint32_t WM_CFG_LOGIN = 1341;

class TXCfgEditForm : public TTrvkParentForm {
public:
  explicit TXCfgEditForm(QWidget* Parent = nullptr);

  // The device's configuration commands and the configuration's name in them; none for
  // a file window.
  ICRV3CfgInterf* CfgInterf = nullptr;
  std::string CfgName;

  TXCfgCpxBox* Box() const { return FBox; }

  void OpenFile(const std::string& Name);
  // A connected device-bound window reads the device's configuration, asking first
  // when a local file exists.
  void ReadOnStartUp();
  // Actions enabled by what the window holds, the device and the program's mode.
  void UpdateActions();

  void GetCaption(std::string& Caption) override;
  void AfterShow() override;
  void ApplyAppFont(const TAppFont& AppFont) override;
  void LoadLayout(TExtIniFile& Ini, const std::string& Section) override;
  void SaveLayout(TExtIniFile& Ini, const std::string& Section) override;
  std::string_view LayoutClassName() const override { return "TXCfgEditForm"; }
  void ClearDevice() override;

  // The commands, as the tool bar and the menu run them.
  void OpenActExecute();
  void ReloadActExecute();
  void LoadFromTxtActExecute();
  void SaveActExecute();
  void SaveAsActExecute();
  // Save as with its dialog; false when the dialog was left.
  bool SaveAs();
  // Save is refused while the window's own file did not load.
  bool CanSave() const;
  // The closing question: Yes, No or Cancel.
  TModalResult QuerySave();
  void WriteToTxtExecute();
  void RaportActExecute();
  void ReportExtExecute();
  void PropertyActExecute();
  void ChangesActExecute();
  void CompareToActExecute();
  void TestCfgExecute();
  void RecivCfgActExecute();
  void CompareDevCfgExecute();
  void SendCfgActExecute();
  void ViewAsFormExecute();
  void ViewAsDataSheetExecute();
  void CopyToClipBoardExecute();
  void PasteExecute();

  QAction *OpenAct, *ReloadAct, *LoadFromTxtAct, *SaveAct, *SaveAsAct, *WriteToTxtAct, *RaportAct, *ReportExtAct,
      *PropertyAct, *ChangesAct, *CompareToAct, *TestCfgAct, *RecivCfgAct, *CompareDevCfgAct, *SendCfgAct,
      *ViewAsFormAct, *ViewAsDataSheetAct, *CopyToClipBoardAct, *PasteAct;
  QMenu* ConfigMenu;
  QToolButton* ConfigMenuBtn;

  // Where the user report's template lies; the program's folder by default.
  std::string TemplateFile;

protected:
  void WndProc(TGuiMessage& Message) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  void ReadReply(TDoObject* Job, bool Compare);
  void SentReply(TDoObject* Job);
  void VerifyReply(TDoObject* Job);
  void LoginReply(TDoObject* Job);
  // What the login rule says next about the send on its way (FLogin).
  void FollowLogin(TLoginRule::TStep Step);
  // The configuration the user confirmed goes to the device; a refusal for the level
  // comes back to the rule, not to the device's pane line.
  void SendConfirmed();
  // The password prompt saying why, then LOGIN; false when the user left the prompt or
  // no login can be asked for.
  bool AskSendLogin(const std::string& Why);
  // The send ended without reaching the device: Why in the box, nothing kept.
  void SendFailed(const std::string& Why);
  bool DeviceReady() const;
  // Finishes the entries in the form; with one refused, says which and why, shows it
  // and gives false, so no command saves, sends or compares a value not on the screen.
  bool EntriesReady();
  // The report window over File; an unreadable file goes to the message pane.
  void ShowReport(const std::string& File);

  TXCfgCpxBox* FBox;
  std::string FLanguage;
  // A tree came from a file or the device: only then may it be saved or sent.
  bool FHasTree = false;
  // The configuration on its way to the device, until the read-back says the device
  // holds it.
  std::string FSentXml;
  // The rule of the send on its way, from the confirmation to the device's answer.
  std::optional<TLoginRule> FLogin;
  bool FQuietRead = false;
  bool FLanguageSeen = false;  // shown once: a later language is a switch  // a read after a language switch: no box, the tree is replaced
};

// Start-up: the language group "XCfgEditUnit", the version line, the window kind the
// main window opens ".set" files in and the device window kind of the configuration
// action.
void InitXCfgEditForm();

}  // namespace corvanta
