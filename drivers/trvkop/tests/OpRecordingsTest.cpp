// The OP recorder's recordings and event logs through the whole road: the lists of its
// three containers, a recording downloaded into a COMTRADE set, the main event ring,
// the service log and the event definitions.

#include <cmath>

#include "Comtrade.h"
#include "OpDriverFixture.h"
#include "OrxFrame.h"

using namespace corvanta;
using namespace corvanta::sim;
using namespace corvanta::orx;
using namespace corvanta::testing_op;

namespace {

std::vector<std::string> Items(const std::string& xml) {
  std::vector<std::string> out;
  if (xml.empty()) return out;
  auto list = LoadReply<TRecorderInfoList>(xml);
  for (size_t i = 0; i < list->ChildCount(); ++i) {
    const TRecorderInfoItem* it = list->GetItem(i);
    out.push_back(std::to_string(it->ID) + " " + it->RmtName + (it->TestMode ? " test" : "") + (it->Ack ? " ack" : ""));
  }
  return out;
}

std::vector<int> EventIds(const std::string& xml) {
  std::vector<int> ids;
  auto list = LoadReply<TXEventList>(xml);
  for (size_t i = 0; i < list->ChildCount(); ++i) ids.push_back(list->GetItem(i)->ID());
  return ids;
}

MrlnSimDevice::Recording Rec(int number, bool ack = false) {
  MrlnSimDevice::Recording r;
  r.Number = number;
  r.Ack = ack;
  r.Trigger = "2026-02-03 04:05:06.789";
  r.Length = "1.5";
  r.ReasonCode = 3;
  r.Cfg = "c";
  r.Dat = "d";
  return r;
}

}  // namespace

TEST_F(OpDriver, RecordingListsOfTheContainers) {
  ASSERT_TRUE(Dev.AddOpRecording("FAULT", Rec(12), ""));
  ASSERT_TRUE(Dev.AddOpRecording("FAULT", Rec(3, true), "", true));
  ASSERT_TRUE(Dev.AddOpRecording("TRENDS", Rec(7), ""));
  ASSERT_TRUE(Dev.AddOpRecording("STATE", Rec(1), ""));
  Open();
  struct Case {
    std::string Container;
    std::vector<std::string> Items;
  };
  const Case cases[] = {
      {"FAULT", {"12 A:\\R_FAULT\\R00012.cfg", "3 A:\\R_FAULT\\TEST\\P00003.cfg test ack"}},
      {"TRENDS", {"7 A:\\R_TRENDS\\L00007.cfg"}},
      {"STATE", {"1 A:\\R_STATE\\T00001.cfg"}},
      {"XYZ",
       {"12 A:\\R_FAULT\\R00012.cfg", "3 A:\\R_FAULT\\TEST\\P00003.cfg test ack", "7 A:\\R_TRENDS\\L00007.cfg",
        "1 A:\\R_STATE\\T00001.cfg"}},
  };
  for (const Case& c : cases) {
    const Reply r = Exec("REC_READLIST=" + c.Container);
    EXPECT_EQ(r.Code, 0) << c.Container << " " << r.Err;
    EXPECT_EQ(Items(r.Out), c.Items) << c.Container;
  }
  const Reply one = Exec("REC_READLIST=FAULT");
  auto list = LoadReply<TRecorderInfoList>(one.Out);
  const TRecorderInfoItem* item = list->GetItem(0);
  EXPECT_DOUBLE_EQ(item->TimeRej, 1.5);
  EXPECT_NEAR((item->WzwTime - item->StartTime) * 86400.0, 1.5, 1e-6);
  EXPECT_EQ(item->ReasonCode, 3);
  EXPECT_EQ(item->Reason, "Test");
  EXPECT_EQ(item->PcFileName, "20260203_040506_789");

  // A container without a test list still answers its main list with 0; lines marked
  // invalid or too short are left out.
  Dev.Files().Remove("A:\\R_TRENDS\\TEST\\LIST.TXT");
  Dev.PutFile("A:\\R_STATE\\LIST.TXT", "1;0;0;2026-02-03 04:05:06.789;1;1.0;;0;0;x\r\n2;0;1;2026\r\n");
  const Reply trends = Exec("REC_READLIST=TRENDS");
  EXPECT_EQ(trends.Code, 0);
  EXPECT_EQ(Items(trends.Out), (std::vector<std::string>{"7 A:\\R_TRENDS\\L00007.cfg"}));
  const Reply state = Exec("REC_READLIST=STATE");
  EXPECT_EQ(state.Code, 0);
  EXPECT_TRUE(state.Out.empty());
}

// An acknowledged recording is acknowledged in the recorder: the list read afterwards
// says so, with the time.
TEST_F(OpDriver, AnAcknowledgementIsKeptByTheRecorder) {
  ASSERT_TRUE(Dev.AddOpRecording("FAULT", Rec(12), ""));
  Open();
  EXPECT_EQ(Items(Exec("REC_READLIST=FAULT").Out), (std::vector<std::string>{"12 A:\\R_FAULT\\R00012.cfg"}));
  const Reply ack = Exec(TCmdBldr::CommandText(cmREC_ACK, "FAULT", "A:\\R_FAULT\\R00012.cfg"));
  EXPECT_EQ(ack.Code, 0) << ack.Err;
  EXPECT_TRUE(Dev.Recordings("FAULT").at(0).Ack);
  const Reply list = Exec("REC_READLIST=FAULT");
  EXPECT_EQ(Items(list.Out), (std::vector<std::string>{"12 A:\\R_FAULT\\R00012.cfg ack"}));
  EXPECT_NE(LoadReply<TRecorderInfoList>(list.Out)->GetItem(0)->AckTime, 0);
}

// Over the TCP module and over the Modbus module on a pseudo-terminal.
class OpRecordings : public OpDriver, public testing::WithParamInterface<bool> {};

TEST_P(OpRecordings, RecordingStoredUnderItsStandardName) {
  SeedSamples();
  Open(GetParam());
  const Reply list = Exec("REC_READLIST=FAULT");
  ASSERT_EQ(list.Code, 0) << list.Err;
  ASSERT_EQ(Items(list.Out).size(), 2u);
  const Reply r = Exec("REC_READ=FAULT,A:\\R_FAULT\\R00001.cfg," + Local.Path + "/*,1");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, Local / "20110112_055530_078.cfg");
  ExpectSameRecording(SampleSet("sample_ascii.cfg"), r.Out);
  // The header travelled beside the set.
  EXPECT_EQ(ReadText(Local / "20110112_055530_078.hdr"), "naglowek sample_ascii\r\n");
}

INSTANTIATE_TEST_SUITE_P(Modules, OpRecordings, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Kelvane" : "OrxTcp"; });

TEST_F(OpDriver, DroppedConnectionLeavesNoPartialSet) {
  SeedSamples();
  Open();
  Dev.SetMaxReadPart(64);
  // The configuration takes a few parts; the drop comes inside the data file.
  Sim.Inject({SimFault::Drop, rqFile, fsRead, 12, 1});
  const Reply r = Exec("REC_READ=FAULT,A:\\R_FAULT\\R00001.cfg," + Local.Path + "/*,1");
  EXPECT_EQ(r.Code, 10054);
  EXPECT_FALSE(Host->IsConnected());
  EXPECT_TRUE(fs::is_empty(Local.Path));

  // A named destination that exists stays as it was when the download fails.
  std::ofstream(Local / "keep.cfg", std::ios::binary) << "old";
  std::ofstream(Local / "keep.dat", std::ios::binary) << "old data";
  Open();
  Sim.Inject({SimFault::Drop, rqFile, fsRead, 12, 1});
  EXPECT_EQ(Exec("REC_READ=FAULT,A:\\R_FAULT\\R00001.cfg," + (Local / "keep.cfg") + ",1").Code, 10054);
  EXPECT_EQ(ReadText(Local / "keep.cfg"), "old");
  EXPECT_EQ(ReadText(Local / "keep.dat"), "old data");
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Local.Path)) ++files;
  EXPECT_EQ(files, 2u);
  Open();
  ASSERT_EQ(Exec("REC_READ=FAULT,A:\\R_FAULT\\R00001.cfg," + (Local / "keep.cfg") + ",1").Code, 0);
  ExpectSameRecording(SampleSet("sample_ascii.cfg"), Local / "keep.cfg");
}

TEST_F(OpDriver, DamagedConfigurationIsReported) {
  Open();
  auto rec = Rec(5);
  rec.Cfg = "not a configuration\r\n";
  ASSERT_TRUE(Dev.AddOpRecording("FAULT", rec, ""));
  const Reply r = Exec("REC_READ=FAULT,A:\\R_FAULT\\R00005.cfg," + Local.Path + "/*,1");
  EXPECT_EQ(r.Code, rc::ComtradeError);
  EXPECT_FALSE(r.Err.empty());
  // Nothing of a recording that is refused stays in the container, not even its raw files.
  EXPECT_EQ(r.Out, "");
  EXPECT_TRUE(fs::is_empty(Local.Path));
  EXPECT_EQ(Exec("REC_READ=FAULT,A:\\R_FAULT\\R00005.cfg," + Local.Path + "/*").Code, rc::BadParams);
}

// The main ring of 10 records a file holding events 0 to 12 (file 1 being written at
// position 3), one table of reads.
TEST_F(OpDriver, EventLogReadWholeAndInWindows) {
  Dev.Service().SetRing(10, 3);
  for (int i = 0; i < 13; ++i) Dev.Service().AddEvent(static_cast<uint16_t>(100 + i), "2026-01-02 03:04:05.006");
  for (int i = 0; i < 3; ++i) Dev.Service().AddEvent(static_cast<uint16_t>(i), "2026-01-02 03:04:05.006", true);
  Open();
  struct Case {
    std::string Cmd;
    std::vector<int> Ids;
  };
  const Case cases[] = {
      {"EVENTS_GET=EVENTS,-1,0", {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"EVENTS_GET=EVENTS,-1,-2", {12, 11}},              // inside the file being written
      {"EVENTS_GET=EVENTS,-1,-5", {12, 11, 10, 9, 8}},    // across the file boundary, newest first
      {"EVENTS_GET=EVENTS,5,-3", {5, 4, 3}},              // up to an event of the older file
      {"EVENTS_GET=EVENTS,-1,10", {}},                    // nothing after the newest
      {"EVENTS_GET=SRV_EVENTS,-1,0", {2, 1, 0}},
      {"EVENTS_GET=SRV_EVENTS,-1,-2", {2, 1}},
  };
  for (const Case& c : cases) {
    const Reply r = Exec(c.Cmd);
    ASSERT_EQ(r.Code, 0) << c.Cmd << " " << r.Err;
    EXPECT_EQ(EventIds(r.Out), c.Ids) << c.Cmd;
  }
  auto first = LoadReply<TXEventList>(Exec("EVENTS_GET=EVENTS,-1,-1").Out);
  ASSERT_EQ(first->ChildCount(), 1u);
  EXPECT_EQ(first->GetItem(0)->Code, 112);

  // A damaged record is left out and not counted.
  ASSERT_TRUE(Dev.Service().DamageEvent(11));
  EXPECT_EQ(EventIds(Exec("EVENTS_GET=EVENTS,-1,0").Out), (std::vector<int>{12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));

  // Counts the ring cannot have give an empty list.
  for (const char* answer : {"NR=5;FILENR=3;POS=1;EVPERFILE=10;MAXFILENR=3", "NR=5;FILENR=1;POS=1;EVPERFILE=10;MAXFILENR=4",
                             "NR=5;FILENR=0;POS=1;EVPERFILE=0;MAXFILENR=3", "NR=5;FILENR=2;POS=1;EVPERFILE=10;MAXFILENR=2",
                             "NR=5;POS=1"}) {
    Dev.Service().SetEventStatusAnswer(answer);
    const Reply r = Exec("EVENTS_GET=EVENTS,-1,0");
    EXPECT_EQ(r.Code, 0) << answer;
    EXPECT_TRUE(EventIds(r.Out).empty()) << answer;
  }
  EXPECT_EQ(Exec("EVENTS_GET=OTHER,1,1").Code, rc::BadEventName);
}

TEST_F(OpDriver, EventDefinitions) {
  Open();
  const Reply r = Exec("EVENTS_GETDEF");
  ASSERT_EQ(r.Code, 0) << r.Err;
  auto list = LoadReply<TXEvDefList>(r.Out);
  ASSERT_EQ(list->ChildCount(), 5u);  // the malformed line is skipped
  EXPECT_EQ(list->GetItem(0)->Txt, "Załączenie zasilania");
  EXPECT_EQ(list->GetItem(0)->Status, "ON");
  EXPECT_EQ(list->GetItem(1)->Priority, 1);
}

// Events whose code the device defines come with no text of their own (the definition
// gives it); an event of a code it does not define says so.
TEST_F(OpDriver, EventOfAnUndefinedCodeSaysSo) {
  for (uint16_t code : {1, 3, 5, 9}) Dev.Service().AddEvent(code, "2026-01-02 03:04:05.006");
  Open();
  const Reply r = Exec("EVENTS_GET=EVENTS,-1,0");
  ASSERT_EQ(r.Code, 0) << r.Err;
  auto list = LoadReply<TXEventList>(r.Out);
  std::vector<std::string> texts;
  for (size_t i = 0; i < list->ChildCount(); ++i)
    texts.push_back(std::to_string(list->GetItem(i)->Code) + ":" + list->GetItem(i)->Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"9:Nieznane zdarzenie (kod 9)", "5:", "3:", "1:"}));
}

// This library reads a recording's ".cfg" by the older rules: each broken rule is a
// damaged recording (111) whose text names the line.
TEST_F(OpDriver, ConfigurationRulesOfTheOlderRevision) {
  const std::string cfg = ReadText(SampleSet("sample_ascii.cfg"));
  const auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string Cfg;
    std::string Error;
  };
  const Case cases[] = {
      // A revision year without the time multiplier after the file type.
      {replaced(replaced(cfg, ",2013", ",1999"), "ASCII\n1\n", "ASCII\n"), "Błąd w "},
      // No sample rates, and the next line does not begin with 0.
      {replaced(cfg, "60\n1\n1200,40\n", "60\n0\n1,40\n"), "W linii 13 powinno być 0"},
  };
  Open();
  int n = 20;
  for (const Case& c : cases) {
    auto rec = Rec(n);
    rec.Cfg = c.Cfg;
    rec.Dat = ReadText(SampleSet("sample_ascii.dat"));
    ASSERT_TRUE(Dev.AddOpRecording("FAULT", rec, ""));
    const std::string name = "A:\\R_FAULT\\R000" + std::to_string(n++) + ".cfg";
    const Reply r = Exec("REC_READ=FAULT," + name + "," + Local.Path + "/*,1");
    EXPECT_EQ(r.Code, rc::ComtradeError) << c.Error;
    EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
  }
  // The primary/secondary flag's value is not checked.
  auto rec = Rec(30);
  rec.Cfg = replaced(cfg, "933,1,s\n", "933,1,x\n");
  rec.Dat = ReadText(SampleSet("sample_ascii.dat"));
  ASSERT_TRUE(Dev.AddOpRecording("FAULT", rec, ""));
  const Reply ok = Exec("REC_READ=FAULT,A:\\R_FAULT\\R00030.cfg," + Local.Path + "/*,1");
  EXPECT_EQ(ok.Code, 0) << ok.Err;
}
