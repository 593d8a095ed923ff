// The simulated Mrln recorder as the file session sees it: index files, stamps, shell
// words, the progress file of long commands and the transfer counters.

#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "DevsimProcess.h"
#include "MrlnSimDevice.h"
#include "SimSession.h"

using namespace corvanta::sim;

namespace {

// A recording whose contents are fixed and short, so a test can compare whole files and recognise
// the reason at the end of an index line.
MrlnSimDevice::Recording Rec(int number, const std::string& trigger) {
  MrlnSimDevice::Recording r;
  r.Number = number;
  r.Trigger = trigger;
  r.Cfg = "cfg";
  r.Dat = "data";
  r.Reason = "Zwarcie";
  return r;
}

}  // namespace

TEST(MrlnSimDevice, IndexFilesFollowTheRecordings) {
  MrlnSimDevice d;
  const uint32_t s = OpenTestSession(d);
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\LIST.TXT"), "");
  EXPECT_EQ(ReadAll(d, s, "A:\\R_STATE\\LIST.TXT"), "<none>");  // only the PLC has it
  const auto before = d.FileGuid("A:\\R_FAULT\\LIST.TXT");

  // The number 12 goes to the main list and 3, with the last argument true, to the test list. The
  // container STATE does not exist on this device, so adding to it is refused.
  ASSERT_TRUE(d.AddRecording("FAULT", Rec(12, "2009-01-15 12:34:56.250")));
  ASSERT_TRUE(d.AddRecording("FAULT", Rec(3, "2009-01-15 08:00:00.000"), true));
  EXPECT_FALSE(d.AddRecording("STATE", Rec(1, "2009-01-15 08:00:00.000")));
  // The line starts with the number, the acknowledgement flag and, in the fourth field, the
  // trigger time. Recording 3 is absent because the test list has an index of its own.
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\LIST.TXT"),
            "12;0;1;2009-01-15 12:34:56.250;7;1.0;0000-00-00 00:00:00.000;0;0;Zwarcie\r\n");
  // File names carry the number padded to five digits: 12 gives R00012 in the container's folder,
  // and 3 from the test list gives P00003 under TEST.
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\R00012.cfg"), "cfg");
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\TEST\\P00003.dat"), "data");
  const auto after = d.FileGuid("A:\\R_FAULT\\LIST.TXT");
  ASSERT_TRUE(before && after);
  EXPECT_FALSE(before->d1 == after->d1 && before->d2 == after->d2);  // every write gives a new stamp
  // Both counts are 1 although two recordings were added: the one in the test list is not counted.
  EXPECT_EQ(ReadAll(d, s, "M:I_FAULT").rfind("FILE_CNT=1\r\nUNACK_CNT=1\r\n", 0), 0u);

  // Acknowledge, move to the archive, delete: the shell words of the recorder.
  EXPECT_EQ(d.Shell(s, "REC_ACK=FAULT,\"A:/5CR_FAULT/5CR00012.cfg\"").Status, stOk);
  // The path was quoted, had forward slashes and used other name prefixes than the files read
  // above, and it still found recording 12.
  EXPECT_TRUE(d.Recordings("FAULT")[0].Ack);
  // Here the recording is named by its bare number. Its archive place comes from the trigger time:
  // 2009-01-15 12:34:56.250 gives folder 20090115 and name 12_34_56, without the milliseconds.
  EXPECT_EQ(d.Shell(s, "REC_SHIFTTOARCHIW=FAULT,12").Status, stOk);
  EXPECT_TRUE(d.Recordings("FAULT").empty());
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\R00012.cfg"), "<none>");
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\ARCHIW\\20090115\\12_34_56.cfg"), "cfg");
  EXPECT_EQ(d.ArchiveRecordings("FAULT", "20090115").size(), 1u);
  EXPECT_EQ(d.Shell(s, "REC_DELFILE=FAULT,A:\\R_FAULT\\TEST\\P00003.cfg").Status, stOk);
  // The same delete again finds nothing, which shows that the first one really removed the
  // recording.
  EXPECT_EQ(d.Shell(s, "REC_DELFILE=FAULT,A:\\R_FAULT\\TEST\\P00003.cfg").Status, stNotFound);
  EXPECT_EQ(d.Shell(s, "REC_ACK=XYZ,1").Status, stNotFound);
}

TEST(MrlnSimDevice, LongCommandsWriteTheProgressFile) {
  MrlnSimDevice d;
  const uint32_t s = OpenTestSession(d);
  // The last argument false leaves the day's index unwritten, so the build command below has
  // something to create.
  ASSERT_TRUE(d.AddArchiveRecording("FAULT", "20090115", Rec(1, "2009-01-15 08:05:09.000"), false));
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\ARCHIW\\20090115\\LIST.TXT"), "<none>");

  EXPECT_EQ(d.Shell(s, "REC_BUILDONEARCHIWSPS=FAULT,A:\\R_FAULT\\ARCHIW\\20090115").Status, stOk);
  // The progress file ends with a closing line, *DONE* here and *ERROR* after the failing command
  // below.
  EXPECT_EQ(ReadAll(d, s, "M:ST"), "step 1\r\n*DONE*\r\n");
  EXPECT_NE(ReadAll(d, s, "A:\\R_FAULT\\ARCHIW\\20090115\\LIST.TXT").find("1;0;1;2009-01-15 08:05:09.000"),
            std::string::npos);
  // A new long command starts a new progress file.
  d.SetLongCommandResult(true, "");
  EXPECT_EQ(d.Shell(s, "REC_CLEARARCHIWSPS=FAULT").Status, stOk);
  // The result was set to fail with no text of its own, so the closing line stands alone; a
  // leftover "step 1" would mean the old file had been continued.
  EXPECT_EQ(ReadAll(d, s, "M:ST"), "*ERROR*\r\n");
  // The simulated failure shows in the progress file only: the index is removed all the same.
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\ARCHIW\\20090115\\LIST.TXT"), "<none>");
}

// A device that takes a while to rewrite an index after an acknowledgement shows the
// old list until it has; a running long command's output grows the progress file.
TEST(MrlnSimDevice, LateIndexRewriteAndGrowingProgress) {
  MrlnSimDevice d;
  const uint32_t s = OpenTestSession(d);
  ASSERT_TRUE(d.AddRecording("FAULT", Rec(12, "2009-01-15 12:34:56.250")));
  // Must be set before the acknowledgement, whose index rewrite it holds back.
  d.SetListRewriteDelay(200);
  EXPECT_EQ(d.Shell(s, "REC_ACK=FAULT,12").Status, stOk);
  // The second field is still 0 here, although the command has already answered stOk.
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\LIST.TXT").rfind("12;0;1;", 0), 0u);
  // Polling with a generous limit lets the test go on as soon as the new list appears. The steady
  // clock keeps the limit right if the system time is changed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string index;
  do {
    index = ReadAll(d, s, "A:\\R_FAULT\\LIST.TXT");
    if (index.rfind("12;1;1;", 0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  // Checked again after the loop, because the loop also ends when the time runs out; the last
  // index read is then printed.
  EXPECT_EQ(index.rfind("12;1;1;", 0), 0u) << index;

  // With -1 the command writes its text without a closing line, so the test can add that line
  // itself, as a command still running would.
  d.SetLongCommandResult(false, "step 1\r\n", -1);
  EXPECT_EQ(d.Shell(s, "REC_BUILDMAINSPS=FAULT").Status, stOk);
  d.AppendProgress("*DONE*\r\n");
  EXPECT_EQ(ReadAll(d, s, "M:ST"), "step 1\r\n*DONE*\r\n");
}

TEST(MrlnSimDevice, StatusCountersAndSessions) {
  // The argument true gives the device the STATE container, which the default device in the first
  // test refuses.
  MrlnSimDevice d(true);
  uint32_t s = OpenTestSession(d);
  EXPECT_EQ(d.Shell(s, "STATUS").Text, "ERR=0;NEW_DATA=0;PICK_UP=0;DISK_FREE=45;FAULT=3;TRENDS=1;RSTATE=2;BLOKED=0;TEST=0");
  ASSERT_TRUE(d.AddRecording("STATE", Rec(1, "2009-01-15 08:00:00.000")));
  d.Shell(s, "REC_TESTMODE=1");
  d.Shell(s, "REC_START=STATE,1");
  // Level triggering of STATE raised RSTATE from 2 to 3 and set PICK_UP; NEW_DATA and TEST went
  // from 0 to 1 as well. The other fields keep their starting values.
  EXPECT_EQ(d.Shell(s, "STATUS").Text, "ERR=0;NEW_DATA=1;PICK_UP=1;DISK_FREE=45;FAULT=3;TRENDS=1;RSTATE=3;BLOKED=0;TEST=1");
  d.Shell(s, "REC_CLRPICKUP=STATE");
  d.Shell(s, "REC_DISABLE=true");
  // Clearing the pick-up leaves NEW_DATA and RSTATE as they were: the level start is still on, as
  // nothing has switched it off.
  EXPECT_EQ(d.Shell(s, "STATUS").Text, "ERR=0;NEW_DATA=1;PICK_UP=0;DISK_FREE=45;FAULT=3;TRENDS=1;RSTATE=3;BLOKED=1;TEST=1");
  EXPECT_EQ(d.Shell(s, "CHECKONLINE").Text, "OK");

  // Drops the reads made so far, so the counts below cover just the next two.
  d.ClearCounters();
  ReadAll(d, s, "A:\\R_STATE\\LIST.TXT");
  ReadAll(d, s, "a:/r_state/list.txt");
  // The two spellings differ in case and in slashes but count as one file: 2 reads under one name,
  // and 2 in total.
  EXPECT_EQ(d.ReadCount("A:\\R_STATE\\LIST.TXT"), 2);
  EXPECT_EQ(d.TotalReads(), 2);
  EXPECT_GT(d.BytesRead(), 0u);

  d.ForgetSessions();
  // The old session number is refused until a new session is opened, which is why s is not const
  // in this test.
  EXPECT_EQ(d.Shell(s, "STATUS").Status, stBadSession);
  s = OpenTestSession(d);
  EXPECT_EQ(d.Shell(s, "STATUS").Status, stOk);
}

// The start command: a pulse records at once; level triggering sets the container's
// running and writing bits until it is switched off, which stores what was recorded.
TEST(MrlnSimDevice, StartCommandRecords) {
  MrlnSimDevice d;
  const uint32_t s = OpenTestSession(d);
  // Container fields that start at 0 make the bits set below easy to see. This text has no
  // NEW_DATA, yet the answers after a recording show it, placed behind ERR.
  d.SetStatusAnswer("ERR=0;PICK_UP=0;FAULT=0;TRENDS=0;BLOKED=0;TEST=0");
  ASSERT_TRUE(d.AddRecording("FAULT", Rec(7, "2009-01-15 12:34:56.250")));
  EXPECT_EQ(d.Shell(s, "REC_START=FAULT,P").Status, stOk);
  std::vector<MrlnSimDevice::Recording> list = d.Recordings("FAULT");
  ASSERT_EQ(list.size(), 2u);
  // The new number follows the 7 already in the list; in the empty TRENDS container below,
  // numbering starts at 1.
  EXPECT_EQ(list[1].Number, 8);
  EXPECT_FALSE(list[1].Ack);
  EXPECT_EQ(list[1].Length, "0.100");
  // The set written is a COMTRADE set whose trigger time is the index line's.
  const std::string cfg = ReadAll(d, s, "A:\\R_FAULT\\R00008.cfg");
  const std::string& t = list[1].Trigger;
  // The cuts below rely on the fixed layout "2009-01-15 12:34:56.250", which is 23 characters
  // long.
  ASSERT_EQ(t.size(), 23u) << t;
  // Turns the index time into the COMTRADE form, day first and with microseconds: "2009-01-15
  // 12:34:56.250" becomes "15/01/2009,12:34:56.250000". The file type follows directly, so this is
  // the second of the two time lines, the trigger.
  EXPECT_NE(cfg.find(t.substr(8, 2) + "/" + t.substr(5, 2) + "/" + t.substr(0, 4) + "," + t.substr(11) + "000\r\nASCII"),
            std::string::npos)
      << cfg;
  EXPECT_EQ(std::count(cfg.begin(), cfg.end(), '\n'), 11);
  const std::string dat = ReadAll(d, s, "A:\\R_FAULT\\R00008.dat");
  // One line for each sample: 100 samples for the length of 0.100 listed above.
  EXPECT_EQ(std::count(dat.begin(), dat.end(), '\n'), 100);
  EXPECT_NE(ReadAll(d, s, "A:\\R_FAULT\\LIST.TXT").find("\r\n8;0;1;" + t + ";"), std::string::npos);
  EXPECT_EQ(d.Shell(s, "STATUS").Text, "ERR=0;NEW_DATA=1;PICK_UP=1;FAULT=0;TRENDS=0;BLOKED=0;TEST=0");

  EXPECT_EQ(d.Shell(s, "REC_START=TRENDS,1").Status, stOk);
  EXPECT_EQ(d.Shell(s, "REC_START=TRENDS,1").Status, stOk);  // already running: one recording still
  EXPECT_TRUE(d.Recordings("TRENDS").empty());
  // TRENDS=3 is the running and writing bits together, 1 + 2; it falls back to 0 once the start is
  // switched off.
  EXPECT_EQ(d.Shell(s, "STATUS").Text, "ERR=0;NEW_DATA=1;PICK_UP=1;FAULT=0;TRENDS=3;BLOKED=0;TEST=0");
  EXPECT_EQ(d.Shell(s, "REC_START=TRENDS,0").Status, stOk);
  // Two start commands and one stop store a single recording.
  ASSERT_EQ(d.Recordings("TRENDS").size(), 1u);
  EXPECT_EQ(d.Recordings("TRENDS")[0].Number, 1);
  EXPECT_EQ(d.Shell(s, "STATUS").Text, "ERR=0;NEW_DATA=1;PICK_UP=1;FAULT=0;TRENDS=0;BLOKED=0;TEST=0");
  EXPECT_EQ(d.Shell(s, "REC_START=TRENDS,0").Status, stOk);  // not running: nothing stored
  EXPECT_EQ(d.Recordings("TRENDS").size(), 1u);

  EXPECT_EQ(d.Shell(s, "REC_START=FAULT").Status, stOk);  // no mode: an impulse
  EXPECT_EQ(d.Recordings("FAULT").size(), 3u);
  // In turn: a parameter too many, an unknown mode, a container this device does not have, an
  // unknown container, and no parameters. All give stError, unlike REC_ACK, which answers
  // stNotFound for an unknown container.
  for (const char* bad : {"REC_START=FAULT,P,1", "REC_START=FAULT,X", "REC_START=STATE,P", "REC_START=XYZ,P", "REC_START"})
    EXPECT_EQ(d.Shell(s, bad).Status, stError) << bad;
  EXPECT_EQ(d.Recordings("FAULT").size(), 3u);
}

// COMTRADE sets as archived recordings, in the day folders of their trigger times; devsim
// serves them with --archive.
TEST(MrlnSimDevice, ArchiveSeededFromAFolder) {
  namespace fs = std::filesystem;
  // The process number keeps test runs that go on at the same time out of each other's folders.
  const fs::path folder = fs::temp_directory_path() / ("mrlnsim_archive_" + std::to_string(getpid()));
  fs::create_directories(folder);
  auto write = [&](const char* name, const std::string& trigger) {
    const MrlnSimDevice::Recording r = MrlnSimDevice::MakeRecording(trigger, 0.05, "");
    std::ofstream(folder / (std::string(name) + ".cfg"), std::ios::binary) << r.Cfg;
    std::ofstream(folder / (std::string(name) + ".dat"), std::ios::binary) << r.Dat;
  };
  write("a", "2026-01-10 08:05:09.000");
  write("b", "2026-01-10 09:00:00.500");
  // The last moment of a second and nearly of the day, chosen to show that the time is cut and not
  // rounded: the file must be 23_59_59 in folder 20260111.
  write("c", "2026-01-11 23:59:59.999");
  // A .cfg without its .dat is passed over, so seeding counts 3 sets and not 4.
  std::ofstream(folder / "lonely.cfg") << "no data";

  MrlnSimDevice d;
  const uint32_t s = OpenTestSession(d);
  EXPECT_EQ(d.SeedArchiveFromFolder(folder.string()), 3);
  EXPECT_TRUE(d.Recordings("FAULT").empty());
  ASSERT_EQ(d.ArchiveRecordings("FAULT", "20260110").size(), 2u);
  // Numbers run within the day's list, so the later set of 10 January is 2.
  EXPECT_EQ(d.ArchiveRecordings("FAULT", "20260110")[1].Number, 2);
  // Seeding writes the day's index too; no build command is needed as it was for the archived
  // recording above.
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\ARCHIW\\20260110\\LIST.TXT").rfind("1;0;1;2026-01-10 08:05:09.000;", 0), 0u);
  EXPECT_NE(ReadAll(d, s, "A:\\R_FAULT\\ARCHIW\\20260111\\23_59_59.dat"), "<none>");
  EXPECT_EQ(d.SeedArchiveFromFolder((folder / "missing").string()), 0);

#ifdef DEVSIM_FILE
  DevsimProcess devsim(DEVSIM_FILE, {"--mrln", folder.string(), "--archive", folder.string()});
  EXPECT_NE(devsim.Port, 0);
  EXPECT_EQ(devsim.Value("archived"), 3);
  // Without --mrln there is no recorder to hold the archive, and devsim does not start: its port
  // stays 0.
  DevsimProcess refused(DEVSIM_FILE, {"--archive", folder.string()});
  EXPECT_EQ(refused.Port, 0);
#endif
  fs::remove_all(folder);
}

// Recordings seeded from a folder are as long as their sets' samples at their rates.
TEST(MrlnSimDevice, SeededRecordingsHaveTheirSetsLengths) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("mrlnsim_length_" + std::to_string(getpid()));
  fs::create_directories(folder);
  auto write = [&](const char* name, const std::string& cfg, const std::string& dat) {
    std::ofstream(folder / (std::string(name) + ".cfg"), std::ios::binary) << cfg;
    std::ofstream(folder / (std::string(name) + ".dat"), std::ios::binary) << dat;
  };
  for (auto [name, seconds] : {std::pair{"a", 0.32}, std::pair{"b", 0.2}}) {
    const MrlnSimDevice::Recording r = MrlnSimDevice::MakeRecording("2026-01-10 08:05:09.000", seconds, "");
    write(name, r.Cfg, r.Dat);
  }
  // Stands in each set for both time lines, the first sample and the trigger.
  const std::string when = "10/01/2026,08:05:09.000000\r\n";
  // Three samples at 10 kHz; then 100 samples at 1 kHz followed by 50 at 500 Hz; then
  // time stamps only.
  write("c", "S,R,1999\r\n1,1A,0D\r\n1,IA,,,A,1,0,0,-32768,32767,1,1,S\r\n50\r\n1\r\n10000,3\r\n" + when + when +
                 "ASCII\r\n1\r\n",
        "1,0,1\r\n2,100,2\r\n3,200,3\r\n");
  // The second number of a rate line is the last sample at that rate, counted from the start. So
  // 100 samples at 1000 Hz and 150 - 100 = 50 at 500 Hz give 0.1 + 0.1 = 0.2 s. The single data
  // line shows that the length comes from the .cfg.
  write("d", "S,R,1999\r\n1,1A,0D\r\n1,IA,,,A,1,0,0,-32768,32767,1,1,S\r\n50\r\n2\r\n1000,100\r\n500,150\r\n" +
                 when + when + "ASCII\r\n1\r\n",
        "1,0,1\r\n");
  // No sampling rate is given, only the number of samples, so no length can be worked out from
  // rates and "0" is listed.
  write("e", "S,R,1999\r\n1,1A,0D\r\n1,IA,,,A,1,0,0,-32768,32767,1,1,S\r\n50\r\n0\r\n0,2\r\n" + when + when +
                 "ASCII\r\n1\r\n",
        "1,0,1\r\n2,100,2\r\n");
  MrlnSimDevice d;
  ASSERT_EQ(d.SeedFromFolder(folder.string()), 5);
  std::vector<std::string> lengths;
  for (const MrlnSimDevice::Recording& r : d.Recordings("FAULT")) lengths.push_back(r.Length);
  // The sets come in the order of their names, a to e. Lengths are plain decimals without closing
  // zeros, and 3 / 10000 is written 0.0003 and not with an exponent.
  EXPECT_EQ(lengths, (std::vector<std::string>{"0.32", "0.2", "0.0003", "0.2", "0"}));
  const uint32_t s = OpenTestSession(d);
  EXPECT_NE(ReadAll(d, s, "A:\\R_FAULT\\LIST.TXT").find(";0.0003;"), std::string::npos);
  fs::remove_all(folder);
}

// The public sample sets (a binary one of 5 samples at 15360 Hz, two ASCII ones of 40
// at 1200 Hz) list their real lengths.
TEST(MrlnSimDevice, SampleSetsListTheirRealLengths) {
  MrlnSimDevice d;
  ASSERT_EQ(d.SeedFromFolder(std::string(CORVANTA_SHARED_DATA) + "/comtrade"), 3);
  std::map<std::string, double> lengths;
  // A seeded recording has its set's file name as the reason, which serves here as the key.
  for (const MrlnSimDevice::Recording& r : d.Recordings("FAULT")) lengths[r.Reason] = std::stod(r.Length);
  const std::map<std::string, double> real = {
      {"sample_ascii", 40 / 1200.0}, {"sample_bin", 5 / 15360.0}, {"sample_iso8859-1", 40 / 1200.0}};
  ASSERT_EQ(lengths.size(), real.size());
  // The tolerance is relative, as the lengths are rounded texts of very different size: about
  // 0.0000033 s for 40 / 1200 but only 0.00000003 s for 5 / 15360.
  for (const auto& [name, seconds] : real) EXPECT_NEAR(lengths[name], seconds, seconds * 1e-4) << name;
}

// "*" acknowledges the whole container; clearing takes the test list ("T"), the main
// list ("N") or both ("A", or no mode).
TEST(MrlnSimDevice, AcknowledgeAllAndClearModes) {
  MrlnSimDevice d;
  const uint32_t s = OpenTestSession(d);
  // Two recordings in the main list and one in the test list. Number 1 is in both, as each list
  // has its own numbers.
  auto fill = [&] {
    ASSERT_TRUE(d.AddRecording("FAULT", Rec(1, "2009-01-15 08:00:00.000")));
    ASSERT_TRUE(d.AddRecording("FAULT", Rec(2, "2009-01-15 09:00:00.000")));
    ASSERT_TRUE(d.AddRecording("FAULT", Rec(1, "2009-01-15 10:00:00.000"), true));
  };
  fill();
  EXPECT_EQ(d.Shell(s, "REC_ACK=FAULT,*").Status, stOk);
  for (bool test : {false, true})
    for (const MrlnSimDevice::Recording& r : d.Recordings("FAULT", test)) EXPECT_TRUE(r.Ack) << r.Number;
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\TEST\\LIST.TXT").rfind("1;1;1;", 0), 0u);
  // The counts cover the main list, so FILE_CNT is 2 and not 3.
  EXPECT_EQ(ReadAll(d, s, "M:I_FAULT").rfind("FILE_CNT=2\r\nUNACK_CNT=0\r\n", 0), 0u);
  EXPECT_EQ(d.Shell(s, "REC_ACK=XYZ,*").Status, stNotFound);

  // Main and Test are what must be left of the 2 and 1 recordings that fill puts in.
  struct {
    const char* Line;
    size_t Main, Test;
  } cases[] = {{"REC_CLR=FAULT,T", 2, 0}, {"REC_CLR=FAULT,N", 0, 1}, {"REC_CLR=FAULT,A", 0, 0}, {"REC_CLR=FAULT", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    // The first round fills a container that still holds the three recordings from above. Its
    // expected count of 2 holds because a number added again replaces the old recording.
    fill();
    EXPECT_EQ(d.Shell(s, c.Line).Status, stOk);
    EXPECT_EQ(d.Recordings("FAULT").size(), c.Main);
    EXPECT_EQ(d.Recordings("FAULT", true).size(), c.Test);
    // Empties what the case left behind, the main list after T and the test list after N, so that
    // each later round starts from nothing.
    d.Shell(s, "REC_CLR=FAULT,A");
  }
  EXPECT_EQ(d.Shell(s, "REC_CLR=FAULT,X").Status, stError);
}
