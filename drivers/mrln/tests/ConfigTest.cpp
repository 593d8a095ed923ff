// The main configuration (CFG.XML, written back as differences) and the service
// configuration (three key files) against the simulated recorder.

#include <gtest/gtest.h>

#include <sstream>

#include "Cp1250.h"
#include "MrlnHostCalls.h"
#include "MrlnLinkFixture.h"
#include "RecorderServiceCfg.h"
#include "ReplyDocument.h"
#include "ToolUnit.h"

using namespace corvanta;
using namespace corvanta::testing_mrln;

namespace {

// A small main configuration as the device keeps it.
std::unique_ptr<TSettGroup> DeviceCfg() {
  auto tree = NewNode<TSettGroup>();
  TSettGroup* sys = tree->AddGroup("SYS", "System");
  // The value has letters that differ between UTF-8 and CP1250, so tests that use it also check
  // the conversion on the way to the device and back.
  sys->AddStringSetting("STATION", "Stacja", "Łódź", "", 31);
  sys->AddIntSetting("FREQ", "Częstotliwość", 50, 50);
  TSettGroup* rec = tree->AddGroup("REC", "Rejestrator");
  rec->AddFloatSetting("PRE", "Czas przed", 0.5, 0.5);
  rec->AddBoolSetting("ON", "Załączony", true, true);
  return tree;
}

// A wrong path gives "<missing>", so the comparison in the test fails with a readable value
// instead of using a null pointer.
std::string Text(const TSettGroup& tree, const std::string& path) {
  TSettItem* item = tree.GetSetting(path);
  return item ? item->FGetCurrValue() : "<missing>";
}

}  // namespace

// A plain TEST without the fixture, so it makes its own registry and dictionary and runs the Init
// calls that fill them before the tree is built.
TEST(MrlnServiceCfg, Description) {
  TScopedRegNodeList reg;
  TScopedDictionary dict;
  InitXObject();
  InitSettingsTools();
  InitThreadUnitTexts();
  auto tree = NewNode<TSettGroup>();
  BildMrlnServiceCfg(*tree);
  ASSERT_EQ(tree->ChildCount(), 3u);
  EXPECT_EQ(tree->FGetSettGroup(0)->XName(), "ENV");
  EXPECT_EQ(tree->FGetSettGroup(1)->XName(), "DIGI");
  EXPECT_EQ(tree->FGetSettGroup(2)->XName(), "PROC");
  struct Case {
    const char* Path;
    const char* Current;
    bool HasDefault;
  } cases[] = {
      {"GROUP\\ENV\\DSC\\TYPE", "", false},        {"GROUP\\ENV\\SOFT\\DEVICE", "Mrln", true},
      {"GROUP\\ENV\\SOFT\\FAULT", "1", true},      {"GROUP\\ENV\\SOFT\\DSP_LEDS", "0", true},
      {"GROUP\\DIGI\\DIGITS\\CNT_CD10", "0", false}, {"GROUP\\PROC\\CH16\\ON", "1", true},
      {"GROUP\\PROC\\CH17\\ON", "0", true},        {"GROUP\\PROC\\CH18\\ON", "0", true},
      {"GROUP\\PROC\\CH1\\RANGE", "100", false},   {"GROUP\\PROC\\CH1\\UNIT", "V", false},
      {"GROUP\\PROC\\CH1\\OFFSET", "0", true},     {"GROUP\\PROC\\CH1\\CALIBR", "1", true},
  };
  // Current value and default are checked apart, because a setting can have the one without the
  // other: RANGE starts at "100" and UNIT at "V", yet neither has a default. CH16 to CH18 cover
  // the edge where channels stop being on by default.
  for (const Case& c : cases) {
    TSettItem* item = tree->GetSetting(c.Path);
    ASSERT_NE(item, nullptr) << c.Path;
    EXPECT_EQ(item->Tool().GetDeviceValue(), c.Current) << c.Path;
    EXPECT_EQ(item->DefValueSet(), c.HasDefault) << c.Path;
  }
  EXPECT_EQ(tree->GetSetting("GROUP\\ENV\\DSC\\TYPE")->FGetSTool()->FGetMaxStrLen(), 11);
  EXPECT_EQ(tree->GetSetting("GROUP\\ENV\\DSC\\WR_TIME")->FGetSTool()->FGetMaxStrLen(), 24);
  EXPECT_EQ(tree->GetSetting("GROUP\\PROC\\CH2\\DESCR")->FGetSTool()->FGetMaxStrLen(), 31);
  EXPECT_EQ(tree->GetSetting("GROUP\\DIGI\\DIGITS\\CNT_CD3")->FGetSelTool().FGetSelectDescr(),
            "EMPTY|IN8|IN12|IN14|OUT4|OUT8");
  // The channel number is padded to two places, hence the two blanks before the 3.
  EXPECT_EQ(tree->FGetSettGroup(2)->FindGroup("CH3")->FGetDescr(), "Wejście analogowe nr  3");
  EXPECT_EQ(tree->FGetSettGroup(2)->ChildCount(), 19u);  // DSC and 18 channels
}

// Plays the device's side of both configuration commands through shell handlers. Rebuilds and
// Applied count how often each handler ran, which shows whether a command reached the device at
// all.
class MrlnConfigDevice : public MrlnLinkTest {
protected:
  // The base SetUp comes first, since the handlers are registered on the simulated device it
  // prepares.
  void SetUp() override {
    MrlnLinkTest::SetUp();
    Dev.OnShell("BILD_CF_XML", [this](sim::SimDevice& d, std::string_view) {
      ++Rebuilds;
      // DeviceXml is read when the command arrives, not when the handler is registered, so a test
      // may change it afterwards and the rebuild gives the new text.
      d.PutFile("A:\\CFG.XML", DeviceXml);
      return sim::SimDevice::ShellAnswer{sim::stOk, "OK"};
    });
    // The device applies the differences to its configuration.
    Dev.OnShell("WRCFG", [this](sim::SimDevice& d, std::string_view) {
      ++Applied;
      // Starts from the configuration the device holds now, so successive writes add up as they
      // would on a recorder.
      auto tree = NewNode<TSettGroup>();
      tree->LoadFromStr(*d.FileText("A:\\CFG.XML"));
      std::istringstream in(Cp1250ToUtf8(*d.FileText("A:\\CFG_WR.TXT")));
      std::string line, msg;
      while (StreamReadLn(in, line)) tree->UpDateItemFromTxt("GROUP" + line, msg);
      d.PutFile("A:\\CFG.XML", Xml(*tree));
      return sim::SimDevice::ShellAnswer{sim::stOk, "OK"};
    });
    DeviceXml = Xml(*DeviceCfg());
  }
  // Runs one command on a fresh TRecorderConfig, so no state of that object passes from one call
  // to the next; what lasts is the simulated device's files. Any name but "CFG_READ" is taken as a
  // write.
  int32_t Run(const std::string& name, std::initializer_list<std::string> params, std::string* out = nullptr) {
    TCmdParser c = Command(name, params);
    TRecorderConfig cfg(*Link, BildMrlnServiceCfg);
    cfg.RebuildPauseMs = 5;
    const int32_t r = name == "CFG_READ" ? cfg.ReadCfg(c) : cfg.WriteCfg(c);
    // Copied on failure too, which lets a test check that a failed read leaves no output.
    if (out) *out = c.OutStr;
    Err = c.ErrStr;
    return r;
  }
  std::string DeviceXml, Err;
  int Rebuilds = 0, Applied = 0;
};

// Missing key files are no failure: the read returns 0 with the values of the built-in
// description, and each missing file leaves one line in the log.
TEST_F(MrlnConfigDevice, ServiceConfigurationWithoutKeyFiles) {
  std::string out;
  ASSERT_EQ(Run("CFG_READ", {"SVCFG"}, &out), 0);
  auto tree = LoadReply<TSettGroup>(out);
  EXPECT_EQ(Text(*tree, "GROUP\\ENV\\SOFT\\DEVICE"), "Mrln");
  size_t missing = 0;
  // Moving on by one character after each match is enough to count every match once. The log
  // doubles backslashes, but "A:\" still occurs once in "A:\\ENV.KEY".
  for (size_t at = 0; (at = Log.find("A:\\", at)) != std::string::npos; ++at) ++missing;
  EXPECT_EQ(missing, 3u) << Log;
  for (const char* f : {"A:\\\\ENV.KEY\\e\\n", "A:\\\\PROC.KEY\\e\\n", "A:\\\\DIGI.KEY\\e\\n"})
    EXPECT_NE(Log.find(f), std::string::npos) << f;
}

// DIGI.KEY is left out on purpose of the set-up, so the read also has to cope with two files
// present and one missing.
TEST_F(MrlnConfigDevice, KeyFileLinesSetTheItems) {
  // One line of each kind: plain, indented, commented out by a leading quote, empty, and one
  // naming an item the description lacks. The read still returns 0.
  Dev.PutFile("A:\\ENV.KEY", "\\SOFT\\FAULT=0\r\n  \\SOFT\\TRENDS=0\r\n\"\\SOFT\\STATE=0\r\n\r\n\\SOFT\\NOPE=1\r\n");
  // Key files are kept in CP1250, so the text is converted before it is stored; the tree read back
  // is in UTF-8.
  Dev.PutFile("A:\\PROC.KEY", Utf8ToCp1250("\\CH2\\DESCR=Napięcie L1\r\n\\CH2\\RANGE=250.5\r\n"));
  std::string out;
  ASSERT_EQ(Run("CFG_READ", {"SVCFG"}, &out), 0);
  auto tree = LoadReply<TSettGroup>(out);
  struct Case {
    const char* Path;
    const char* Value;
  } cases[] = {
      {"GROUP\\ENV\\SOFT\\FAULT", "0"},       // a plain line
      {"GROUP\\ENV\\SOFT\\TRENDS", "0"},      // leading blanks trimmed
      {"GROUP\\ENV\\SOFT\\STATE", "1"},       // a comment line is skipped
      {"GROUP\\PROC\\CH2\\DESCR", "Napięcie L1"},
      {"GROUP\\PROC\\CH2\\RANGE", "250.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(*tree, c.Path), c.Value) << c.Path;
  EXPECT_NE(Log.find("NOPE"), std::string::npos);  // an unknown item is reported
}

// Takes the tree from a read, changes one item in PROC and two in ENV, and writes it. The raw
// files are checked first and only then read back, so an error made alike in writing and reading
// can't cancel itself out.
TEST_F(MrlnConfigDevice, ServiceConfigurationWrittenAsKeyFilesAndReadBack) {
  std::string out;
  ASSERT_EQ(Run("CFG_READ", {"SVCFG"}, &out), 0);
  auto tree = LoadReply<TSettGroup>(out);
  std::string msg;
  ASSERT_TRUE(tree->UpDateItemFromTxt("GROUP\\PROC\\CH3\\RANGE=400", msg)) << msg;
  ASSERT_TRUE(tree->UpDateItemFromTxt("GROUP\\ENV\\SOFT\\CONSOLA=1", msg)) << msg;
  ASSERT_TRUE(tree->UpDateItemFromTxt("GROUP\\ENV\\DSC\\BY=Józef", msg)) << msg;
  ASSERT_EQ(Run("CFG_WRITE", {"SVCFG", Xml(*tree)}), 0) << Err;
  for (const char* f : {"A:\\ENV.KEY", "A:\\PROC.KEY", "A:\\DIGI.KEY"}) {
    const std::string text = *Dev.FileText(f);
    ASSERT_FALSE(text.empty()) << f;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      EXPECT_EQ(line.substr(0, 1), "\\") << f << ": " << line;  // never the root's or the group's name
      // getline cuts at the line feed, so a carriage return left at the end proves the CR LF
      // ending.
      EXPECT_EQ(line.back(), '\r');
    }
  }
  const std::string env = *Dev.FileText("A:\\ENV.KEY");
  // The four lines are 12, 11, 10 and 15 bytes long, 48 together. The last fits because "ó" is one
  // byte in CP1250; in UTF-8 it would take two.
  EXPECT_EQ(env.substr(0, 48), "\\DSC\\TYPE=\r\n\\DSC\\VER=\r\n\\DSC\\SN=\r\n\\DSC\\BY=J\xF3zef\r\n");
  // The line break in front of the searched text makes sure that a whole line matches and not the
  // tail of a longer path.
  EXPECT_NE(env.find("\r\n\\SOFT\\CONSOLA=1\r\n"), std::string::npos);
  EXPECT_NE(Dev.FileText("A:\\PROC.KEY")->find("\r\n\\CH3\\RANGE=400\r\n"), std::string::npos);
  EXPECT_NE(Dev.FileText("A:\\DIGI.KEY")->find("\r\n\\DIGITS\\CNT_CD10=0\r\n"), std::string::npos);

  ASSERT_EQ(Run("CFG_READ", {"SVCFG"}, &out), 0);
  auto again = LoadReply<TSettGroup>(out);
  EXPECT_EQ(Text(*again, "GROUP\\PROC\\CH3\\RANGE"), "400");
  EXPECT_EQ(Text(*again, "GROUP\\ENV\\SOFT\\CONSOLA"), "1");
  EXPECT_EQ(Text(*again, "GROUP\\ENV\\DSC\\BY"), "Józef");

  EXPECT_EQ(Run("CFG_WRITE", {"SVCFG", "not a tree"}), rc::BadCfgFile);
  auto partial = NewNode<TSettGroup>();
  partial->AddGroup("ENV")->AddBoolSetting("X", "", true, true);
  EXPECT_EQ(Run("CFG_WRITE", {"SVCFG", Xml(*partial)}), rc::BadCfgFile);  // PROC and DIGI missing
  // A missing group is the first failure; the groups present are still written.
  std::unique_ptr<TLhXMLNode> envGroup(tree->FindGroup("ENV"));
  // The group has to leave the tree here, because envGroup deletes it at the end of the test.
  envGroup->ExtractSelf();
  ASSERT_TRUE(tree->UpDateItemFromTxt("GROUP\\PROC\\CH3\\RANGE=600", msg)) << msg;
  EXPECT_EQ(Run("CFG_WRITE", {"SVCFG", Xml(*tree)}), rc::BadCfgFile);
  // So a write with a missing group is not all or nothing: it returns BadCfgFile and yet PROC.KEY
  // has the new range. A value the device cannot hold is treated differently and stops the write
  // before any file changes.
  EXPECT_NE(Dev.FileText("A:\\PROC.KEY")->find("\r\n\\CH3\\RANGE=600\r\n"), std::string::npos);
}

TEST_F(MrlnConfigDevice, MainConfigurationReadRebuiltAndNamesChecked) {
  std::string out;
  EXPECT_EQ(Run("CFG_READ", {"CFG"}, &out), rc::FileNotFound);  // reading never rebuilds
  EXPECT_EQ(Rebuilds, 0);
  Dev.PutFile("A:\\CFG.XML", DeviceXml);
  ASSERT_EQ(Run("CFG_READ", {"CFG"}, &out), 0);
  EXPECT_EQ(Text(*LoadReply<TSettGroup>(out), "GROUP\\SYS\\STATION"), "Łódź");
  // Text that is no XML and an empty file give the same code; both differ from the missing file
  // above, which gives FileNotFound.
  for (const char* broken : {"no XML here", ""}) {
    Dev.PutFile("A:\\CFG.XML", std::string_view(broken));
    EXPECT_EQ(Run("CFG_READ", {"CFG"}, &out), rc::BadCfgFile) << broken;
    EXPECT_TRUE(out.empty());
  }
  // Names are compared with their case, and an unknown one is refused even when the tree sent with
  // it is good.
  EXPECT_EQ(Run("CFG_READ", {"cfg"}), rc::BadCfgName);
  EXPECT_EQ(Run("CFG_WRITE", {"cfg", DeviceXml}), rc::BadCfgName);
  EXPECT_EQ(Run("CFG_READ", {"OTHER"}), rc::BadCfgName);
}

// The steps build on each other: each write is compared with what the device holds after the one
// before, not with the configuration the test began with.
TEST_F(MrlnConfigDevice, MainConfigurationWrittenAsDifferences) {
  Dev.PutFile("A:\\CFG.XML", DeviceXml);
  // Equal: nothing sent.
  EXPECT_EQ(Run("CFG_WRITE", {"CFG", DeviceXml}), 0);
  // FileText gives no value for a file that does not exist, so this shows that no difference file
  // was sent, not even an empty one.
  EXPECT_FALSE(Dev.FileText("A:\\CFG_WR.TXT"));
  EXPECT_EQ(Applied, 0);
  EXPECT_NE(Log.find("Porównanie: \\n"), std::string::npos);
  EXPECT_NE(Log.find("Konfiguracja w urządzeniu jest taka sama.\\i\\n"), std::string::npos);

  // One edit: its line goes to the device, which applies it; read again, it is there.
  auto edited = DeviceCfg();
  std::string msg;
  ASSERT_TRUE(edited->UpDateItemFromTxt("GROUP\\SYS\\STATION=Kraków", msg));
  Log.clear();
  ASSERT_EQ(Run("CFG_WRITE", {"CFG", Xml(*edited)}), 0) << Err;
  EXPECT_EQ(*Dev.FileText("A:\\CFG_WR.TXT"), "\\SYS\\STATION=Krak\xF3w\r\n");
  // The same text as a command brings it: its byte-order mark lost to the code page.
  ASSERT_TRUE(edited->UpDateItemFromTxt("GROUP\\SYS\\STATION=Łódź", msg));
  // Cuts the three bytes of the UTF-8 byte-order mark off the front of the text and puts "?" in
  // their place.
  ASSERT_EQ(Run("CFG_WRITE", {"CFG", "?" + Xml(*edited).substr(3)}), 0) << Err;
  // The literal is split because "d" is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(*Dev.FileText("A:\\CFG_WR.TXT"), "\\SYS\\STATION=\xA3\xF3" "d\x9F\r\n");
  ASSERT_TRUE(edited->UpDateItemFromTxt("GROUP\\SYS\\STATION=Kraków", msg));
  ASSERT_EQ(Run("CFG_WRITE", {"CFG", Xml(*edited)}), 0) << Err;
  // Three writes had a difference: Kraków, Łódź and Kraków again. The equal one at the start adds
  // to neither counter.
  EXPECT_EQ(Applied, 3);
  EXPECT_EQ(WaitCalls, 3);
  EXPECT_NE(Log.find("\\\\SYS\\\\STATION=Kraków\\i\\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find("Ok.\\i\\n"), std::string::npos);
  std::string out;
  ASSERT_EQ(Run("CFG_READ", {"CFG"}, &out), 0);
  EXPECT_EQ(Text(*LoadReply<TSettGroup>(out), "GROUP\\SYS\\STATION"), "Kraków");

  // The device reports an error while applying.
  WaitResult = rc::CfgNotAccepted;
  ASSERT_TRUE(edited->UpDateItemFromTxt("GROUP\\SYS\\FREQ=60", msg));
  EXPECT_EQ(Run("CFG_WRITE", {"CFG", Xml(*edited)}), rc::CfgNotAccepted);
  EXPECT_FALSE(Err.empty());
  EXPECT_NE(Log.find(ThreadText("KEY_ERROR") + ": " + Err + "\\e\\n"), std::string::npos);

  // The device's shell refuses the command.
  WaitResult = 0;
  Dev.OnShell("WRCFG", [](sim::SimDevice&, std::string_view) { return sim::SimDevice::ShellAnswer{-5, ""}; });
  // 55 differs from the original 50 and from the 60 just tried, so there is something to send
  // whichever of them the device holds. An equal tree would return 0 without the shell command
  // ever being used.
  ASSERT_TRUE(edited->UpDateItemFromTxt("GROUP\\SYS\\FREQ=55", msg));
  EXPECT_NE(Run("CFG_WRITE", {"CFG", Xml(*edited)}), 0);
}

// A recorder that takes a configuration only from the administrator refuses it with its
// own word: the driver gives the code every driver gives for it, and says it without an
// error line (the sender asks for the login); at the level, the same write goes.
TEST_F(MrlnConfigDevice, AConfigurationRefusedForTheLevelIsNoPermission) {
  Dev.PutFile("A:\\CFG.XML", DeviceXml);
  Dev.NeedsLevel("WRCFG", 2);
  auto edited = DeviceCfg();
  std::string msg;
  ASSERT_TRUE(edited->UpDateItemFromTxt("GROUP\\SYS\\STATION=Kraków", msg));
  Log.clear();
  EXPECT_EQ(Run("CFG_WRITE", {"CFG", Xml(*edited)}), rc::NoPermission);
  EXPECT_EQ(Err, "Brak uprawnień");
  // The level is checked before the handler runs, so the refused write has changed nothing on the
  // device.
  EXPECT_EQ(Applied, 0);
  EXPECT_NE(Log.find("Brak uprawnień\\i\\n"), std::string::npos) << Log;
  // No line of the log may end with the error mark "\e"; the refusal carries the mark "\i".
  EXPECT_EQ(Log.find("\\e\\n"), std::string::npos) << Log;
  Dev.SetLevel(2);
  EXPECT_EQ(Run("CFG_WRITE", {"CFG", Xml(*edited)}), 0) << Err;
  EXPECT_EQ(Applied, 1);
}

// Values the recorder cannot hold, from a caller whose tree says nothing of its limits:
// the whole write is refused before anything reaches the device, naming the setting and
// why; the limits are the device's own (its CFG.XML, the driver's service description).
TEST_F(MrlnConfigDevice, AValueTheDeviceCannotHoldRefusesTheWholeWrite) {
  // The reasons looked for in Err below are texts, so they have to be registered before the first
  // refusal.
  InitSettingsTexts();
  auto limited = DeviceCfg();
  limited->FindGroup("REC")->FindItem("PRE")->FGetFTool().FSetStep("0.001");
  limited->FindGroup("REC")->FindItem("PRE")->AttribSet("MAX", "32.767");
  limited->FindGroup("SYS")->FindItem("STATION")->FGetSTool()->FSetChars("A-Z0-9 ");
  // "Łódź" would break the character set just given to the item, so the device's own value is
  // first changed to one that fits.
  limited->FindGroup("SYS")->FindItem("STATION")->FSetCurrValue("LODZ");
  DeviceXml = Xml(*limited);
  Dev.PutFile("A:\\CFG.XML", DeviceXml);
  // Each value breaks one rule: 0.0015 lies between two steps of 0.001, 100 is a whole number of
  // steps but above 32.767, "Łódź" has letters outside "A-Z0-9 ", and U+4E2D has no place in
  // CP1250.
  const struct {
    const char* Name;  // the configuration
    const char* Path;
    const char* Value;
    const char* Why;
  } cases[] = {
      {"CFG", "GROUP\\REC\\PRE", "0.0015", "krokiem 0.001"},
      {"CFG", "GROUP\\REC\\PRE", "100", "maximum"},
      {"CFG", "GROUP\\SYS\\STATION", "Łódź", "znaków \"Łódź\""},
      {"SVCFG", "GROUP\\PROC\\CH2\\DESCR", "Faza \u4E2D", "CP1250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    std::string out;
    ASSERT_EQ(Run("CFG_READ", {c.Name}, &out), 0) << Err;
    auto sent = LoadReply<TSettGroup>(out);
    TSettItem* item = sent->GetSetting(c.Path);
    ASSERT_NE(item, nullptr);
    // With the limits taken out of the sent tree, the refusal can come only from limits found
    // elsewhere.
    for (const char* limit : {"MIN", "MAX", "STEP", "CHARS"}) item->AttribDelete(limit);
    item->FSetCurrValue(c.Value);
    EXPECT_EQ(Run("CFG_WRITE", {c.Name, Xml(*sent)}), rc::CfgNotAccepted);
    EXPECT_NE(Err.find(c.Path), std::string::npos) << Err;
    EXPECT_NE(Err.find(c.Why), std::string::npos) << Err;
  }
  // Checked once after all the cases, so one file written by any of them is enough to fail here.
  EXPECT_FALSE(Dev.FileText("A:\\CFG_WR.TXT"));
  EXPECT_EQ(Applied, 0);
  for (const char* f : {"A:\\ENV.KEY", "A:\\PROC.KEY", "A:\\DIGI.KEY"}) EXPECT_FALSE(Dev.FileText(f)) << f;
}

// The two messages tell which side is broken: one names the configuration sent, the other the
// device's CFG.XML. In each step just one of the two is bad.
TEST_F(MrlnConfigDevice, MainConfigurationThatDoesNotLoadIsAnError) {
  Dev.PutFile("A:\\CFG.XML", DeviceXml);
  EXPECT_EQ(Run("CFG_WRITE", {"CFG", "no configuration"}), rc::BadCfgFile);
  EXPECT_NE(Log.find("Błąd struktury konfiguracji.\\e\\n"), std::string::npos);
  Dev.PutFile("A:\\CFG.XML", "no configuration either");
  EXPECT_EQ(Run("CFG_WRITE", {"CFG", DeviceXml}), rc::BadCfgFile);
  // Cleared so that the message searched for below must come from the empty file and not from the
  // broken one before it.
  Log.clear();
  Dev.PutFile("A:\\CFG.XML", std::string_view());  // an empty file would hide every difference
  EXPECT_EQ(Run("CFG_WRITE", {"CFG", DeviceXml}), rc::BadCfgFile);
  EXPECT_NE(Log.find("Błąd struktury pliku CFG.XML\\e\\n"), std::string::npos);
  EXPECT_FALSE(Dev.FileText("A:\\CFG_WR.TXT"));
  EXPECT_EQ(Applied, 0);
}

// No CFG.XML is stored here, so the write has nothing to compare with and asks the device to build
// one. A read in the same state returns FileNotFound and rebuilds nothing.
TEST_F(MrlnConfigDevice, MissingDeviceConfigurationIsRebuiltBeforeTheComparison) {
  auto edited = DeviceCfg();
  std::string msg;
  ASSERT_TRUE(edited->UpDateItemFromTxt("GROUP\\REC\\PRE=1.25", msg));
  ASSERT_EQ(Run("CFG_WRITE", {"CFG", Xml(*edited)}), 0) << Err;
  EXPECT_EQ(Rebuilds, 1);
  EXPECT_NE(Log.find("Wysłanie polecenia do odbudowy pliku \"Cfg.Xml\"  *"), std::string::npos) << Log;
  // A single line shows that the comparison ran against the rebuilt file, where PRE is 0.5 and the
  // rest is equal.
  EXPECT_EQ(*Dev.FileText("A:\\CFG_WR.TXT"), "\\REC\\PRE=1.25\r\n");
}
