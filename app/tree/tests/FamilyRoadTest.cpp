// Every device family set up and served from the program's own windows, against the
// simulator program as a user meets it: the relay and the detector connected with the
// port the connection dialog offers (devsim enters its line in the registry store), the
// clock read and a login through the device's actions, and the configuration read,
// changed, compared, written, compared and read back in the configuration editor. A new
// connection then finds the written value in the simulator.
#if defined(DEVSIM_FILE) && defined(TRVK_DRIVER_FILE) && defined(OP_DRIVER_FILE) && defined(PLX_DRIVER_FILE)
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include <cmath>
#include <filesystem>
#include <regex>

#include "DateTime.h"
#include "DeviceTestSupport.h"
#include "EditConnParam.h"
#include "EnterPassword.h"
#include "GuiConvert.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "TestMainForm.h"
#include "TreeActActions.h"
#include "XCfgBox.h"
#include "XCfgCpxBox.h"
#include "XCfgEditForm.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

struct TFamily {
  const char* Name;
  const char* DevType;
  std::vector<std::string> Devsim;  // "SETS": the folder of COMTRADE sets
  bool Serial;                      // on a pseudo-terminal, as port COM9
  const char* Password;             // logged in with before writing ("": no login)
  int Permission;                   // the level the driver grants afterwards
  const char* Item;                 // the setting changed, below the tree's root
  const char* Value;
  int Events, SrvEvents;            // events in the two logs (-1: no such log)
};

const TFamily kFamilies[] = {
    {"Mrln", "Mrln", {"--mrln", "SETS"}, false, "admin", 3, "FAULT\\PRETIME", "350", 5, 1},
    {"TrvkV2", "Trvk", {"--trvk", "SETS"}, false, "admin", 2, "MAIN\\STATION", "Stacja siedem", -1, -1},
    {"TrvkV3", "TrvkEV", {"--trvkev", "REJ01"}, false, "admin", 2, "EVENT_RECORDER\\WATCH_TIME", "700", 5, 3},
    {"OP", "TrvkOP", {"--op", "SETS"}, false, "admin", 3, "FAULT\\PRETIME", "350", 5, 2},
    {"Relay", "Plx1", {"--plx1", "9", "--register-port"}, true, "", 3, "MAIN\\NAME", "STACJA 2", 4, 2},
    {"Detector", "Qndr", {"--qndr", "9", "--register-port"}, true, "", 3, "MAIN\\NAME", "STACJA 2", 4, 2},
};

void PrintTo(const TFamily& F, std::ostream* Out) { *Out << F.Name; }

// A configuration edited: its name, the setting changed and its value.
struct TEdit {
  std::string Cfg, Item, Value;
};

// A device's texts are fixed fields: what it pads with blanks is the same value.
std::string Unpadded(std::string S) { return S.erase(S.find_last_not_of(' ') + 1); }

class FamilyRoadTest : public TDeviceTest, public ::testing::WithParamInterface<TFamily> {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    InitXCfgEditForm();
    InitEditConnParam();
    fs::create_directories(FData.Path + "/drivers");
    fs::create_directories(FData.Path + "/sets");
    for (const char* driver : {MRLN_DRIVER_FILE, TRVK_DRIVER_FILE, OP_DRIVER_FILE, PLX_DRIVER_FILE})
      fs::create_symlink(driver, FData.Path + "/drivers/" + fs::path(driver).filename().string());
    const std::string sample = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii";
    fs::copy_file(sample + ".cfg", FData.Path + "/sets/a.cfg");
    fs::copy_file(sample + ".dat", FData.Path + "/sets/a.dat");
    DevDllList().LoadFromDir(FData.Path + "/drivers");
    ProgCfg().ShowRecord = false;
    DeviceHostHooks().MainForm = &Main;
    DeviceHostHooks().PostToDeviceWindows = [](uintptr_t W, uint32_t M, uintptr_t A, uintptr_t B) {
      corvanta::PostToDeviceWindows(W, M, A, B);
    };
    Main.resize(1000, 700);
    Main.show();
  }
  void TearDown() override {
    for (QMdiSubWindow* sub : Main.MdiArea()->subWindowList()) delete sub;
    TDeviceTest::TearDown();
  }
  // The pane as it shows it, each error line marked "(!)".
  std::string PaneText() {
    std::string text;
    for (const TPaneLine& l : Pane.Shown()) text += (l.Severity == TSeverity::Error ? "(!) " : "") + l.Text + "\n";
    return text;
  }
  template <class A>
  static A* FindAction(TVCLDevice& Device, const std::function<bool(A&)>& Match = {}) {
    for (size_t n = 0; n < Device.JobNodes().Count(); ++n)
      for (size_t i = 0; i < Device.JobNodes().GetItem(n)->Actions.Count(); ++i)
        if (auto* a = dynamic_cast<A*>(Device.JobNodes().GetItem(n)->Actions.GetItem(i)); a && (!Match || Match(*a)))
          return a;
    return nullptr;
  }
  // The connection the dialog builds for the driver of the type when the user picks
  // "COM9" from the module's port list.
  std::string ConnStrFromDialog(const std::string& Type) {
    TEditConnParamForm form;
    const auto driver = DevDllList().FindByDevType(Type);
    form.SetDriver(driver.get());
    form.SetConnStr("");
    form.FormActivate();
    for (QComboBox* box : form.CfgBox->findChildren<QComboBox*>()) {
      // The port is shown with the device it stands for: "COM9 (/dev/pts/3)".
      const int at = box->findText("COM9 (", Qt::MatchStartsWith);
      if (at < 0) continue;
      // The module's default is the first port the platform names: the only one here.
      EXPECT_EQ(box->currentText(), box->itemText(at));
      box->setCurrentIndex(at);
      return form.GetConnStr();
    }
    return {};
  }
  // Waits for the dialog count and the editor's jobs.
  bool Settled(TXCfgEditForm& Form, size_t Calls) {
    return WaitUntil([&] { return Dialogs.Calls().size() == Calls && Form.PendingJobs() == 0; }, 20000);
  }
  // The pane's lines as it shows them, from line Mark on: those that hold Text, or with
  // Text empty, the error lines.
  int ShownSince(size_t Mark, const std::string& Text = {}) {
    const std::vector<TPaneLine> shown = Pane.Shown();
    int n = 0;
    for (size_t i = Mark; i < shown.size(); ++i)
      n += Text.empty() ? shown[i].Severity == TSeverity::Error : shown[i].Text.find(Text) != std::string::npos;
    return n;
  }
  // A recorder of the family served by devsim, its device connected without a login and
  // its configuration editor open with the family's setting changed (nullptr: it failed).
  // More: further arguments of devsim; Cfg: the configuration edited, with the setting
  // changed and its value (none: the family's).
  TXCfgEditForm* EditedOnDevsim(const TFamily& F, TVCLDevice*& Device, const std::vector<std::string>& More = {},
                                TEdit Edit = {}) {
    if (Edit.Cfg.empty()) Edit = {"CFG", F.Item, F.Value};
    std::vector<std::string> args;
    for (const std::string& a : F.Devsim) args.push_back(a == "SETS" ? FData.Path + "/sets" : a);
    args.insert(args.end(), More.begin(), More.end());
    Devsim = std::make_unique<sim::DevsimProcess>(DEVSIM_FILE, args, "tcp port ");
    if (Devsim->Port == 0) return nullptr;
    Device = MakeDevice(F.Name, F.DevType, "OTCP;127.0.0.1;" + std::to_string(Devsim->Port));
    Device->SetOnLine(true);
    if (!WaitUntil([&] { return Device->IsConnected(); }, 20000) || Device->GetPermission() != (F.Permission == 3 ? 3 : 0))
      return nullptr;
    auto* action = FindAction<TLoadedAction>(
        *Device, [&Edit](TLoadedAction& a) { return a.Item.CRV3ServiceType == svtSHOWCFG && a.Item.CfgName == Edit.Cfg; });
    if (!action) return nullptr;
    const size_t b = Dialogs.Calls().size();
    Dialogs.AnswerMessage(mrOk);  // "Odczytano konfigurację z urządzenia"
    action->Execute(nullptr);
    auto* form = dynamic_cast<TXCfgEditForm*>(action->Window());
    if (!form || !Settled(*form, b + 1)) return nullptr;
    TSettItem* item = form->Box()->SettGroup().GetSetting(form->Box()->SettGroup().XName() + "\\" + Edit.Item);
    if (!item) return nullptr;
    item->FSetCurrValue(Edit.Value);
    return form;
  }

  TTestMainForm Main;
  TScriptedDialogService Dialogs;
  TScopedDialogService UseDialogs{Dialogs};
  std::unique_ptr<sim::DevsimProcess> Devsim;
};

TEST_P(FamilyRoadTest, ClockLoginAndTheConfigurationRoadAgainstDevsim) {
  const TFamily& f = GetParam();
  TempConfigHome home;  // the registry store devsim enters the relay's line in
  std::vector<std::string> args;
  for (const std::string& a : f.Devsim) args.push_back(a == "SETS" ? FData.Path + "/sets" : a);
  sim::DevsimProcess devsim(DEVSIM_FILE, args, f.Serial ? "registered in store " : "tcp port ");
  ASSERT_NE(devsim.Port, 0);

  // Connected with what the program offers: the relay's port from the dialog's list.
  std::string conn = "OTCP;127.0.0.1;" + std::to_string(devsim.Port);
  if (devsim.Value("ftp port") != 0) conn += ";FTP=" + std::to_string(devsim.Value("ftp port"));
  if (f.Serial) {
    conn = ConnStrFromDialog(f.DevType);
    ASSERT_EQ(conn.rfind("OrxCom;9", 0), 0u) << conn;
  }
  TVCLDevice* device = MakeDevice(f.Name, f.DevType, conn);
  ASSERT_TRUE(device->DevThread().IsBound()) << PaneText();
  device->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }, 20000)) << PaneText();

  // The clock after opening: the device's time, which runs with the computer's.
  device->DevThread().NewJob(MakeDoTarget(device->GetWnd(), WM_DEVJOB_TIME), "TIME_GET", "Zegar");
  const std::string clockLine = std::string(f.Name) + ": Odczytany czas:";
  ASSERT_TRUE(WaitUntil([&] { return Pane.CountContaining(clockLine) == 1; }, 20000)) << PaneText();
  std::smatch m;
  std::string line;
  for (const std::string& l : Pane.Lines())
    if (l.find(clockLine) != std::string::npos) line = l;
  ASSERT_TRUE(std::regex_search(line, m, std::regex(R"((\d{4})\D(\d\d)\D(\d\d) (\d\d):(\d\d):(\d\d))"))) << line;
  TDateTime read = 0;
  ASSERT_TRUE(TryEncodeDateTime({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                                 std::stoi(m[5]), std::stoi(m[6]), 0},
                                read))
      << line;
  EXPECT_LT(std::fabs(read - LocalNow()) * 86400.0, 60.0) << line;

  // Both event logs as the events window reads them first, the newest 100: a short log
  // is listed whole.
  for (const auto& [log, count] : {std::pair{"EVENTS", f.Events}, std::pair{"SRV_EVENTS", f.SrvEvents}}) {
    if (count < 0) continue;
    const size_t mark = Pane.Lines().size();
    device->DevThread().NewJob(MakeDoTarget(device->GetWnd(), WM_DEVJOB_SHOWRESULT),
                               TCmdBldr::CommandText(cmEVENTS_GET, log, "-1", "-100"), std::string("Log ") + log);
    const auto listed = [&] {
      const std::vector<std::string>& lines = Pane.Lines();
      for (size_t i = mark; i < lines.size(); ++i)
        if (lines[i].find("</EVENTS_LIST>") != std::string::npos) return true;
      return false;
    };
    ASSERT_TRUE(WaitUntil(listed, 20000)) << log << "\n" << PaneText();
    int items = 0;
    for (size_t i = mark; i < Pane.Lines().size(); ++i) items += Pane.Lines()[i].find("<EVENTS_ITEM") != std::string::npos;
    EXPECT_EQ(items, count) << log << "\n" << PaneText();
  }

  // The login of the connection node with the password the simulator documents.
  if (*f.Password) {
    auto* login = FindAction<TDevActionLogin>(*device);
    ASSERT_NE(login, nullptr);
    Dialogs.AnswerModal([&](QDialog& d) {
      auto& form = static_cast<TEnterPasswordForm&>(d);
      form.PasswordEdit->setText(f.Password);
      form.OKBtn->click();
    });
    login->Execute(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Pane.CountContaining("Logowanie: ") == 1; }, 20000)) << PaneText();
    ASSERT_TRUE(Dialogs.Done());
  }
  EXPECT_EQ(device->GetPermission(), f.Permission) << PaneText();

  // The configuration editor of the device reads what the device holds.
  auto* action = FindAction<TLoadedAction>(
      *device, [](TLoadedAction& a) { return a.Item.CRV3ServiceType == svtSHOWCFG && a.Item.CfgName == "CFG"; });
  ASSERT_NE(action, nullptr);
  const size_t b = Dialogs.Calls().size();  // the editor's boxes from here on
  Dialogs.AnswerMessage(mrOk);  // "Odczytano konfigurację z urządzenia"
  action->Execute(nullptr);
  auto* form = dynamic_cast<TXCfgEditForm*>(action->Window());
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(Settled(*form, b + 1)) << PaneText();
  ASSERT_EQ(Dialogs.Calls()[b].Text, "Odczytano konfigurację z urządzenia") << PaneText();
  const std::string path = form->Box()->SettGroup().XName() + "\\" + f.Item;
  TSettItem* item = form->Box()->SettGroup().GetSetting(path);
  ASSERT_NE(item, nullptr) << path;
  const std::string before = item->FGetCurrValue();
  ASSERT_NE(Unpadded(before), f.Value);

  // Changed in the editor, it differs from the device; written, it no longer does.
  item->FSetCurrValue(f.Value);
  Dialogs.AnswerMessage(mrOk);
  form->CompareDevCfgExecute();
  ASSERT_TRUE(Settled(*form, b + 2)) << PaneText();
  EXPECT_EQ(Dialogs.Calls()[b + 1].Text, "Są różnice. Patrz okno komunikatów.") << PaneText();
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerMessage(mrOk);
  form->SendCfgActExecute();
  ASSERT_TRUE(Settled(*form, b + 4)) << PaneText();
  ASSERT_EQ(Dialogs.Calls()[b + 3].Text, "Przesłano konfigurację do urządzenia .") << PaneText();
  Dialogs.AnswerMessage(mrOk);
  form->CompareDevCfgExecute();
  ASSERT_TRUE(Settled(*form, b + 5)) << PaneText();
  EXPECT_EQ(Dialogs.Calls()[b + 4].Text, "Brak różnic.") << PaneText();

  // The editor set back, a new connection reads the written value from the simulator.
  form->Box()->SettGroup().GetSetting(path)->FSetCurrValue(before);
  device->SetOnLine(false);
  ASSERT_TRUE(WaitUntil([&] { return !device->IsConnected(); }, 20000));
  device->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }, 20000)) << PaneText();
  Dialogs.AnswerMessage(mrOk);
  form->RecivCfgActExecute();
  ASSERT_TRUE(Settled(*form, b + 6)) << PaneText();
  item = form->Box()->SettGroup().GetSetting(path);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Unpadded(item->FGetCurrValue()), f.Value);
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);

  device->SetOnLine(false);
  EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }, 20000));
}

// A password the device does not take: said in words in the pane, as an error, and at
// the prompt the user typed it in, which asks again; cancelled, nothing more is sent.
TEST_F(FamilyRoadTest, AWrongPasswordIsSaidToBeRefusedWhereItWasTyped) {
  sim::DevsimProcess devsim(DEVSIM_FILE, {"--trvkev", "REJ01"}, "tcp port ");
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = MakeDevice("TRVKEV_1", "TrvkEV", "OTCP;127.0.0.1;" + std::to_string(devsim.Port));
  device->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }, 20000)) << PaneText();
  auto* login = FindAction<TDevActionLogin>(*device);
  ASSERT_NE(login, nullptr);
  std::string refusal = "(no second prompt)";
  Dialogs.AnswerModal([&](QDialog& d) {
    auto& form = static_cast<TEnterPasswordForm&>(d);
    EXPECT_TRUE(form.RefusalLabel->isHidden());
    form.PasswordEdit->setText("not-the-password");
    form.OKBtn->click();
  });
  Dialogs.AnswerModal([&](QDialog& d) {
    auto& form = static_cast<TEnterPasswordForm&>(d);
    refusal = form.RefusalLabel->isHidden() ? "(hidden)" : FromQ(form.RefusalLabel->text());
    form.CancelBtn->click();
  });
  login->Execute(nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Dialogs.Done(); }, 20000)) << PaneText();
  EXPECT_EQ(refusal, "Urządzenie odrzuciło logowanie: nieprawidłowe hasło");
  EXPECT_EQ(Pane.CountContaining("TRVKEV_1: Logowanie: Urządzenie odrzuciło logowanie: nieprawidłowe hasło\\e"), 1)
      << PaneText();
  EXPECT_EQ(Pane.CountContaining("USERNAME=NOPERM"), 0) << PaneText();
  EXPECT_EQ(device->GetPermission(), 0);
}

// A configuration each recorder takes only from the administrator, sent without a login:
// the editor asks for the password (saying why) and sends what the user confirmed, which
// the recorder then holds. The version-3 Trvk recorder's definition names the level, so
// the editor asks before anything goes; the Mrln recorder alone knows it and refuses the
// first send, which comes back as the code every driver gives for it. Neither says a
// failure in the pane for a login asked.
TEST_F(FamilyRoadTest, ASendWithoutTheLevelAsksForTheLoginAndThenSends) {
  const struct {
    const TFamily& Family;
    bool AskedBefore;  // the prompt comes before anything is sent
  } cases[] = {{kFamilies[2], true}, {kFamilies[0], false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Family.Name);
    TVCLDevice* device = nullptr;
    TXCfgEditForm* form = EditedOnDevsim(c.Family, device);
    ASSERT_NE(form, nullptr) << PaneText();
    const size_t b = Dialogs.Calls().size(), mark = Pane.Shown().size();
    std::string why = "(no prompt)";
    int refusedBefore = -1;
    Dialogs.AnswerMessage(mrYes);  // "Czy wysłać konfigurację do urządzenia ?"
    Dialogs.AnswerModal([&](QDialog& d) {
      auto& prompt = static_cast<TEnterPasswordForm&>(d);
      why = prompt.RefusalLabel->isHidden() ? "(hidden)" : FromQ(prompt.RefusalLabel->text());
      refusedBefore = ShownSince(mark, "Brak uprawnień");
      prompt.PasswordEdit->setText("admin");
      prompt.OKBtn->click();
    });
    Dialogs.AnswerMessage(mrOk);  // the result
    form->SendCfgActExecute();
    ASSERT_TRUE(Settled(*form, b + 3)) << PaneText();
    EXPECT_NE(why.find("Brak uprawnień"), std::string::npos) << why;
    EXPECT_EQ(refusedBefore, c.AskedBefore ? 0 : 1) << PaneText();
    EXPECT_EQ(Dialogs.Calls()[b + 2].Text, "Przesłano konfigurację do urządzenia .") << PaneText();
    EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
    EXPECT_EQ(device->GetPermission(), c.Family.Permission);
    EXPECT_EQ(ShownSince(mark), 0) << PaneText();
    EXPECT_EQ(ShownSince(mark, std::string(c.Family.Name) + ": Logowanie: "), 1) << PaneText();

    // What the device holds now.
    Dialogs.AnswerMessage(mrOk);
    form->CompareDevCfgExecute();
    ASSERT_TRUE(Settled(*form, b + 4)) << PaneText();
    EXPECT_EQ(Dialogs.Calls()[b + 3].Text, "Brak różnic.") << PaneText();
    device->SetOnLine(false);
    EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }, 20000));
  }
}

// At the prompt a password the device takes for no level is said in the pane and asked
// for again, as is the operator's, still below the administrator's the write needs; the
// administrator's sends. Nothing was sent before, so no refusal is said.
TEST_F(FamilyRoadTest, APasswordBelowTheLevelIsAskedForAgain) {
  TVCLDevice* device = nullptr;
  TXCfgEditForm* form = EditedOnDevsim(kFamilies[2], device);
  ASSERT_NE(form, nullptr) << PaneText();
  const size_t mark = Pane.Shown().size();
  std::vector<std::string> why;
  Dialogs.AnswerMessage(mrYes);
  for (const char* password : {"wrong", "oper", "admin"})
    Dialogs.AnswerModal([&why, password](QDialog& d) {
      auto& prompt = static_cast<TEnterPasswordForm&>(d);
      why.push_back(prompt.RefusalLabel->isHidden() ? "(hidden)" : FromQ(prompt.RefusalLabel->text()));
      prompt.PasswordEdit->setText(password);
      prompt.OKBtn->click();
    });
  Dialogs.AnswerMessage(mrOk);
  form->SendCfgActExecute();
  ASSERT_TRUE(Settled(*form, 6)) << PaneText();
  EXPECT_EQ(why, (std::vector<std::string>{"Brak uprawnień (ADMIN)", "Urządzenie odrzuciło logowanie: nieprawidłowe hasło",
                                           "Brak uprawnień (ADMIN)"}));
  EXPECT_EQ(Dialogs.Calls()[5].Text, "Przesłano konfigurację do urządzenia .") << PaneText();
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  EXPECT_EQ(ShownSince(mark), 1) << PaneText();
  EXPECT_EQ(ShownSince(mark, "TrvkV3: Logowanie: Urządzenie odrzuciło logowanie: nieprawidłowe hasło"), 1) << PaneText();
  EXPECT_EQ(ShownSince(mark, "TrvkV3: Logowanie: USERNAME=OPER"), 1) << PaneText();
  EXPECT_EQ(ShownSince(mark, "Brak uprawnień"), 0) << PaneText();
  EXPECT_EQ(device->GetPermission(), 2);
  device->SetOnLine(false);
  EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }, 20000));
}

// A version-2 Trvk recorder that itself takes a configuration only from the
// administrator, though its definition names no level for it (in service mode): the configuration goes
// without a login, the recorder's refusal comes back as the code every driver gives for
// it and asks for the login, in the recorder's words; a password below the level is
// refused again by the device and asked again; the administrator's sends the same
// configuration. No login asked leaves an error line.
TEST_F(FamilyRoadTest, TheDevicesOwnRefusalAsksForTheLoginAndSendsAgain) {
  TVCLDevice* device = nullptr;
  // The service configuration: the main one goes with the recorder's CHIP.INI by FTP.
  TXCfgEditForm* form = EditedOnDevsim(kFamilies[1], device, {"--cfg-level", "2"}, {"SVCFG", "MAIN\\NS", "4321"});
  ASSERT_NE(form, nullptr) << PaneText();
  const size_t b = Dialogs.Calls().size(), mark = Pane.Shown().size();
  std::vector<std::string> why;
  Dialogs.AnswerMessage(mrYes);
  for (const char* password : {"oper", "admin"})
    Dialogs.AnswerModal([&why, password](QDialog& d) {
      auto& prompt = static_cast<TEnterPasswordForm&>(d);
      why.push_back(prompt.RefusalLabel->isHidden() ? "(hidden)" : FromQ(prompt.RefusalLabel->text()));
      prompt.PasswordEdit->setText(password);
      prompt.OKBtn->click();
    });
  Dialogs.AnswerMessage(mrOk);
  form->SendCfgActExecute();
  ASSERT_TRUE(Settled(*form, b + 4)) << PaneText();
  const std::string refused = "Błąd, Błąd. Brak uprawnień do wykonania operacji.";  // the driver's words
  EXPECT_EQ(why, (std::vector<std::string>{refused, refused})) << PaneText();
  EXPECT_EQ(Dialogs.Calls()[b + 3].Text, "Przesłano konfigurację do urządzenia .") << PaneText();
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  EXPECT_EQ(ShownSince(mark), 0) << PaneText();
  EXPECT_EQ(ShownSince(mark, "TrvkV2: Logowanie: USERNAME=ADMIN"), 1) << PaneText();
  EXPECT_EQ(device->GetPermission(), 2);
  Dialogs.AnswerMessage(mrOk);
  form->CompareDevCfgExecute();
  ASSERT_TRUE(Settled(*form, b + 5)) << PaneText();
  EXPECT_EQ(Dialogs.Calls()[b + 4].Text, "Brak różnic.") << PaneText();
  device->SetOnLine(false);
  EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }, 20000));
}

// The prompt left: the send ends with its refusal said once, in the pane and in the box,
// and the device keeps what it held.
TEST_F(FamilyRoadTest, ALeftPromptSaysTheRefusalOnce) {
  const struct {
    const TFamily& Family;
    const char* Why;
    int Said;  // the pane's lines that name it: the driver says a refusal it met as information
  } cases[] = {{kFamilies[2], "Brak uprawnień (ADMIN)", 1}, {kFamilies[0], "Brak uprawnień", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Family.Name);
    TVCLDevice* device = nullptr;
    TXCfgEditForm* form = EditedOnDevsim(c.Family, device);
    ASSERT_NE(form, nullptr) << PaneText();
    const size_t b = Dialogs.Calls().size(), mark = Pane.Shown().size();
    Dialogs.AnswerMessage(mrYes);
    Dialogs.AnswerModal([](QDialog& d) { static_cast<TEnterPasswordForm&>(d).CancelBtn->click(); });
    Dialogs.AnswerMessage(mrOk);
    form->SendCfgActExecute();
    ASSERT_TRUE(Settled(*form, b + 3)) << PaneText();
    const std::string failed = "Błąd podczas wysyłania konfiguracji do urządzenia: " + std::string(c.Why);
    EXPECT_EQ(Dialogs.Calls()[b + 2].Text, failed) << PaneText();
    EXPECT_EQ(ShownSince(mark), 1) << PaneText();
    EXPECT_EQ(ShownSince(mark, std::string(c.Family.Name) + ": " + failed), 1) << PaneText();
    EXPECT_EQ(ShownSince(mark, "Brak uprawnień"), c.Said) << PaneText();
    EXPECT_EQ(device->GetPermission(), c.Family.Permission == 3 ? 3 : 0);
    Dialogs.AnswerMessage(mrOk);
    form->CompareDevCfgExecute();
    ASSERT_TRUE(Settled(*form, b + 4)) << PaneText();
    EXPECT_EQ(Dialogs.Calls()[b + 3].Text, "Są różnice. Patrz okno komunikatów.") << PaneText();
    EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
    device->SetOnLine(false);
    EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }, 20000));
  }
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyRoadTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<TFamily>& I) { return std::string(I.param.Name); });

}  // namespace
#endif
