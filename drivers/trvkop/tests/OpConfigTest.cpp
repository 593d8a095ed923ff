// The OP recorder's two configurations through the whole road: the user configuration
// read whole and written as differences that the device applies on "WRCFG", and the
// service configuration in its three key files.

#include "OpDriverFixture.h"

using namespace corvanta;
using namespace corvanta::sim;
using namespace corvanta::testing_op;

namespace {

std::unique_ptr<TSettGroup> DeviceCfg() {
  auto cfg = NewNode<TSettGroup>();
  TSettGroup* sys = cfg->AddGroup("SYS", "System");
  sys->AddStringSetting("STATION", "Stacja", "Łódź", "", 31);
  sys->AddIntSetting("FREQ", "Częstotliwość", 50, 50);
  return cfg;
}

std::string Changed(TSettGroup& cfg, const std::string& line) {
  auto tree = NewNode<TSettGroup>();
  tree->LoadFromStr(Xml(cfg));
  std::string msg;
  EXPECT_TRUE(tree->UpDateItemFromTxt(line, msg)) << msg;
  return Xml(*tree);
}

class OpConfig : public OpDriver {
protected:
  void SetUp() override {
    OpDriver::SetUp();
    Cfg = DeviceCfg();
    Dev.PutFile("A:\\CFG.XML", Xml(*Cfg));
    Dev.Service().SetConfiguration(Xml(*Cfg));
  }
  Reply Write(const std::string& xml) { return Exec(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", xml)); }

  std::unique_ptr<TSettGroup> Cfg;
};

}  // namespace

// One change: exactly its line in "A:\CFG_WR.TXT", "WRCFG" sent, and the device's end
// marker decides the result.
TEST_F(OpConfig, WrittenAsDifferences) {
  Open();
  struct Case {
    OpSimDevice::WriteCfgEnd End;
    int32_t Code;
  };
  const Case cases[] = {{OpSimDevice::WriteCfgEnd::Done, 0},
                        {OpSimDevice::WriteCfgEnd::Split, 0},
                        {OpSimDevice::WriteCfgEnd::Error, rc::CfgNotAccepted}};
  int writes = 0;
  for (const Case& c : cases) {
    Dev.SetWriteCfgEnd(c.End);
    Log();
    const Reply w = Write(Changed(*Cfg, "GROUP\\SYS\\FREQ=60"));
    EXPECT_EQ(w.Code, c.Code) << static_cast<int>(c.End) << " " << w.Err;
    EXPECT_EQ(Dev.WriteCfgCount(), ++writes);
    EXPECT_EQ(Dev.LastDifferences(), "\\SYS\\FREQ=60\r\n");
    const std::string log = Log();
    EXPECT_NE(log.find("Przesłanie konfiguracji.\\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\\\\SYS\\\\FREQ=60\\i\\n"), std::string::npos) << log;
    if (c.Code == 0) { EXPECT_NE(log.find("Ok.\\i\\n"), std::string::npos) << log; }
    if (c.Code != 0) {
      EXPECT_NE(log.find("Error : Konfiguracja nie zaakceptowana przez urządzenie.\\e\\n"), std::string::npos) << log;
    }
  }
}

TEST_F(OpConfig, EqualOrUnparsableSendsNothing) {
  Open();
  Log();
  const Reply same = Write(Xml(*Cfg));
  EXPECT_EQ(same.Code, 0) << same.Err;
  EXPECT_NE(Log().find("Konfiguracja w urządzeniu jest taka sama.\\i\\n"), std::string::npos);
  const Reply bad = Write("<GROUP NAME=\"GROUP\"><GROUP NAME=\"SYS\"></ITEM></GROUP>");
  EXPECT_EQ(bad.Code, rc::BadCfgFile);
  EXPECT_EQ(Dev.WriteCfgCount(), 0);
  EXPECT_FALSE(Dev.FileText("A:\\CFG_WR.TXT"));
  EXPECT_EQ(Exec("CFG_READ=XYZ").Code, rc::BadCfgName);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmCFG_WRITE, "XYZ", Xml(*Cfg))).Code, rc::BadCfgName);
}

// A configuration whose values the device cannot hold, sent by a caller whose tree says
// nothing of the limits (a ".set" file from elsewhere): the driver checks every value
// against the device's own limits and refuses the whole write, naming the setting and
// why, before anything reaches the device.
TEST_F(OpConfig, AValueTheDeviceCannotHoldRefusesTheWholeWrite) {
  auto limited = NewNode<TSettGroup>();
  TSettGroup* sys = limited->AddGroup("SYS", "System");
  sys->AddStringSetting("STATION", "Stacja", "POLE 1", "", 8)->FGetSTool()->FSetChars("A-Z0-9 ");
  sys->AddIntSettingMinMax("FREQ", "Częstotliwość", 50, 50, 45, 65);
  sys->AddFloatSettingMinMax("PRE", "Czas przed", 0.2, 0.2, 0.001, 32.767)->FGetFTool().FSetStep("0.001");
  Dev.PutFile("A:\\CFG.XML", Xml(*limited));
  Open();
  const struct {
    const char* Path;
    const char* Value;
    const char* Why;
  } cases[] = {
      {"SYS\\PRE", "0.0015", "krokiem 0.001"},
      {"SYS\\PRE", "100", "maximum"},
      {"SYS\\FREQ", "70", "maximum"},
      {"SYS\\STATION", "Pole_1", "znaków \"ole_\""},
      {"SYS\\STATION", "POLE 12345", "8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    auto sent = NewNode<TSettGroup>();
    ASSERT_TRUE(sent->LoadFromStr(Xml(*limited)));
    TSettItem* item = ItemAt(*sent, c.Path);
    ASSERT_NE(item, nullptr);
    for (const char* limit : {"MIN", "MAX", "STEP", "CHARS"}) item->AttribDelete(limit);
    item->FSetCurrValue(c.Value);
    // A value it can hold goes with it: the write is refused whole.
    ItemAt(*sent, c.Path == std::string("SYS\\FREQ") ? "SYS\\PRE" : "SYS\\FREQ")
        ->FSetCurrValue(c.Path == std::string("SYS\\FREQ") ? "0.5" : "60");
    const Reply w = Write(Xml(*sent));
    EXPECT_EQ(w.Code, rc::CfgNotAccepted) << w.Err;
    EXPECT_NE(w.Err.find(std::string("GROUP\\") + c.Path), std::string::npos) << w.Err;
    EXPECT_NE(w.Err.find(c.Why), std::string::npos) << w.Err;
  }
  EXPECT_EQ(Dev.WriteCfgCount(), 0);
  EXPECT_FALSE(Dev.FileText("A:\\CFG_WR.TXT"));

  // The service configuration is checked against the driver's own description.
  const Reply r = Exec("CFG_READ=SVCFG");
  ASSERT_EQ(r.Code, 0) << r.Err;
  std::vector<std::optional<std::string>> keyFiles;
  for (const char* file : {"A:\\ENV.KEY", "A:\\PROC.KEY", "A:\\DIGI.KEY"}) keyFiles.push_back(Dev.FileText(file));
  for (const char* line : {"GROUP\\DIGI\\DIGITS\\CNT_CD3=16", "GROUP\\PROC\\CH2\\DESCR=Faza \u4E2D"}) {
    SCOPED_TRACE(line);
    auto sent = NewNode<TSettGroup>();
    ASSERT_TRUE(sent->LoadFromStr(r.Out));
    const std::string text(line);
    const size_t eq = text.find('=');
    TSettItem* item = sent->GetSetting(text.substr(0, eq));
    ASSERT_NE(item, nullptr);
    for (const char* limit : {"MIN", "MAX", "CHARS"}) item->AttribDelete(limit);
    item->FSetCurrValue(text.substr(eq + 1));
    const Reply w = Exec(TCmdBldr::CommandText(cmCFG_WRITE, "SVCFG", Xml(*sent)));
    EXPECT_EQ(w.Code, rc::CfgNotAccepted) << w.Err;
    EXPECT_NE(w.Err.find(text.substr(0, eq)), std::string::npos) << w.Err;
  }
  size_t n = 0;
  for (const char* file : {"A:\\ENV.KEY", "A:\\PROC.KEY", "A:\\DIGI.KEY"}) EXPECT_EQ(Dev.FileText(file), keyFiles[n++]) << file;
}

// A device that never answers in "M:ST": 121 when the time is up (30 pauses).
TEST_F(OpConfig, SilentDeviceTimesOut) {
  Open();
  Dev.SetWriteCfgEnd(OpSimDevice::WriteCfgEnd::Silent);
  const auto t0 = std::chrono::steady_clock::now();
  const Reply w = Write(Changed(*Cfg, "GROUP\\SYS\\FREQ=55"));
  EXPECT_EQ(w.Code, rc::CfgNotWritten);
  EXPECT_EQ(w.Err, "Błąd zapisu konfiguracji w urządzeniu");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30 * 20));
}

// No "A:\CFG.XML": the device is asked to rebuild it and the file is read again while
// the device is still writing it (-28).
TEST_F(OpConfig, MissingFileRebuiltAndReadAgain) {
  Dev.Files().Remove("A:\\CFG.XML");
  Dev.SetRebuildReads(2);
  Open();
  Dev.ClearShellLines();
  Log();
  const Reply w = Write(Changed(*Cfg, "GROUP\\SYS\\FREQ=60"));
  EXPECT_EQ(w.Code, 0) << w.Err;
  const auto lines = Dev.ShellLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "BILD_CF_XML");
  EXPECT_EQ(lines[1], "WRCFG");
  const std::string log = Log();
  EXPECT_NE(log.find("Wysłanie polecenia do odbudowy pliku \"Cfg.Xml\"  ***"), std::string::npos) << log;
}

TEST_F(OpConfig, UserConfigurationRead) {
  Open();
  const Reply r = Exec("CFG_READ=CFG");
  ASSERT_EQ(r.Code, 0) << r.Err;
  auto tree = NewNode<TSettGroup>();
  ASSERT_TRUE(tree->LoadFromStr(r.Out));
  EXPECT_EQ(tree->XName(), "GROUP");
  ASSERT_NE(ItemAt(*tree, "SYS\\STATION"), nullptr);
  EXPECT_EQ(ItemAt(*tree, "SYS\\STATION")->FGetCurrValue(), "Łódź");
  Dev.Files().Remove("A:\\CFG.XML");
  Log();
  EXPECT_EQ(Exec("CFG_READ=CFG").Code, rc::FileNotFound);  // not rebuilt on reading
  EXPECT_NE(Log().find("Error : "), std::string::npos);
}

// The service configuration: the description's values where a key file is missing, the
// key files' lines over them, and the three files written back as they read.
TEST_F(OpConfig, ServiceConfigurationInKeyFiles) {
  Open();
  Log();
  const Reply r = Exec("CFG_READ=SVCFG");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(Log().find("Brak pliku: A:\\\\DIGI.KEY\\e\\n"), std::string::npos);
  auto tree = NewNode<TSettGroup>();
  ASSERT_TRUE(tree->LoadFromStr(r.Out));
  struct Case {
    const char* Path;
    const char* Value;
  };
  for (const Case& c : {Case{"ENV\\SOFT\\FAULT", "0"}, Case{"ENV\\SOFT\\TRENDS", "1"}, Case{"ENV\\SOFT\\DEVICE", "TrvkOP"},
                        Case{"PROC\\CH1\\RANGE", "250"}, Case{"PROC\\CH17\\ON", "0"}, Case{"DIGI\\DIGITS\\CNT_CD10", "0"}}) {
    const TSettItem* item = ItemAt(*tree, c.Path);
    ASSERT_NE(item, nullptr) << c.Path;
    EXPECT_EQ(item->FGetCurrValue(), c.Value) << c.Path;
  }

  const std::string edited = Changed(*tree, "GROUP\\DIGI\\DIGITS\\CNT_CD3=12");
  const Reply w = Exec(TCmdBldr::CommandText(cmCFG_WRITE, "SVCFG", edited));
  ASSERT_EQ(w.Code, 0) << w.Err;
  for (const char* file : {"A:\\ENV.KEY", "A:\\PROC.KEY", "A:\\DIGI.KEY"}) EXPECT_TRUE(Dev.FileText(file)) << file;
  EXPECT_NE(Dev.FileText("A:\\DIGI.KEY")->find("\\DIGITS\\CNT_CD3=12\r\n"), std::string::npos);
  const Reply again = Exec("CFG_READ=SVCFG");
  ASSERT_EQ(again.Code, 0) << again.Err;
  auto back = NewNode<TSettGroup>();
  ASSERT_TRUE(back->LoadFromStr(again.Out));
  EXPECT_EQ(Xml(*back), edited);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmCFG_WRITE, "SVCFG", "<GROUP")).Code, rc::BadCfgFile);
}

// The words a Boolean setting of this library takes; another word is refused, logged and
// stored as "0".
TEST_F(OpConfig, BooleanWordsOfTheKeyFiles) {
  Open();
  struct Case {
    const char* Word;
    const char* Stored;
    bool Refused;
  };
  const Case cases[] = {{"tak", "1", false}, {"YES", "1", false}, {"-1", "1", false}, {"True", "1", false},
                        {"nie", "0", false}, {"No", "0", false},  {"on", "0", true},   {"prawda", "0", true},
                        {"", "0", true}};
  for (const Case& c : cases) {
    Dev.PutFile("A:\\ENV.KEY", std::string("\\SOFT\\TRENDS=") + c.Word + "\r\n");
    Log();
    const Reply r = Exec("CFG_READ=SVCFG");
    ASSERT_EQ(r.Code, 0) << r.Err;
    auto tree = NewNode<TSettGroup>();
    ASSERT_TRUE(tree->LoadFromStr(r.Out));
    EXPECT_EQ(ItemAt(*tree, "ENV\\SOFT\\TRENDS")->FGetCurrValue(), c.Stored) << c.Word;
    EXPECT_EQ(Log().find("Nieprawidłowa wartość dla nastawy") != std::string::npos, c.Refused) << c.Word;
  }
}

// The service configuration's descriptions follow the language the host names, at the
// next reading and without a restart, and come back in Polish.
TEST_F(OpConfig, ServiceConfigurationFollowsTheLanguage) {
  std::filesystem::create_directories(Drivers / "LANG");
  std::filesystem::copy_file(OP_LANG_EN, Drivers / "LANG/TrvkDevOp_EN.lng");
  Open();
  struct Case {
    const char *Language, *Env, *Digi, *Fault, *Input3, *Range;
  } cases[] = {{"English", "Environment", "Digital module", "Activate the disturbance recorder?", "Analogue input no. 3",
                "Measuring range"},
               {"Polski", "Environment", "Moduł cyfrowy", "Czy aktywować rejestrator zakłóceń?", "Wejście analogowe nr 3",
                "Zakres pomiarowy"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Language);
    DevDllList().SetLanguage(k.Language, false);
    const Reply r = Exec("CFG_READ=SVCFG");
    ASSERT_EQ(r.Code, 0) << r.Err;
    auto tree = NewNode<TSettGroup>();
    ASSERT_TRUE(tree->LoadFromStr(r.Out));
    EXPECT_EQ(tree->FindGroup("ENV")->Descr, k.Env);
    EXPECT_EQ(tree->FindGroup("DIGI")->Descr, k.Digi);
    EXPECT_EQ(ItemAt(*tree, "ENV\\SOFT\\FAULT")->Descr, k.Fault);
    EXPECT_EQ(tree->FindGroup("PROC")->FindGroup("CH3")->Descr, k.Input3);
    EXPECT_EQ(ItemAt(*tree, "PROC\\CH3\\RANGE")->Descr, k.Range);
    if (std::string(k.Language) == "English") {
      for (const char* polish : {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż", "Czy ", "Karty", "Jednostka", "Obsadzony"})
        EXPECT_EQ(r.Out.find(polish), std::string::npos) << polish << " in " << r.Out;
    }
  }
}
