// The OP recorder's raw data kinds RZK_RAW and SLOW_RAW behind a COMTRADE .cfg,
// with data files written here record by record.

#include <gtest/gtest.h>

#include <cstdlib>

#include "AllocationMeter.h"
#include "ComtradeTestUtil.h"
#include "FileFormats.h"
#include "RawData.h"
#include "RecorderWriters.h"
#include "Registry.h"

namespace corvanta {
namespace {

using test::Bytes;
using test::Messages;
using test::TempDir;
using test::WriteFile;

std::string Cfg(const std::string& type, int end, const std::vector<int>& analogs, const std::vector<int>& states) {
  std::string s = "Rzk,OP,1999\r\n";
  s += std::to_string(analogs.size() + states.size()) + "," + std::to_string(analogs.size()) + "A," +
       std::to_string(states.size()) + "D\r\n";
  for (int n : analogs) s += std::to_string(n) + ",A" + std::to_string(n) + ",,,V,0.1,0,0,-32768,32767,1,1,S\r\n";
  for (int n : states) s += std::to_string(n) + ",D" + std::to_string(n) + ",,,0\r\n";
  s += "50\r\n1\r\n1000," + std::to_string(end) + "\r\n";
  s += "01/02/2024,10:00:00.000000\r\n01/02/2024,10:00:00.100000\r\n" + type + "\r\n1\r\n";
  return s;
}

void PutWordBE(std::string& s, uint16_t w) {
  s += char(w >> 8);
  s += char(w & 0xFF);
}

// Fault records for analogs 1, 2, 7 (record order 1, 7, 2) and status channels
// 112 and 305 (cards 1 and 3): 5 words, the first with the frame bit.
std::string FaultRecord(int i) {
  std::string r;
  PutWordBE(r, uint16_t(2 * i + 1));                      // channel 1
  PutWordBE(r, uint16_t(-4 * i));                         // channel 7
  PutWordBE(r, uint16_t(1000 + 2 * i));                   // channel 2
  PutWordBE(r, uint16_t(i % 2 ? 1 << 12 : 0));            // card 1: input 12
  PutWordBE(r, uint16_t(i % 3 == 0 ? 1 << 5 | 1 << 2 : 0));  // card 3: input 5 (input 2 has no channel)
  return r;
}

class RawFormats : public ::testing::Test {
protected:
  void SetUp() override {
    test::FreshRegistries();
    InitRecorderFormats();
  }

  // Loads rec.cfg + rec.dat (+ rec.inf); returns the error text or "".
  std::string Load(const std::string& cfg, const std::string& dat, const std::string& inf = "") {
    WriteFile(Dir / "rec.cfg", cfg);
    WriteFile(Dir / "rec.dat", dat);
    if (!inf.empty()) WriteFile(Dir / "rec.inf", inf);
    C.Clear();
    Msgs.Lines.clear();
    try {
      C.LoadFromFile(Dir / "rec.cfg", Msgs.Out());
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  TempDir Dir;
  TComtrade C;
  Messages Msgs;
};

TEST_F(RawFormats, FaultRecordsMapChannelsAndCards) {
  std::string dat;
  for (uint16_t junk : {2, 4, 6}) PutWordBE(dat, junk);  // found past words without the frame bit
  for (int i = 0; i < 20; ++i) dat += FaultRecord(i);
  ASSERT_EQ(Load(Cfg("RZK_RAW", 20, {1, 2, 7}, {112, 305, 1601}), dat), "");
  EXPECT_TRUE(Msgs.Lines.empty());
  ASSERT_EQ(C.GetProbCnt(), 20);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(C.AnList()[0]->BinValue(i), 2 * i + 1);
    EXPECT_EQ(C.AnList()[1]->BinValue(i), 1000 + 2 * i);
    EXPECT_EQ(C.AnList()[2]->BinValue(i), -4 * i);
    EXPECT_EQ(C.CyfList()[0]->FGetValue(i), i % 2 == 1);
    EXPECT_EQ(C.CyfList()[1]->FGetValue(i), i % 3 == 0);
    EXPECT_FALSE(C.CyfList()[2]->FGetValue(i));  // no card 16
  }
  EXPECT_NEAR(C.RateList().Time(19), 0.019, 1e-12);
  EXPECT_EQ(TTrvkOPFaultDataFileParser::GetRzkCardCnt(C), 2);
  EXPECT_EQ(TTrvkOPFaultDataFileParser::GetRzkAnalogCannelTab(C), (std::vector<int>{0, 2, 1}));
}

TEST_F(RawFormats, FaultDataEndingEarlyIsCut) {
  const std::string cut = "rec: uszkodzony plik danych. Obcięcie z 1.000[s] do 0.990[s]\\e";
  const std::string cancelled = "rec: przerwana rejestracja. Obcięcie z 1.000[s] do 0.990[s]\\e";
  struct Case {
    int records;
    std::string inf, message;
  } cases[] = {
      {990, "", cut},
      {997, "", ""},
      {990, "[Vorntek RecAttribs]\r\nInterrupted=1\r\n", cancelled},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.records);
    std::string dat;
    for (int i = 0; i < k.records; ++i) dat += FaultRecord(i % 100);
    std::remove((Dir / "rec.inf").c_str());
    ASSERT_EQ(Load(Cfg("RZK_RAW", 1000, {1, 2, 7}, {112, 305}), dat, k.inf), "");
    EXPECT_EQ(C.GetProbCnt(), k.records);
    EXPECT_EQ(C.AnList()[0]->BufferSize(), k.records);
    EXPECT_EQ(Msgs.Lines, k.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.message});
  }
}

TEST_F(RawFormats, DamagedFaultRecordAndDebugMarkers) {
  std::string dat;
  for (int i = 0; i < 20; ++i) dat += FaultRecord(i);
  dat[5 * 10 + 5] |= 1;  // record 5, word 2: a frame bit where none belongs
  ASSERT_EQ(Load(Cfg("RZK_RAW", 20, {1, 2, 7}, {112, 305}), dat), "");
  EXPECT_TRUE(Msgs.Lines.empty());
  ASSERT_EQ(C.GetProbCnt(), 20);
  EXPECT_EQ(C.AnList()[1]->BinValue(5), 1011);  // kept as read
  EXPECT_EQ(C.AnList()[1]->BinValue(6), 1012);

  // The debug switch adds two markers after the damaged record and reports it.
  std::string err;
  {
    TempConfigHome config;
    Registry().WriteInteger(TRegRoot::CurrentUser, "\\Software\\Vorntek\\CorvantaV3", "CmtrDebug", 1);
    EXPECT_EQ(TTrvkOPFaultDataFileParser::GetDebugMode(), 1);
    err = Load(Cfg("RZK_RAW", 22, {1, 2, 7}, {112, 305}), dat);
  }
  ASSERT_EQ(err, "");
  EXPECT_EQ(Msgs.Lines, (std::vector<std::string>{"Uszkodzenie PrbNr=8 PktLen=4/5 FileOffset=80:0x50:40.0%\\e",
                                                   "Podsumowanie PrbCnt=22 PktLen=5\\e"}));
  ASSERT_EQ(C.GetProbCnt(), 22);
  EXPECT_EQ(C.AnList()[0]->BinValue(6), -30000);
  EXPECT_EQ(C.AnList()[0]->BinValue(7), 30000);
  EXPECT_TRUE(C.CyfList()[0]->FGetValue(7));
  EXPECT_EQ(C.AnList()[0]->BinValue(8), 13);  // file record 6 follows the markers
  EXPECT_EQ(TTrvkOPFaultDataFileParser::GetDebugMode(), 0);
}

TEST_F(RawFormats, TrendRecordsAlignAndStopAtCounterJump) {
  std::string dat;
  PutWordBE(dat, 0x2301);  // one leading word of other data
  for (int i = 0; i < 520; ++i) {
    dat += '#';
    dat += char(i < 500 ? i % 256 : (i + 7) % 256);
    PutWordBE(dat, uint16_t(int16_t(i - 250)));
    PutWordBE(dat, uint16_t(3 * i));
  }
  ASSERT_EQ(Load(Cfg("SLOW_RAW", 600, {1, 2}, {}), dat), "");
  EXPECT_EQ(Msgs.Lines, (std::vector<std::string>{"Uszkodzony plik danych. Obcięcie z 0.600[s] do 0.500[s]\\e"}));
  ASSERT_EQ(C.GetProbCnt(), 500);
  EXPECT_EQ(C.AnList()[0]->BinValue(0), -250);
  EXPECT_EQ(C.AnList()[1]->BinValue(499), 1497);

  // More records than the .cfg announces: the data decides.
  ASSERT_EQ(Load(Cfg("SLOW_RAW", 10, {1, 2}, {}), dat), "");
  EXPECT_TRUE(Msgs.Lines.empty());
  EXPECT_EQ(C.GetProbCnt(), 500);
}

// Rate segments that the .cfg adds behind the first have no raw data behind
// them: the recording is the records read, whatever those segments announce,
// and the model allocates no more than those records need.
TEST_F(RawFormats, LaterRateSegmentsAddNoSamples) {
  std::string fault;
  for (int i = 0; i < 20; ++i) fault += FaultRecord(i);
  std::string trend;
  for (int i = 0; i < 40; ++i) {
    trend += '#';
    trend += char(i);
    PutWordBE(trend, uint16_t(i));
    PutWordBE(trend, uint16_t(2 * i));
    PutWordBE(trend, uint16_t(3 * i));
  }
  struct Case {
    std::string type, dat;
    std::vector<int> states;
    int32_t records;
  } cases[] = {{"RZK_RAW", fault, {112, 305}, 20}, {"SLOW_RAW", trend, {}, 40}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    std::string cfg = Cfg(k.type, k.records, {1, 2, 7}, k.states);
    const std::string rates = "1\r\n1000," + std::to_string(k.records) + "\r\n";
    cfg.replace(cfg.find(rates), rates.size(), "2\r\n1000," + std::to_string(k.records) + "\r\n500,4000000\r\n");
    test::AllocationMeter meter;
    ASSERT_EQ(Load(cfg, k.dat), "");
    EXPECT_LT(meter.Total(), size_t(1) << 20);
    EXPECT_EQ(C.GetProbCnt(), k.records);
    EXPECT_EQ(C.BufSize(), k.records);
    EXPECT_EQ(C.AnList()[0]->BufferSize(), k.records);
    EXPECT_EQ(C.AnList()[1]->BinValue(k.records - 1), k.type == "RZK_RAW" ? 1038 : 2 * (k.records - 1));
    EXPECT_NEAR(C.RateList().Time(k.records - 1), (k.records - 1) / 1000.0, 1e-12);
  }
}

TEST_F(RawFormats, DamagedFilesFailCleanly) {
  std::string noFrame;
  for (int i = 0; i < 100; ++i) PutWordBE(noFrame, uint16_t(2 * i));
  std::string noHash(600, 'x');
  std::string shortFault;
  for (int i = 0; i < 3; ++i) shortFault += FaultRecord(i);
  std::string shortPack;  // frames 2 words apart: too short for 3 analogs and 2 cards
  for (int i = 0; i < 40; ++i) PutWordBE(shortPack, uint16_t(i % 2 ? 0 : 1));
  const std::string bad = "Niepoprawny plik *.DAT .";
  struct Case {
    std::string type, dat, error;
  } cases[] = {
      {"RZK_RAW", "", bad},          {"RZK_RAW", "tiny", bad},   {"RZK_RAW", noFrame, bad},
      {"RZK_RAW", shortFault, bad},  {"RZK_RAW", shortPack, bad}, {"SLOW_RAW", noHash, bad},
      {"SLOW_RAW", "#\x01", bad},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type + " " + std::to_string(k.dat.size()));
    EXPECT_EQ(Load(Cfg(k.type, 20, {1, 2, 7}, k.type == "RZK_RAW" ? std::vector<int>{112, 305} : std::vector<int>{}),
                   k.dat),
              k.error);
  }
  // Two analog channels with one number cannot share a record word.
  EXPECT_EQ(Load(Cfg("RZK_RAW", 20, {1, 1}, {}), std::string(400, '\0')), bad);
  // Neither kind writes.
  TComtrade c;
  test::BuildFixture(c);
  TStringArray names = {"x.dat"};
  TStreamArray streams;
  streams.push_back(std::make_unique<TDataStream>());
  EXPECT_THROW(FindComtradeDataFileParser("RZK_RAW")->SaveDataToStream(c, names, false, false, streams, nullptr),
               EComtrade);
  EXPECT_EQ(FindComtradeDataFileParser("SLOW_RAW")->GetParserInfo(), TParserInfo(prsREAD));
}

}  // namespace
}  // namespace corvanta
