// Event records, event windows, event definitions and measurements, alone and against
// the simulated recorder through the TCP module.

#include <gtest/gtest.h>

#include <cstring>

#include "Cp1250.h"
#include "RecorderEvents.h"
#include "MrlnLinkFixture.h"
#include "ReplyDocument.h"

using namespace corvanta;
using namespace corvanta::testing_mrln;

namespace {

// Values are ints so that bytes above 0x7F can be written plainly; the cast keeps the low eight
// bits. Zero bytes survive because each is appended singly, not taken from a C string.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// The second is nr % 60, so it stays valid for every number: event 97 gets second 37.
std::string Record(uint32_t nr, uint16_t code = 1) {
  return MakeEventRecord(nr, {2009, 1, 15, 12, 30, static_cast<int>(nr % 60), 250}, code);
}

// Records numbered from..to (inclusive), in file order.
std::string Records(uint32_t from, uint32_t to) {
  // Both ends are included, so Records(87, 96) is ten records of 16 bytes, with event n at byte
  // offset (n - 87) * 16. With from above to the result is empty.
  std::string s;
  for (uint32_t n = from; n <= to; ++n) s += Record(n);
  return s;
}

// Keeps the order of the list, so comparing with Range() checks the order of events as well as
// their presence.
std::vector<int> Ids(const TXEventList& list) {
  std::vector<int> ids;
  for (size_t i = 0; i < list.ChildCount(); ++i) ids.push_back(list.GetItem(i)->ID());
  return ids;
}

// Both ends are included in either direction: Range(99, 96) is 99, 98, 97, 96, and equal ends give
// one number. The result is never empty.
std::vector<int> Range(int from, int to) {  // descending when from > to
  std::vector<int> v;
  for (int i = from; from <= to ? i <= to : i >= to; from <= to ? ++i : --i) v.push_back(i);
  return v;
}

}  // namespace

TEST(MrlnEventRecord, CrcAndDecode) {
  const uint8_t three[] = {1, 2, 3};
  EXPECT_EQ(MakeCRC(three, 3), 0x6161);
  // The length given to CheckCRC includes the two CRC bytes at the end. Both bytes are 0x61 here,
  // so this check cannot show their order; the record built below does.
  const uint8_t five[] = {1, 2, 3, 0x61, 0x61};
  EXPECT_TRUE(CheckCRC(five, 5));
  EXPECT_FALSE(CheckCRC(three, 3));

  // The number is stored high byte first, 0x012C = 300, and so are the milliseconds, 0x00FA = 250,
  // and the code. The year byte counts from 2000.
  std::string rec = Bytes({0x00, 0x00, 0x01, 0x2C, 9, 1, 15, 12, 30, 5, 0x00, 0xFA, 0x00, 0x07});
  const uint16_t crc = MakeCRC(reinterpret_cast<const uint8_t*>(rec.data()), 14);
  // Unlike the other fields, the CRC goes low byte first.
  rec += Bytes({crc & 0xFF, crc >> 8});
  EXPECT_EQ(rec, MakeEventRecord(300, {2009, 1, 15, 12, 30, 5, 250}, 7));

  TScopedRegNodeList reg;
  InitXObject();
  InitXmlTools();
  auto list = NewNode<TXEventList>();
  EXPECT_EQ(BinEventToXml(*list, rec, 0), 0u);
  ASSERT_EQ(list->ChildCount(), 1u);
  const TXEvent& ev = *list->GetItem(0);
  EXPECT_EQ(ev.ID(), 300);
  EXPECT_EQ(ev.Code, 7);
  const TDateTimeParts t = DecodeDateTime(ev.Time);
  EXPECT_EQ(std::vector<int>({t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.MilliSecond}),
            std::vector<int>({2009, 1, 15, 12, 30, 5, 250}));
}

TEST(MrlnEventRecord, NewestFirstLimitBadCrcAndDates) {
  TScopedRegNodeList reg;
  InitXObject();
  InitXmlTools();
  std::string damaged = Record(11);
  // Byte 13 is the low byte of the code and lies under the CRC, so flipping one bit makes the
  // stored CRC wrong.
  damaged[13] ^= 0x01;
  // The CRC of this record is right; only its date is impossible. It must therefore be listed as
  // an event and not counted as damaged.
  std::string badDate = MakeEventRecord(13, {2009, 13, 40, 12, 0, 0, 0}, 5);
  const std::string file = Record(10) + damaged + Record(12) + badDate + Bytes({1, 2, 3});  // tail: no whole record
  struct Case {
    size_t Max;
    TEvRange Range;
    std::vector<int> Ids;
    size_t Bad;  // damaged records met before the walk ended
  } cases[] = {
      {0, {}, {13, 12, 10}, 1},
      {2, {}, {13, 12}, 0},
      {0, {10, 12}, {12, 10}, 1},
  };
  // The walk runs from the end of the data. With a limit of 2 it takes 13 and 12 and stops before
  // it meets damaged record 11, so nothing is counted. A limit of 0 means no limit. The range 10
  // to 12 hides 13, but 11 is still met and counted.
  for (const Case& c : cases) {
    auto list = NewNode<TXEventList>();
    EXPECT_EQ(BinEventToXml(*list, file, c.Max, c.Range), c.Bad);
    EXPECT_EQ(Ids(*list), c.Ids) << c.Max;
  }
  auto list = NewNode<TXEventList>();
  BinEventToXml(*list, badDate, 0);
  EXPECT_EQ(list->GetItem(0)->Time, 0.0);  // impossible date: time 0
}

TEST(MrlnEventWindow, StatusAnswers) {
  TEventStatus st;
  EXPECT_TRUE(st.LoadMain("NR=100;FILENR=1;POS=3;EVPERFILE=10;MAXFILENR=3"));
  EXPECT_EQ(st.EVPERFILE, 10);
  // FILENR counts from 0, so with MAXFILENR=3 the highest file is 2 and FILENR=3 is refused.
  for (const char* bad : {"NR=100;FILENR=3;POS=3;EVPERFILE=10;MAXFILENR=3",  // file outside the ring
                          "NR=100;FILENR=1;POS=3;EVPERFILE=10;MAXFILENR=4",  // more files than names
                          "NR=100;FILENR=1;POS=3;EVPERFILE=0;MAXFILENR=0",   // would loop for ever
                          "NR=100;FILENR=1;POS=3;EVPERFILE=10",              // missing count
                          "NR=x;FILENR=1;POS=3;EVPERFILE=10;MAXFILENR=3"})
    EXPECT_FALSE(TEventStatus().LoadMain(bad)) << bad;
  // The service log is one file, so the event counter and the write position are enough, but both
  // must be present.
  EXPECT_TRUE(TEventStatus().LoadService("NR=100;POS=40"));
  EXPECT_FALSE(TEventStatus().LoadService("NR=100"));
}

TEST(MrlnEventWindow, ServiceLog) {
  struct Case {
    int64_t NR, POS, ID, Cx, Start, Count, First, Last;
  } cases[] = {
      {100, 40, -1, -10, 30, 10, 90, 99},
      {100, 5, -1, -10, 0, 5, 95, 99},
      {100, 40, 95, 10, 36, 4, 96, 99},
      {100, 40, 90, -3, 28, 3, 88, 90},
      {100, 40, 500, -2, 38, 2, 98, 99},  // an ID beyond the newest is the newest
      {100, 40, 99, 5, 40, 0, 100, 99},   // nothing after the newest
  };
  for (const Case& c : cases) {
    TEventStatus st;
    st.NR = c.NR;
    st.POS = c.POS;
    // NR is the number of the next event and POS the next write position, so event n lies at POS -
    // NR + n. A negative Cx asks for that many events ending with ID itself; a positive one asks
    // for those after ID. For NR=100, POS=40, ID=90, Cx=-3 that is 88..90, from 40 - 100 + 88 =
    // 28. ID -1 stands for the newest.
    const TEvWindow w = ServiceEventWindow(st, c.ID, c.Cx);
    EXPECT_EQ(w.Count, c.Count) << c.ID << " " << c.Cx;
    // An empty window has nothing to read, so its start and range are not compared.
    if (w.Count == 0) continue;
    EXPECT_EQ(w.Start, c.Start) << c.ID << " " << c.Cx;
    EXPECT_EQ(w.Range.First, c.First);
    EXPECT_EQ(w.Range.Last, c.Last);
  }
}

TEST(MrlnEventWindow, MainRing) {
  struct Case {
    int64_t NR, FILENR, POS, ID, Cx;
    int64_t File, Start, Count, First, Last;
  } cases[] = {
      {100, 1, 3, -1, -3, 1, 0, 3, 97, 99},    // in the file being written
      {100, 1, 3, -1, -5, 0, 8, 5, 95, 99},    // begins in the file before
      {100, 1, 3, 94, -4, 0, 4, 4, 91, 94},    // wholly in the file before
      {100, 1, 3, 80, -4, 2, 0, 4, 77, 80},    // in the oldest file
      {100, 1, 3, 60, -4, 0, 0, 0, 0, 0},      // older than the ring
      {100, 1, 3, 94, 3, 0, 8, 3, 95, 97},     // after ID, into the next file
      {101, 2, 10, 5, -10, 0, 0, 0, 0, 0},     // cut at the oldest, but older than the ring
      {11, 1, 1, 5, -10, 0, 0, 6, 0, 5},       // cut at event 0: only events up to ID
      {5, 0, 5, -1, -10, 0, 0, 5, 0, 4},       // a short log fits whole, the oldest included
      {10, 1, 0, -1, -10, 0, 0, 10, 0, 9},     // exactly N events: the whole first file
  };
  for (const Case& c : cases) {
    TEventStatus st;
    st.NR = c.NR;
    st.FILENR = c.FILENR;
    st.POS = c.POS;
    st.EVPERFILE = 10;
    st.MAXFILENR = 3;
    // With NR=100, FILENR=1, POS=3, file 1 holds 97..99 at its start, file 0 holds 87..96 and file
    // 2 holds 77..86. Five events back from the newest begin at 95, which is record 95 - 87 = 8 of
    // file 0, and run on into file 1. Events below 77 have been overwritten.
    const TEvWindow w = MainEventWindow(st, c.ID, c.Cx);
    EXPECT_EQ(w.Count, c.Count) << c.ID << " " << c.Cx;
    if (w.Count == 0) continue;
    EXPECT_EQ(w.File, c.File) << c.ID << " " << c.Cx;
    EXPECT_EQ(w.Start, c.Start) << c.ID << " " << c.Cx;
    EXPECT_EQ(w.Range.First, c.First) << c.ID << " " << c.Cx;
    EXPECT_EQ(w.Range.Last, c.Last) << c.ID << " " << c.Cx;
  }
}

TEST(MrlnEventDefs, Lines) {
  TScopedRegNodeList reg;
  InitXObject();
  InitXmlTools();
  auto list = NewNode<TXEvDefList>();
  // The fields are code, priority, text and status. The status may be left out, as the next line
  // shows.
  EXPECT_TRUE(StrToEvent(*list, "12|1|Zadziałanie zabezpieczenia|1"));
  EXPECT_TRUE(StrToEvent(*list, "13|2|Bez statusu"));
  // An empty or non-numeric priority, a bad code and a code too large for 32 bits are refused.
  // Refused lines must add no node, which the count of two below confirms.
  for (const char* bad : {"12||x", "a|1|x", "12|b|x", "", "99999999999|1|x"}) EXPECT_FALSE(StrToEvent(*list, bad)) << bad;
  ASSERT_EQ(list->ChildCount(), 2u);
  EXPECT_EQ(list->GetItem(0)->Code(), 12);
  EXPECT_EQ(list->GetItem(0)->XName(), "12");
  EXPECT_EQ(list->GetItem(0)->Priority, 1);
  EXPECT_EQ(list->GetItem(0)->Txt, "Zadziałanie zabezpieczenia");
  EXPECT_EQ(list->GetItem(0)->Status, "1");
  EXPECT_EQ(list->GetItem(1)->Status, "");
}

// ---- against the simulated recorder ----------------------------------------------------

class MrlnEventsDevice : public MrlnLinkTest {
protected:
  void SetUp() override {
    MrlnLinkTest::SetUp();
    // The handlers read the status strings when the command arrives, so a test changes the
    // recorder's answer just by assigning to MainStatus or ServiceStatus between calls.
    Dev.OnShell("EVENTSTATUS", [this](sim::SimDevice&, std::string_view) {
      return sim::SimDevice::ShellAnswer{sim::stOk, MainStatus};
    });
    Dev.OnShell("REGSTATUS", [this](sim::SimDevice&, std::string_view) {
      return sim::SimDevice::ShellAnswer{sim::stOk, ServiceStatus};
    });
    Dev.Files().MakeFolder("A:\\EVENTS");
  }
  // An empty result can mean either no events or a failed command, so the code returned in r has
  // to be checked as well.
  std::vector<int> Get(const std::string& log, const std::string& id, const std::string& count, int32_t& r) {
    TCmdParser c = Command("EVENTS_GET", {log, id, count});
    r = TRecorderEvents(*Link, Meas).GetEvents(c);
    if (c.OutStr.empty()) return {};
    return Ids(*LoadReply<TXEventList>(c.OutStr));
  }
  std::string MainStatus, ServiceStatus;
  TMeasState Meas;
};

TEST_F(MrlnEventsDevice, ServiceWindowsReadOnlyTheRecordsAsked) {
  // Event 60 is at position 0 and event 99 at position 39, so POS=40 is the next free position and
  // agrees with NR=100.
  Dev.PutFile("F:\\SYS_REC", Records(60, 99));  // positions 0..39
  ServiceStatus = "NR=100;POS=40";
  int32_t r = -1;
  EXPECT_EQ(Get("SRV_EVENTS", "-1", "-10", r), Range(99, 90));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Get("SRV_EVENTS", "95", "10", r), Range(99, 96));
  EXPECT_EQ(Get("SRV_EVENTS", "-1", "0", r).size(), 40u);  // the whole log
  ServiceStatus = "NR=100";                                // no position: nothing to go by
  EXPECT_EQ(Get("SRV_EVENTS", "-1", "-10", r), std::vector<int>());
  EXPECT_EQ(r, 0);
  // The newest five would be 195..199 at positions 75..79, but the file ends after position 39.
  // The answer must be empty, not whatever records the file does have.
  ServiceStatus = "NR=200;POS=80";  // counters the file does not match: never other events
  EXPECT_EQ(Get("SRV_EVENTS", "-1", "-5", r), std::vector<int>());
}

TEST_F(MrlnEventsDevice, MainRingWindowsAcrossFilesAndWholeLog) {
  // Ten records a file; file 1 being written at position 3 (events 97..99 there, the
  // rest of it from the lap before), file 0 with 87..96, file 2 with 77..86.
  Dev.PutFile("A:\\EVENTS\\EVENTS1.DAT", Records(87, 96));
  // The files on the device are numbered from 1, so FILENR=1 is EVENTS2.DAT. Its first three
  // records are new; the other seven are still those of the lap before.
  std::string current = Records(97, 99) + Records(70, 76);
  Dev.PutFile("A:\\EVENTS\\EVENTS2.DAT", current);
  std::string oldest = Records(77, 86);
  // Event 82 is record 82 - 77 = 5 of this file, hence the offset 16 * 5. The fill leaves a record
  // whose CRC does not match.
  oldest.replace(16 * 5, 16, std::string(16, '\x55'));  // event 82 damaged
  Dev.PutFile("A:\\EVENTS\\EVENTS3.DAT", oldest);
  MainStatus = "NR=100;FILENR=1;POS=3;EVPERFILE=10;MAXFILENR=3";
  int32_t r = -1;
  EXPECT_EQ(Get("EVENTS", "-1", "-5", r), Range(99, 95));  // across the file boundary
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Get("EVENTS", "94", "3", r), Range(97, 95));
  // Six events are asked for, 80..85, and five come back: the damaged one is left out and reported
  // in the log, and the read still succeeds.
  EXPECT_EQ(Get("EVENTS", "85", "-6", r), std::vector<int>({85, 84, 83, 81, 80}));
  EXPECT_NE(Log.find("CRC: 1\\w\\n"), std::string::npos);
  EXPECT_EQ(Get("EVENTS", "50", "-3", r), std::vector<int>());  // older than the ring
  EXPECT_EQ(r, 0);

  Sim.ClearRequests();
  Dev.ClearCounters();
  const std::vector<int> all = Get("EVENTS", "-1", "0", r);
  EXPECT_EQ(r, 0);
  // Current file first, then the one before it, then the oldest.
  std::vector<int> expected = Range(76, 70);
  // A whole-log read applies no number range and walks each file from its last record back. The
  // leftovers 76..70 at the end of the current file therefore come before the new events 99..97.
  for (int v : Range(99, 97)) expected.push_back(v);
  for (int v : Range(96, 87)) expected.push_back(v);
  for (int v : Range(86, 77))
    if (v != 82) expected.push_back(v);
  EXPECT_EQ(all, expected);

  // A status that cannot be used gives no events and code 0, while an unknown log name below is an
  // error. Log names are case-sensitive.
  MainStatus = "NR=100;FILENR=1;POS=3;EVPERFILE=10;MAXFILENR=9";
  EXPECT_EQ(Get("EVENTS", "-1", "-5", r), std::vector<int>());
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Get("events", "-1", "-5", r), std::vector<int>());
  EXPECT_EQ(r, rc::BadEventName);
}

TEST_F(MrlnEventsDevice, YoungRingAndFailedStatus) {
  Dev.PutFile("A:\\EVENTS\\EVENTS1.DAT", Records(1, 4));
  // The ring is still in its first file and the other two do not exist yet. A whole-log read must
  // succeed without them.
  MainStatus = "NR=5;FILENR=0;POS=4;EVPERFILE=10;MAXFILENR=3";
  int32_t r = -1;
  EXPECT_EQ(Get("EVENTS", "-1", "0", r), Range(4, 1));
  EXPECT_EQ(r, 0);
  // Replaces the handler set in SetUp. A status command that itself fails must return an error,
  // unlike a status text that merely makes no sense.
  Dev.OnShell("EVENTSTATUS", [](sim::SimDevice&, std::string_view) {
    return sim::SimDevice::ShellAnswer{-5, ""};
  });
  Get("EVENTS", "-1", "0", r);
  EXPECT_NE(r, 0);
}

// A log shorter than the newest N asked for is read whole, its first event included.
TEST_F(MrlnEventsDevice, ShortLogFitsTheNewestWindowWhole) {
  Dev.PutFile("A:\\EVENTS\\EVENTS1.DAT", Records(0, 4));
  MainStatus = "NR=5;FILENR=0;POS=5;EVPERFILE=100;MAXFILENR=3";
  int32_t r = -1;
  // Asking for 100 of five events is cut to 0..4. Asking for exactly five gives the same, and
  // asking for four drops event 0, so the cut neither loses nor adds an event at the edge.
  EXPECT_EQ(Get("EVENTS", "-1", "-100", r), Range(4, 0));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Get("EVENTS", "-1", "-5", r), Range(4, 0));
  EXPECT_EQ(Get("EVENTS", "-1", "-4", r), Range(4, 1));
  EXPECT_EQ(Get("EVENTS", "2", "-100", r), Range(2, 0));
}

TEST_F(MrlnEventsDevice, DefinitionsFromTheDevice) {
  Dev.PutFile("A:\\EVENT.TXT", Utf8ToCp1250("12|1|Zadziałanie zabezpieczenia|1\r\n12||x\r\n7|0|Start\r\n"));
  TCmdParser c = Command("EVENTS_GETDEF");
  ASSERT_EQ(TRecorderEvents(*Link, Meas).GetEvDef(c), 0);
  auto defs = LoadReply<TXEvDefList>(c.OutStr);
  // The line with an empty priority is skipped without failing the command. The file is in code
  // page 1250, and the texts come back as UTF-8.
  ASSERT_EQ(defs->ChildCount(), 2u);
  EXPECT_EQ(defs->FindEv(12)->Txt, "Zadziałanie zabezpieczenia");
  EXPECT_EQ(defs->FindEv(7)->Txt, "Start");
}

TEST_F(MrlnEventsDevice, MeasurementStamps) {
  Dev.PutFile("A:\\MEAS.XML",
              "<GROUP NAME=\"MEAS\"><ITEM NAME=\"U1\" TYPE=\"FLOAT\" VALUE=\"1.5\"/></GROUP>");
  Dev.PutFile("M:\\MEAS", std::vector<uint8_t>{0x01, 0xAB, 0x00});
  TRecorderEvents ev(*Link, Meas);
  TCmdParser def = Command("MEASURE_GETDEF");
  ASSERT_EQ(ev.GetMeasureDef(def), 0);
  EXPECT_NE(def.OutStr.find("U1"), std::string::npos);
  std::vector<int32_t> codes;
  std::string lastOut;
  // The same object serves all four reads because the stamp seen earlier decides the result. Round
  // 2 finds a different stamp and returns MeasureDefChanged without data; round 3 sees that stamp
  // again and succeeds.
  for (int i = 0; i < 4; ++i) {
    if (i == 2) Dev.PutFile("M:\\MEAS", std::vector<uint8_t>{0x02});  // a new stamp
    TCmdParser c = Command("MEASURE_GETDATA");
    codes.push_back(ev.GetMeasureData(c));
    if (i == 0) lastOut = c.OutStr;
    if (i == 2) {
      EXPECT_TRUE(c.OutStr.empty());
    }
  }
  EXPECT_EQ(codes, std::vector<int32_t>({0, 0, rc::MeasureDefChanged, 0}));
  // Each byte becomes two upper-case hex digits, and the zero byte at the end is kept.
  EXPECT_EQ(lastOut, "01AB00");

  // A definition file that is not XML and one that is absent give different codes, and the bad one
  // must not pass its text on.
  Dev.PutFile("A:\\MEAS.XML", "no XML here");
  TCmdParser bad = Command("MEASURE_GETDEF");
  EXPECT_EQ(ev.GetMeasureDef(bad), rc::BadCfgFile);
  EXPECT_TRUE(bad.OutStr.empty()) << bad.OutStr << Log;
  Dev.Files().Remove("A:\\MEAS.XML");
  TCmdParser missing = Command("MEASURE_GETDEF");
  EXPECT_EQ(ev.GetMeasureDef(missing), rc::FileNotFound);
}
