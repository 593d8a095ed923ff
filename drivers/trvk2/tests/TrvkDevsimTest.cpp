// The simulator program itself: devsim --trvk serves a version-2 recorder whose
// recordings are the public COMTRADE sets; the host drives TrvkDev2.so and OrxTcp.cmm.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "ComtradeFiles.h"
#include "DevsimProcess.h"
#include "PublicDef.h"
#include "SettingsTools.h"
#include "TrvkHost.h"
#include "TrvkTestEnv.h"
// The host's device handle (the driver has a class of the same name).
#include "HdDevice.h"

using namespace corvanta;
using namespace corvanta::testing_trvk;
namespace fs = std::filesystem;

namespace {

// devsim serving a Trvk recorder; the connection string names its FTP port when it
// printed one.
class TrvkDevsim : public sim::DevsimProcess {
public:
  explicit TrvkDevsim(std::vector<std::string> Args) : DevsimProcess(DEVSIM_FILE, std::move(Args)) {}
  std::string ConnStr() const {
    const int ftp = Value("ftp port");
    return "OTCP;127.0.0.1;" + std::to_string(Port) + (ftp ? ";FTP=" + std::to_string(ftp) : "");
  }
};

class TrvkDevsimTest : public TrvkHost {
protected:
  // The downloaded set equals its source within the recorder's quantisation: every
  // analog channel's largest value takes 16000 counts.
  static void ExpectSameAsSource(const std::string& Downloaded, const std::string& Source) {
    TComtrade got, src;
    got.LoadFromFile(Downloaded);
    src.LoadFromFile(Source);
    ASSERT_EQ(got.GetProbCnt(), src.GetProbCnt());
    ASSERT_EQ(got.AnList().Count(), src.AnList().Count());
    ASSERT_EQ(got.CyfList().Count(), src.CyfList().Count());
    for (int c = 0; c < src.AnList().Count(); ++c) {
      const TAnalogDescr* s = src.AnList()[c];
      const TAnalogDescr* g = got.AnList()[c];
      EXPECT_EQ(g->Name(), s->Name().substr(0, 6));
      bool exist = false;
      double peak = 0;
      for (int i = 0; i < src.GetProbCnt(); ++i) peak = std::max(peak, std::fabs(s->GetValue(dmPrimary, i, exist)));
      for (int i = 0; i < src.GetProbCnt(); ++i)
        ASSERT_NEAR(g->GetValue(dmPrimary, i, exist), s->GetValue(dmPrimary, i, exist), peak / 16000)
            << Source << " " << s->Name() << " " << i;
    }
    for (int c = 0; c < src.CyfList().Count(); ++c)
      for (int i = 0; i < src.GetProbCnt(); ++i)
        ASSERT_EQ(got.CyfList()[c]->FGetValue(i), src.CyfList()[c]->FGetValue(i)) << Source << " " << c << " " << i;
  }

};

TEST_F(TrvkDevsimTest, PublicSetsAreServedAndDownloaded) {
  const std::string data = std::string(CORVANTA_SHARED_DATA) + "/comtrade";
  TrvkDevsim devsim({"--trvk", data});
  ASSERT_GT(devsim.Port, 0);
  ASSERT_EQ(devsim.Value("recordings"), 3);
  Bind("Trvk", devsim.ConnStr());
  ASSERT_EQ(Exec("OPEN").Code, 0);

  const Reply list = Exec("REC_READLIST=FAULT");
  ASSERT_EQ(list.Code, 0) << list.Err;
  auto items = NewNode<TRecorderInfoList>();
  ASSERT_TRUE(items->LoadFromStr(list.Out));
  // The memory chain, newest first, then (with the FTP server) the same on the disk.
  ASSERT_EQ(items->ChildCount(), devsim.Value("ftp port") ? 6u : 3u) << list.Out;
  EXPECT_EQ(items->GetItem(0)->RmtName, "H:3");

  const std::pair<const char*, const char*> sets[] = {{"H:1", "sample_ascii.cfg"}, {"H:2", "sample_bin.cfg"}};
  for (auto [remote, source] : sets) {
    const Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", remote, Local / "*", "1"));
    ASSERT_EQ(r.Code, 0) << r.Err;
    ExpectSameAsSource(r.Out, data + "/" + source);
  }
  if (devsim.Value("ftp port") == 0) return;  // no pyftpdlib: memory only
  EXPECT_EQ(items->GetItem(4)->RmtName, "B:\\RZ_1234\\R01_0102");
  const Reply disk = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", items->GetItem(4)->RmtName, Local / "disk.cfg", "0"));
  ASSERT_EQ(disk.Code, 0) << disk.Err;
  EXPECT_EQ(disk.Out, Local / "disk.cfg");
  ExpectSameAsSource(disk.Out, data + "/sample_bin.cfg");
}

// A recording the recorder lists that is its header alone, announcing two million
// samples: refused as damaged (-609, the device gives it so again), nothing made or
// stored for it; the recordings beside it download as before.
TEST_F(TrvkDevsimTest, ARecordingThatIsItsHeaderAloneIsRefusedAsDamaged) {
  const std::string data = std::string(CORVANTA_SHARED_DATA) + "/comtrade";
  TrvkDevsim devsim({"--trvk", data, "--header-only", "9"});
  ASSERT_GT(devsim.Port, 0);
  ASSERT_EQ(devsim.Value("recordings"), 4);
  Bind("Trvk", devsim.ConnStr());
  ASSERT_EQ(Exec("OPEN").Code, 0);
  const Reply list = Exec("REC_READLIST=FAULT");
  ASSERT_EQ(list.Code, 0) << list.Err;
  auto items = NewNode<TRecorderInfoList>();
  ASSERT_TRUE(items->LoadFromStr(list.Out));
  ASSERT_GT(items->ChildCount(), 0u);
  EXPECT_EQ(items->GetItem(0)->RmtName, "H:9");
  EXPECT_EQ(items->GetItem(0)->FileSize, 196);

  const fs::path dest = Local / "header";
  fs::create_directories(dest);
  const Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:9", (dest / "*").string(), "1"));
  EXPECT_EQ(r.Code, -609) << r.Err;  // "Błąd formatu danych"
  EXPECT_TRUE(fs::is_empty(dest));
  const Reply other = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:1", (dest / "*").string(), "1"));
  ASSERT_EQ(other.Code, 0) << other.Err;
  ExpectSameAsSource(other.Out, data + "/sample_ascii.cfg");
}

// Two sets triggered in the same millisecond: the second is a copy of the public ASCII
// set with its first channel doubled.
void WriteSameMillisecondSets(const fs::path& Folder) {
  const std::string data = std::string(CORVANTA_SHARED_DATA) + "/comtrade/";
  fs::create_directories(Folder);
  fs::copy_file(data + "sample_ascii.cfg", Folder / "a.cfg");
  fs::copy_file(data + "sample_ascii.dat", Folder / "a.dat");
  fs::copy_file(data + "sample_ascii.cfg", Folder / "b.cfg");
  std::string dat = drivertest::ReadText((Folder / "a.dat").string()), doubled;
  for (size_t from = 0; from < dat.size();) {
    size_t end = dat.find('\n', from);
    if (end == std::string::npos) end = dat.size();
    std::string line = dat.substr(from, end - from);
    const size_t a = line.find(',', line.find(',') + 1), b = line.find(',', a + 1);
    if (a != std::string::npos && b != std::string::npos)
      line = line.substr(0, a + 1) + std::to_string(2 * std::stoi(line.substr(a + 1, b - a - 1))) + line.substr(b);
    doubled += line + "\n";
    from = end + 1;
  }
  drivertest::WriteText((Folder / "b.dat").string(), doubled);
}

// Recordings triggered in the same millisecond keep apart under the standard name and
// its first free variant; one downloaded again lands on its own name.
TEST_F(TrvkDevsimTest, SameMillisecondRecordingsKeepApart) {
  const fs::path sets = Local / "sets";
  WriteSameMillisecondSets(sets);
  const std::vector<std::vector<std::string>> devices = {
      {"--trvk", sets.string()}, {"--trvkev", sets.string(), "--version", "3"}};
  for (const auto& args : devices) {
    SCOPED_TRACE(args[0]);
    const fs::path dest = Local / args[0].substr(2);
    fs::create_directories(dest);
    const std::string star = (dest / "*").string();
    TrvkDevsim devsim(args);
    ASSERT_GT(devsim.Port, 0);
    Bind(args[0] == "--trvk" ? "Trvk" : "TrvkEV", devsim.ConnStr());
    ASSERT_EQ(Exec("OPEN").Code, 0);
    const Reply first = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:1", star, "1"));
    ASSERT_EQ(first.Code, 0) << first.Err;
    const Reply second = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:2", star, "1"));
    ASSERT_EQ(second.Code, 0) << second.Err;
    EXPECT_EQ(fs::path(first.Out).filename(), "20110112_055530_078.CFG");
    EXPECT_EQ(fs::path(second.Out).filename(), "20110112_055530_078_1.CFG");
    ExpectSameAsSource(first.Out, (sets / "a.cfg").string());
    ExpectSameAsSource(second.Out, (sets / "b.cfg").string());

    const Reply again = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:1", star, "1"));
    ASSERT_EQ(again.Code, 0) << again.Err;
    EXPECT_EQ(again.Out, first.Out);
    EXPECT_FALSE(fs::exists(dest / "20110112_055530_078_2.CFG"));
    ExpectSameAsSource(second.Out, (sets / "b.cfg").string());
    Host.reset();
  }
}

// The version-3 recorder's passwords as the settings tree shows and sets them: a
// password set there is the one a login takes; each change reported is a line.
TEST_F(TrvkDevsimTest, PasswordSetInTheTreeLogsIn) {
  TrvkDevsim devsim({"--trvkev", "REJ-EV-07"});
  ASSERT_GT(devsim.Port, 0);
  Bind("TrvkEV", devsim.ConnStr());
  ASSERT_EQ(Exec("OPEN").Code, 0);
  ASSERT_EQ(Exec("LOGIN=admin").Out, "USERNAME=ADMIN");
  const Reply cfg = Exec("CFG_READ=CFG");
  ASSERT_EQ(cfg.Code, 0) << cfg.Err;
  auto tree = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
  ASSERT_TRUE(tree->LoadFromStr(cfg.Out));
  EXPECT_EQ(tree->GetSetting("TrvkEV\\MAIN\\HASLO_ADM1")->FGetCurrValue(), "admin");
  EXPECT_EQ(tree->GetSetting("TrvkEV\\MAIN\\HASLO_OPER1")->FGetCurrValue(), "oper");
  for (const char* item : {"HASLO_OPER1", "HASLO_OPER2"})
    tree->GetSetting(std::string("TrvkEV\\MAIN\\") + item)->FSetCurrValue("OPR7");
  for (const char* item : {"HASLO_ADM1", "HASLO_ADM2"})
    tree->GetSetting(std::string("TrvkEV\\MAIN\\") + item)->FSetCurrValue("ADM9");
  tree->GetSetting("TrvkEV\\MAIN\\STATION")->FSetCurrValue("Stacja nowa");
  std::string xml;
  tree->SaveToStr(xml, true, 0, true);
  Log();
  const Reply write = Exec(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", xml));
  ASSERT_EQ(write.Code, 0) << write.Err;
  const std::string pane = Log();
  // Five changes, five lines.
  size_t reports = 0;
  for (size_t at = pane.find("Zmiana warto"); at != std::string::npos; at = pane.find("Zmiana warto", at + 1)) {
    ++reports;
    const size_t end = pane.find("\\n", at);
    ASSERT_NE(end, std::string::npos) << pane;
    EXPECT_EQ(pane.find("Zmiana warto", at + 1) > end, true) << pane;
  }
  EXPECT_EQ(reports, 5u) << pane;
  for (auto [password, answer] : {std::pair{"ADM9", "USERNAME=ADMIN"}, std::pair{"OPR7", "USERNAME=OPER"},
                                   std::pair{"PO7R", "USERNAME=NOPERM"}})
    EXPECT_EQ(Exec(std::string("LOGIN=") + password).Out, answer) << password;
  auto again = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
  ASSERT_TRUE(again->LoadFromStr(Exec("CFG_READ=CFG").Out));
  EXPECT_EQ(again->GetSetting("TrvkEV\\MAIN\\HASLO_ADM2")->FGetCurrValue(), "ADM9");
}

TEST_F(TrvkDevsimTest, EventRecorderAtEitherProtocol) {
  for (const char* version : {"3", "2"}) {
    TrvkDevsim devsim({"--trvkev", "REJ-EV-07", "--version", version});
    ASSERT_GT(devsim.Port, 0);
    Bind("TrvkEV", devsim.ConnStr());
    const Reply open = Exec("OPEN");
    ASSERT_EQ(open.Code, 0) << version << " " << open.Err;
    const Reply cfg = Exec("CFG_READ=CFG");
    ASSERT_EQ(cfg.Code, 0) << cfg.Err;
    EXPECT_NE(cfg.Out.find("VALUE=\"REJ-EV-07\""), std::string::npos);
    EXPECT_EQ(Exec("TIME_SET=2026.07.08 09:10:11").Code, 0);
    EXPECT_EQ(Exec("TIME_GET").Out.substr(0, 19), "2026.07.08 09:10:11");
    EXPECT_EQ(Exec("CLOSE").Code, 0);
    Host.reset();
  }
}

// With the file session (protocol 3) the card is read through the module; without it
// (protocol 2) by FTP, where the card names its recordings "R..".
TEST_F(TrvkDevsimTest, EventRecorderServesPublicSetsFromMemoryAndCard) {
  const std::string data = std::string(CORVANTA_SHARED_DATA) + "/comtrade";
  for (const auto& [version, cardName] : {std::pair{"3", "B:\\RZ_4321\\T01_0101.TVK"},
                                           std::pair{"2", "B:\\RZ_4321\\R01_0101.TVK"}}) {
    SCOPED_TRACE(std::string("protocol ") + version);
    TrvkDevsim devsim({"--trvkev", data, "--version", version});
    ASSERT_GT(devsim.Port, 0);
    const bool card = version[0] == '3' || devsim.Value("ftp port") != 0;  // FTP needs pyftpdlib
    const int count = devsim.Value("recordings");
    ASSERT_GT(count, 1);
    Bind("TrvkEV", devsim.ConnStr());
    ASSERT_EQ(Exec("OPEN").Code, 0);
    const Reply list = Exec("REC_READLIST=FAULT");
    ASSERT_EQ(list.Code, 0) << list.Err;
    auto items = NewNode<TRecorderInfoList>();
    ASSERT_TRUE(items->LoadFromStr(list.Out));
    // Memory first, then the card's own numbers.
    EXPECT_EQ(items->GetItem(0)->RmtName, "H:1");
    const Reply mem = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:2", Local / "*", "1"));
    ASSERT_EQ(mem.Code, 0) << mem.Err;
    ExpectSameAsSource(mem.Out, data + "/sample_bin.cfg");
    if (card) {
      ASSERT_GT(items->ChildCount(), size_t(count)) << list.Out;
      EXPECT_EQ(items->GetItem(size_t(count))->RmtName, cardName);
      const Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", cardName, Local / "card.cfg", "0"));
      ASSERT_EQ(r.Code, 0) << r.Err;
      ExpectSameAsSource(r.Out, data + "/sample_ascii.cfg");
    }
    const Reply events = Exec(TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "-1"));
    ASSERT_EQ(events.Code, 0) << events.Err;
    auto ev = NewNode<TXEventList>();
    ASSERT_TRUE(ev->LoadFromStr(events.Out));
    EXPECT_EQ(ev->ChildCount(), 5u);
    // The measurements a window shows: sixteen analog values and the first card's word.
    ASSERT_EQ(Exec("MEASURE_GETDEF").Code, 0);
    const Reply meas = Exec("MEASURE_GETDATA");
    ASSERT_EQ(meas.Code, 0) << meas.Err;
    EXPECT_EQ(meas.Out.size(), 2 * (16u * 4 + 2 * 2)) << meas.Out;
    EXPECT_EQ(meas.Out.substr(0, 8), "427E0000");  // 63.5, big-endian
    EXPECT_EQ(meas.Out.substr(128, 4), "0005");
    Host.reset();
  }
}

}  // namespace
