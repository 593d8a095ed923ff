// What the simulated Mrln recorder keeps besides its recordings: the event ring and the
// maintenance log with their counters, the configuration words and the firmware rename.

#include <gtest/gtest.h>

#include "Cp1250.h"
#include "DateTime.h"
#include "MbusFrame.h"
#include "MrlnSimDevice.h"
#include "MrlnSimService.h"
#include "SettingsTools.h"
#include "SimSession.h"
#include "XObject.h"

using namespace corvanta;
using namespace corvanta::sim;

namespace {

bool CrcHolds(const std::string& record) {
  return mbus::Crc16(reinterpret_cast<const uint8_t*>(record.data()), record.size()) == 0;
}

}  // namespace

TEST(MrlnSimService, EventRingAndMaintenanceLog) {
  MrlnSimDevice d;
  MrlnSimService svc(d);
  const uint32_t s = OpenTestSession(d);
  svc.SetRing(2, 3);
  for (uint16_t i = 0; i < 7; ++i) svc.AddEvent(static_cast<uint16_t>(100 + i), "2009-01-15 12:30:05.250");
  // Two records a file: events 0..5 fill the three files, event 6 starts the second lap.
  EXPECT_EQ(d.Shell(s, "EVENTSTATUS").Text, "NR=7;FILENR=0;POS=1;EVPERFILE=2;MAXFILENR=3");
  const std::string first = ReadAll(d, s, "A:\\EVENTS\\EVENTS1.DAT");
  ASSERT_EQ(first.size(), 32u);
  const std::string newest = first.substr(0, 16);
  EXPECT_EQ(newest, std::string("\x00\x00\x00\x06\x09\x01\x0F\x0C\x1E\x05\x00\xFA\x00\x6A", 14) + newest.substr(14));
  EXPECT_TRUE(CrcHolds(newest));
  EXPECT_EQ(first[19], '\x01');  // the lap before: event 1
  EXPECT_EQ(ReadAll(d, s, "A:\\EVENTS\\EVENTS3.DAT").substr(0, 4), std::string("\x00\x00\x00\x04", 4));

  ASSERT_TRUE(svc.DamageEvent(6));
  EXPECT_FALSE(CrcHolds(ReadAll(d, s, "A:\\EVENTS\\EVENTS1.DAT").substr(0, 16)));
  EXPECT_FALSE(svc.DamageEvent(99));

  svc.AddEvent(7, "2009-01-15 12:30:05.250", true);
  EXPECT_EQ(d.Shell(s, "REGSTATUS").Text, "NR=1;POS=1");
  EXPECT_EQ(ReadAll(d, s, "F:\\SYS_REC").size(), 16u);
  svc.SetEventStatusAnswer("NR=x");
  EXPECT_EQ(d.Shell(s, "EVENTSTATUS").Text, "NR=x");
}

// A history of events before a moment: each at its own time, oldest first, all within
// the days before that moment, in both logs.
TEST(MrlnSimService, PastEventsHaveDistinctTimesBeforeTheMoment) {
  MrlnSimDevice d;
  MrlnSimService svc(d);
  const uint32_t s = OpenTestSession(d);
  svc.SetRing(10, 3);
  TDateTime now = 0;
  ASSERT_TRUE(TryEncodeDateTime({2026, 3, 1, 0, 30, 0, 0}, now));  // a month and a year change before it
  svc.AddPastEvents({1, 2, 3, 4, 5}, now);
  svc.AddPastEvents({1, 3}, now, true);
  for (const char* file : {"A:\\EVENTS\\EVENTS1.DAT", "F:\\SYS_REC"}) {
    const std::string records = ReadAll(d, s, file);
    ASSERT_EQ(records.size() % 16, 0u) << file;
    ASSERT_GE(records.size(), 32u) << file;
    TDateTime previous = now - 7;
    for (size_t at = 0; at < records.size(); at += 16) {
      const auto b = [&](size_t i) { return int(uint8_t(records[at + i])); };
      TDateTime t = 0;
      ASSERT_TRUE(TryEncodeDateTime({2000 + b(4), b(5), b(6), b(7), b(8), b(9), b(10) * 256 + b(11)}, t)) << file;
      EXPECT_GT(t, previous) << file << " event " << at / 16;
      EXPECT_LT(t, now) << file;
      EXPECT_TRUE(CrcHolds(records.substr(at, 16)));
      previous = t;
    }
  }
}

TEST(MrlnSimService, ConfigurationWordsAndRename) {
  MrlnSimDevice d;
  MrlnSimService svc(d);
  const uint32_t s = OpenTestSession(d);
  svc.SetConfiguration("<GROUP/>");
  EXPECT_EQ(ReadAll(d, s, "A:\\CFG.XML"), "<none>");
  EXPECT_EQ(d.Shell(s, "BILD_CF_XML").Status, stOk);
  EXPECT_EQ(ReadAll(d, s, "A:\\CFG.XML"), "<GROUP/>");
  EXPECT_EQ(svc.Rebuilds(), 1);

  // No differences file: the device reports an error in its progress file.
  EXPECT_EQ(d.Shell(s, "WRCFG").Status, stOk);
  EXPECT_EQ(ReadAll(d, s, "M:ST"), "CFG_WR.TXT ?\r\n*ERROR*\r\n");
  d.PutFile("A:\\CFG_WR.TXT", "+x");
  svc.ApplyDifferences = [](const std::string& cfg, const std::string& diff) { return cfg + diff; };
  EXPECT_EQ(d.Shell(s, "WRCFG").Status, stOk);
  EXPECT_EQ(ReadAll(d, s, "M:ST"), "WRCFG\r\n*DONE*\r\n");  // a new progress file
  EXPECT_EQ(ReadAll(d, s, "A:\\CFG.XML"), "<GROUP/>+x");
  svc.SetWriteCfgFails(true);
  EXPECT_EQ(d.Shell(s, "WRCFG").Status, stOk);
  EXPECT_EQ(ReadAll(d, s, "M:ST"), "WRCFG\r\n*ERROR*\r\n");
  EXPECT_EQ(ReadAll(d, s, "A:\\CFG.XML"), "<GROUP/>+x");
  EXPECT_EQ(svc.ConfigWrites(), 3);

  // A bare new name stays in the folder of the old one.
  d.PutFile("A:\\FIRMWARE\\BOOT._IN", "new");
  EXPECT_EQ(d.Shell(s, "RENAME=A:\\FIRMWARE\\BOOT._IN;BOOT.BIN").Status, stOk);
  EXPECT_EQ(ReadAll(d, s, "A:\\FIRMWARE\\BOOT.BIN"), "new");
  EXPECT_EQ(ReadAll(d, s, "A:\\FIRMWARE\\BOOT._IN"), "<none>");
  EXPECT_EQ(d.Shell(s, "RENAME=A:\\FIRMWARE\\BOOT._IN;BOOT.BIN").Status, stNotFound);
  EXPECT_EQ(d.Shell(s, "RENAME=A:\\FIRMWARE\\BOOT.BIN").Status, stError);
}

// The built-in configuration is a settings tree, and "WRCFG" with the settings
// differences leaves the recorder holding the written values.
TEST(MrlnSimService, BuiltInConfigurationTakesTheWrittenDifferences) {
  static const bool registered = [] {
    InitXObject();
    InitSettingsTools();
    return true;
  }();
  ASSERT_TRUE(registered);
  MrlnSimDevice d;
  MrlnSimService svc(d);
  const uint32_t s = OpenTestSession(d);
  svc.SetConfiguration(MrlnSimService::BuiltInConfiguration());
  svc.ApplyDifferences = MrlnSimService::ApplySettingsDifferences;
  EXPECT_EQ(d.Shell(s, "BILD_CF_XML").Status, stOk);
  auto tree = NewNode<TSettGroup>();
  ASSERT_TRUE(tree->LoadFromStr(ReadAll(d, s, "A:\\CFG.XML")));
  ASSERT_NE(tree->GetSetting("GROUP\\FAULT\\PRETIME"), nullptr);
  EXPECT_EQ(tree->GetSetting("GROUP\\FAULT\\PRETIME")->FGetCurrValue(), "200");
  EXPECT_EQ(tree->GetSetting("GROUP\\MAIN\\STATION")->FGetCurrValue(), "Stacja 1");

  // The lines of a differences file, code page 1250: each sets its item; an unknown one
  // changes nothing.
  d.PutFile("A:\\CFG_WR.TXT", Utf8ToCp1250("\\FAULT\\PRETIME=350\r\n\\MAIN\\STATION=Stacja Łódź\r\n\\NO\\SUCH=1\r\n"));
  EXPECT_EQ(d.Shell(s, "WRCFG").Status, stOk);
  EXPECT_EQ(ReadAll(d, s, "M:ST"), "WRCFG\r\n*DONE*\r\n");
  for (const std::string& text : {ReadAll(d, s, "A:\\CFG.XML"), svc.Configuration()}) {
    auto held = NewNode<TSettGroup>();
    ASSERT_TRUE(held->LoadFromStr(text));
    EXPECT_EQ(held->GetSetting("GROUP\\FAULT\\PRETIME")->FGetCurrValue(), "350");
    EXPECT_EQ(held->GetSetting("GROUP\\MAIN\\STATION")->FGetCurrValue(), "Stacja Łódź");
    EXPECT_EQ(held->GetSetting("GROUP\\FAULT\\POSTTIME")->FGetCurrValue(), "1000");
  }
  EXPECT_TRUE(svc.Configuration().starts_with("\xEF\xBB\xBF"));  // it keeps its encoding
  // A configuration that is no tree stays as it is.
  EXPECT_EQ(MrlnSimService::ApplySettingsDifferences("no tree", "\\A\\B=1\r\n"), "no tree");
}
