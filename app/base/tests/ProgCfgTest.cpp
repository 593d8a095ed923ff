/*
 * Checks how the program settings are put together from built-in defaults, the user's ini file, a
 * seeding copy beside the program, registry values and command-line switches. The fixture tests
 * point a TProgCfg at a temporary home, write an ini by hand, then call Load or Save and inspect
 * the object or the file. The StartOptions tests run the switch and registry functions on fresh
 * TProgCfg objects, where the order of calls decides which source wins.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppTestSupport.h"
#include "ProgCfg.h"
#include "Registry.h"
#include "SafeFile.h"
#include "StartOptions.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

// Gives each test a temporary home with a program folder inside it, so the user's ini and the
// seeding copy can be written and deleted freely. GoogleTest builds a new fixture object for each
// test, so no settings held in Cfg carry over.
class ProgCfgTest : public ::testing::Test {
protected:
  void SetUp() override {
    Cfg.ProgramFolder = Home.Path + "/bin/";
    fs::create_directories(Cfg.ProgramFolder);
  }
  std::string CfgFile() const { return Home.Path + "/Vorntek/CorvantaV3.ini"; }
  void WriteCfg(const std::string& text) {
    fs::create_directories(Home.Path + "/Vorntek");
    WriteFileSafely(CfgFile(), text);
  }

  // Declared before Cfg, so the home exists when Cfg is built and outlives it.
  TempConfigHome Home;
  TProgCfg Cfg;
};

// Looks at a bare TProgCfg without calling Load. Some values differ from what Load gives when
// there is no file: here Language is empty and MaxZoom is 0.
TEST_F(ProgCfgTest, Defaults) {
  TProgCfg c;
  EXPECT_EQ(c.GetWorkDir(), std::string(std::getenv("HOME")) + "/CORVANTA/");
  EXPECT_TRUE(c.DeviceMonitor && c.ShowStatusBar && c.ShowRecord && c.ShowDevType && c.ShowStatusFrame &&
              c.QvViewer && c.LoadDevListFromIni);
  EXPECT_FALSE(c.SysTray || c.ScanFlag || c.PlaySnd || c.AckRzkFile || c.ComtradeMode || c.ShowDevStr ||
               c.ShowDevPath || c.TaskOnFrame || c.ServiceMode || c.ProducerMode || c.BuildLanguage || c.ReadOnly);
  EXPECT_EQ(c.ScanTime, 10.0);
  EXPECT_EQ(c.MeasureTime, 0.5);
  EXPECT_EQ(c.ShowEventCnt, 500);
  EXPECT_EQ(c.SystemFreq, 50.0);
  EXPECT_EQ(c.ServicePassword, "QUILT");
  EXPECT_EQ(c.Language, "");
  EXPECT_EQ(c.ReopenList.MaxCount, 10);
  const TGraphCfg& g = c.GraphCfg;
  EXPECT_TRUE(g.ShowAnalog && g.ShowDigit && g.ConnectByLine && g.ShowPoint && g.EquFragment);
  EXPECT_EQ(g.AnalogLevel, 0.5);
  EXPECT_EQ(g.EquLength, 20.0);
  EXPECT_FALSE(g.ZoomLimitOn);
  EXPECT_EQ(g.MaxZoom, 0.0);
}

TEST_F(ProgCfgTest, MissingFileReadsAsDefaultsAndViewerDefaults) {
  // Load without an ini does more than keep the constructor's values: it sets a language, turns
  // the zoom limit on at 1000 and creates the data folder on disk.
  Cfg.Load();
  EXPECT_EQ(Cfg.Language, "Polish");
  EXPECT_TRUE(Cfg.GraphCfg.ZoomLimitOn);
  EXPECT_EQ(Cfg.GraphCfg.MaxZoom, 1000.0);
  EXPECT_TRUE(fs::is_directory(Cfg.GetWorkDir()));
  // The locator is looked for beside the program, its line files in the data folder.
  EXPECT_EQ(Cfg.FaultLoc.ExeName, WithPathDelimiter(Cfg.ProgramFolder) + "Ranvel");
  EXPECT_EQ(Cfg.FaultLoc.LineConfDir, Cfg.GetWorkDir() + "Lines");
  EXPECT_EQ(Cfg.FaultLoc.Params, "/w /d");
}

// Until a language is stored the program speaks the one its start found for the user.
TEST_F(ProgCfgTest, WithoutAStoredLanguageTheFirstStartsOne) {
  // Only a fallback: it counts while the ini has no LANGUAGE, and the stored value written below
  // wins in both ReadLanguage and Load.
  Cfg.FirstStartLanguage = "English";
  EXPECT_EQ(Cfg.ReadLanguage(), "English");
  Cfg.Load();
  EXPECT_EQ(Cfg.Language, "English");
  WriteCfg("[PROG_CFG]\r\nLANGUAGE=Polski\r\n");
  EXPECT_EQ(Cfg.ReadLanguage(), "Polski");
  Cfg.Load();
  EXPECT_EQ(Cfg.Language, "Polski");
}

TEST_F(ProgCfgTest, RoundTripInKeyOrderKeepingForeignSections) {
  // MainForm is a section the settings do not own. Save has to merge into this file, since writing
  // it from scratch would lose LeftWidth.
  WriteCfg("[_FAULT_LOC]\r\nEXE_NAME=/opt/Ranvel\r\nWIN_TIME=12.5\r\n[MainForm]\r\nLeftWidth=200\r\n");
  Cfg.Load();
  EXPECT_EQ(Cfg.FaultLoc.ExeName, "/opt/Ranvel");
  EXPECT_EQ(Cfg.FaultLoc.WinTime, 12.5);
  Cfg.SetWorkDir(Home.Path + "/data");
  Cfg.Language = "English";
  Cfg.ScanTime = 2.5;
  Cfg.ShowEventCnt = 1234;
  Cfg.PlayFile = "/snd/a b.wav";
  Cfg.SystemFreq = 60;
  Cfg.ComtradeMode = true;
  Cfg.ShowDevType = false;
  Cfg.DelToTrash = false;
  // This mode and the password are moved off their defaults so that the checks after Save mean
  // something: neither key may be in the file, and a reloaded object has the defaults again.
  Cfg.ServiceMode = true;
  Cfg.ServicePassword = "secret";
  Cfg.Fonts.TreeFont.Name = "Courier New";
  Cfg.Fonts.TreeFont.Bold = true;
  Cfg.GraphCfg.AnalogLevel = 1.25;
  Cfg.GraphCfg.ZoomLimitOn = false;
  Cfg.GraphCfg.MaxZoom = 50;
  // The file added last goes to the front, so a.cfg becomes N0 and is what GetLastFile returns.
  Cfg.ReopenList.AddFile("/rec/b.cfg");
  Cfg.ReopenList.AddFile("/rec/a.cfg");
  Cfg.Save();

  TExtIniFile ini(CfgFile());
  // The comparison fixes the order of the keys as well as the set. SHOW)EVENTCNT, parenthesis
  // included, is the exact key in the file; a tidier spelling would leave stored counts unread.
  EXPECT_EQ(ini.ReadSection("PROG_CFG"),
            (std::vector<std::string>{"WORK_DIR", "LANGUAGE", "COMTRADE_MODE", "SHOW_DEV_TYPE", "SHOW_DEV_STR",
                                      "SHOW_DEV_PATH", "SYS_TRAY", "DEVICE_MONITOR", "LoadDevListFromIni",
                                      "SHOW_STATUSBAR", "SCAN_FLAG", "SCAN_TIME", "MEASURE_TIME", "SHOW)EVENTCNT",
                                      "SHOW_RECORD", "PLAY_SND", "PLAY_FILE", "ACK_RZK_FILE", "SYSTEM_FREQ",
                                      "SHOW_STATUSFRAME", "TASK_ON_FRAME", "QV_VIEWER", "DEL_TO_TRASH", "EDITBOX_FONT",
                                      "LABEL_FONT", "TREE_FONT", "LIST_FONT"}));
  EXPECT_EQ(ini.ReadSection("GRAPH"), (std::vector<std::string>{"SHOW_ANALOG", "ANALOG_LEVEL", "SHOW_DIGIT",
                                                                "CONNECT_BY_LINE", "SHOW_POINT", "EQU_FRAGMENT",
                                                                "EQU_LENGTH"}));
  EXPECT_EQ(ini.ReadSection("VIEWER_V2"), (std::vector<std::string>{"ZoomLimitOn", "MaxZoom"}));
  EXPECT_EQ(ini.ReadString("PROG_CFG", "WORK_DIR", ""), Home.Path + "/data/");
  EXPECT_EQ(ini.ReadString("PROG_CFG", "SHOW)EVENTCNT", ""), "1234");
  EXPECT_EQ(ini.ReadString("PROG_CFG", "SCAN_TIME", ""), "2.5");
  EXPECT_EQ(ini.ReadString("ReOpenList", "N0", ""), "/rec/a.cfg");
  EXPECT_EQ(ini.ReadString("_FAULT_LOC", "EXE_NAME", ""), "/opt/Ranvel");
  EXPECT_EQ(ini.ReadString("_FAULT_LOC", "WIN_TIME", ""), "12.5");
  // This key was not in the ini written at the start, so Save added it.
  EXPECT_EQ(ini.ReadString("_FAULT_LOC", "PARAMS_VISIBLE", ""), "1");
  EXPECT_EQ(ini.ReadString("MainForm", "LeftWidth", ""), "200");
  for (const char* never : {"ServiceMode", "ServicePassword", "ProducerMode", "BuildLanguage", "ReadOnly"})
    EXPECT_FALSE(ini.ValueExists("PROG_CFG", never)) << never;

  // A fresh object, so the values checked from here on come from the file or a default, not from
  // what Cfg still holds.
  TProgCfg back;
  back.Load();
  EXPECT_EQ(back.GetWorkDir(), Cfg.GetWorkDir());
  EXPECT_EQ(back.Language, "English");
  EXPECT_EQ(back.ScanTime, 2.5);
  EXPECT_EQ(back.ShowEventCnt, 1234);
  EXPECT_EQ(back.PlayFile, "/snd/a b.wav");
  EXPECT_TRUE(back.ComtradeMode);
  EXPECT_FALSE(back.ShowDevType);
  EXPECT_FALSE(back.DelToTrash);
  EXPECT_FALSE(back.ServiceMode);
  EXPECT_EQ(back.ServicePassword, "QUILT");
  EXPECT_EQ(back.Fonts, Cfg.Fonts);
  EXPECT_EQ(back.GraphCfg.AnalogLevel, 1.25);
  EXPECT_FALSE(back.GraphCfg.ZoomLimitOn);
  EXPECT_EQ(back.GraphCfg.MaxZoom, 50.0);
  EXPECT_EQ(back.ReopenList.GetLastFile(), "/rec/a.cfg");
  EXPECT_EQ(back.ReopenList.Count(), 2);
}

TEST_F(ProgCfgTest, WorkDirGetsASeparatorAndIsCreated) {
  WriteCfg("[PROG_CFG]\nWORK_DIR=" + Home.Path + "/deep/er\nSYSTEM_FREQ=60\n");
  Cfg.Load();
  EXPECT_EQ(Cfg.GetWorkDir(), Home.Path + "/deep/er/");
  EXPECT_TRUE(fs::is_directory(Home.Path + "/deep/er"));
  EXPECT_EQ(Cfg.GraphCfg.EquLength, 20.0);
  // With a frequency set, the length handed out is 1000 / SystemFreq, here 1000 / 60 = 16.67,
  // whether the field holds 20 or 5.
  EXPECT_NEAR(Cfg.GetGraphCfg().EquLength, 16.6666666667, 1e-9);
  Cfg.GraphCfg.EquLength = 5;
  EXPECT_NEAR(Cfg.GetGraphCfg().EquLength, 16.6666666667, 1e-9);
  Cfg.SystemFreq = 0;
  // With a frequency of 0 there is nothing to divide by, so the field's own 5 comes back. It is
  // assigned again so that the check does not depend on whether the earlier call changed it.
  Cfg.GraphCfg.EquLength = 5;
  EXPECT_EQ(Cfg.GetGraphCfg().EquLength, 5.0);
}

TEST_F(ProgCfgTest, SeedingCopyNeverReplacesAFile) {
  WriteFileSafely(Cfg.ProgramFolder + "CorvantaV3.ini", "[PROG_CFG]\nLANGUAGE=Seeded\n");
  // Asking for the file name is enough to trigger the copy, as the user's ini does not exist yet.
  EXPECT_EQ(Cfg.GetCfgFileName(), CfgFile());
  EXPECT_EQ(ReadWholeFile(CfgFile()), "[PROG_CFG]\nLANGUAGE=Seeded\n");
  // Once the user's ini exists the copy must leave it alone, or the next start would undo the
  // stored settings.
  WriteFileSafely(CfgFile(), "[PROG_CFG]\nLANGUAGE=Mine\n");
  Cfg.Load();
  EXPECT_EQ(Cfg.Language, "Mine");
  fs::remove(CfgFile());  // the user deleted it: seeded again
  Cfg.Load();
  EXPECT_EQ(Cfg.Language, "Seeded");
  fs::remove(CfgFile());
  fs::remove(Cfg.ProgramFolder + "CorvantaV3.ini");
  // Neither the user's ini nor the copy is left, so Load falls back to its own default language.
  Cfg.Load();
  EXPECT_EQ(Cfg.Language, "Polish");
}

TEST_F(ProgCfgTest, SaveWritesTheFileAlthoughAStepFailed) {
  // Writes a value and then throws, to show that what a failing hook wrote before its exception
  // still reaches the file.
  Cfg.OnSave = [](TExtIniFile& ini) {
    ini.WriteString("MainForm", "MemoHeight", "120");
    throw Exception("layout failed");
  };
  Cfg.Language = "English";
  Cfg.PlayFile = "two\nlines";  // cannot be written into an ini
  // The exception still reaches the caller, but the file is written first. LIST_FONT comes after
  // PLAY_FILE in the key order, so finding it below shows that one refused value does not end the
  // section.
  EXPECT_THROW(Cfg.Save(), Exception);
  TExtIniFile ini(CfgFile());
  EXPECT_EQ(ini.ReadString("MainForm", "MemoHeight", ""), "120");
  EXPECT_EQ(ini.ReadString("PROG_CFG", "LANGUAGE", ""), "English");
  EXPECT_TRUE(ini.ValueExists("GRAPH", "EQU_LENGTH"));
  EXPECT_TRUE(ini.ValueExists("PROG_CFG", "LIST_FONT"));
}

TEST_F(ProgCfgTest, UnreadableValuesGiveTheDefaults) {
  // Neither 1,5 with a decimal comma nor the word many is accepted as a number, so 10 and 500
  // stand. SHOW_RECORD=0 after them is still read.
  WriteCfg("[PROG_CFG]\nSCAN_TIME=1,5\nSHOW)EVENTCNT=many\nSHOW_RECORD=0\nDEVICE_MONITOR=7\n");
  // Set to false first, so that the true checked below can only come from Load.
  Cfg.DeviceMonitor = false;
  Cfg.Load();
  EXPECT_EQ(Cfg.ScanTime, 10.0);
  EXPECT_EQ(Cfg.ShowEventCnt, 500);
  EXPECT_FALSE(Cfg.ShowRecord);
  EXPECT_TRUE(Cfg.DeviceMonitor);
}

TEST(StartOptions, SwitchesOnlySwitchModesOn) {
  struct Case {
    std::vector<std::string> args;
    bool service, producer, build, readOnly;
    std::string password;
  };
  // Mode switches ignore case and surrounding spaces but take no value, so "-ServiceMode=1" does
  // nothing. The password switch is case-sensitive, takes its value after ":" or "=", and the
  // first one wins; without a value it sets an empty password. One leading dash is required, not
  // none or two.
  const Case cases[] = {
      {{"-servicemode"}, true, false, false, false, "QUILT"},
      {{"-ServiceMode=1"}, false, false, false, false, "QUILT"},
      {{" -ProducerMode ", "-BUILDLANGUAGE", "-readonly"}, false, true, true, true, "QUILT"},
      {{"-ServicePassword:abc"}, false, false, false, false, "abc"},
      {{"-ServicePassword=first", "rec.cfg", "-ServicePassword:second"}, false, false, false, false, "first"},
      {{"-servicepassword:abc"}, false, false, false, false, "QUILT"},
      {{"-ServicePassword"}, false, false, false, false, ""},
      {{"ServiceMode", "-", "--ServiceMode"}, false, false, false, false, "QUILT"},
  };
  for (const Case& c : cases) {
    TProgCfg cfg;
    ApplySwitches(c.args, cfg);
    EXPECT_EQ(cfg.ServiceMode, c.service) << c.args[0];
    EXPECT_EQ(cfg.ProducerMode, c.producer) << c.args[0];
    EXPECT_EQ(cfg.BuildLanguage, c.build) << c.args[0];
    EXPECT_EQ(cfg.ReadOnly, c.readOnly) << c.args[0];
    EXPECT_EQ(cfg.ServicePassword, c.password) << c.args[0];
  }
  TProgCfg on;
  on.ServiceMode = true;
  // A switch that is absent does not turn its mode off, so ServiceMode stays on.
  ApplySwitches({"-ProducerMode"}, on);
  EXPECT_TRUE(on.ServiceMode);
  // Drops empty arguments and those that start with a dash once spaces are trimmed, such as " -x";
  // a space inside a file name is kept.
  EXPECT_EQ(RecordingArguments({"-ReadOnly", "a.cfg", " -x", "", "b c.dat"}),
            (std::vector<std::string>{"a.cfg", "b c.dat"}));
}

// The password leaves the argument memory; given back after the other switches, it is
// the same password, the first on the command line still winning.
TEST(StartOptions, TheServicePasswordIsTakenOutOfTheArgumentMemory) {
  std::string memory[] = {"prog", "-ServicePassword:first", "rec.cfg", " -ServicePassword=second", "-ReadOnly",
                          "-servicepassword:kept"};
  std::vector<char*> argv;
  // Each pointer leads into the string's own null-terminated buffer, so what is wiped through argv
  // shows up in memory.
  for (std::string& a : memory) argv.push_back(a.data());
  const std::vector<std::string> taken = TakeSecretSwitches(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(taken, (std::vector<std::string>{"-ServicePassword:first", " -ServicePassword=second"}));
  // The whole argument is overwritten, name and value, while the string keeps its size because the
  // change goes through the raw pointer.
  for (int i : {1, 3}) EXPECT_EQ(memory[i], std::string(memory[i].size(), '\0')) << i;
  EXPECT_EQ(memory[5], "-servicepassword:kept");  // no password switch: the name is case-sensitive
  // Built after the wiping, so the two password entries are now empty strings. The taken switches
  // are appended in their original order, which keeps "first" ahead of "second".
  std::vector<std::string> args(argv.begin() + 1, argv.end());
  args.insert(args.end(), taken.begin(), taken.end());
  TProgCfg cfg;
  ApplySwitches(args, cfg);
  EXPECT_EQ(cfg.ServicePassword, "first");
  EXPECT_TRUE(cfg.ReadOnly);
  EXPECT_EQ(RecordingArguments(args), std::vector<std::string>{"rec.cfg"});
}

TEST(StartOptions, RegistryValuesByTypeThenSwitches) {
  TempConfigHome home;
  TRegistryStore store = Registry();
  struct Case {
    std::vector<std::pair<std::string, std::string>> values;  // name, "i:<n>" or "s:<text>"
    std::vector<std::string> args;
    bool service, producer, build;
    std::string password;
    size_t ignored;
  };
  const Case cases[] = {
      {{}, {}, false, false, false, "QUILT", 0},
      {{{"ServiceMode", "i:1"}, {"ProducerMode", "i:0"}, {"BuildLanguage", "i:-2"}}, {}, true, false, true, "QUILT", 0},
      {{{"ServicePassword", "s:fromreg"}}, {}, false, false, false, "fromreg", 0},
      {{{"ServicePassword", "s:fromreg"}}, {"-ServicePassword:cmd"}, false, false, false, "cmd", 0},
      // A text where an integer belongs is ignored; the later values are still read.
      {{{"ServiceMode", "s:1"}, {"ProducerMode", "i:1"}, {"ServicePassword", "i:5"}}, {}, false, true, false, "QUILT", 2},
      {{{"ServiceMode", "i:0"}}, {"-ServiceMode"}, true, false, false, "QUILT", 0},
  };
  for (const Case& c : cases) {
    // Clears the key so that no value of the previous case is read in this one.
    store.DeleteKey(TRegRoot::CurrentUser, kRegistryKey);
    for (const auto& [name, v] : c.values) {
      // The first letter picks the registry type and substr(2) cuts off the prefix: "i:-2" is
      // stored as the integer -2, which still switches the mode on.
      if (v[0] == 'i') store.WriteInteger(TRegRoot::CurrentUser, kRegistryKey, name, std::stoi(v.substr(2)));
      else store.WriteString(TRegRoot::CurrentUser, kRegistryKey, name, v.substr(2));
    }
    TProgCfg cfg;
    // The result lists the values that were ignored: a text ServiceMode and an integer
    // ServicePassword make two.
    EXPECT_EQ(ReadRegistryModes(store, cfg).size(), c.ignored);
    // Has to run after the registry is read, so that the command line wins: "cmd" replaces
    // "fromreg", and -ServiceMode turns on a mode stored as 0.
    ApplySwitches(c.args, cfg);
    EXPECT_EQ(cfg.ServiceMode, c.service);
    EXPECT_EQ(cfg.ProducerMode, c.producer);
    EXPECT_EQ(cfg.BuildLanguage, c.build);
    EXPECT_EQ(cfg.ServicePassword, c.password);
  }
}

}  // namespace
