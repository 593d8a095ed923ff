// The simulated Mrln recorder as the file session sees it: index files, stamps, shell
// words, the progress file of long commands and the transfer counters.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "MrlnSimDevice.h"
#include "SimSession.h"

using namespace corvanta::sim;

namespace {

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

  ASSERT_TRUE(d.AddRecording("FAULT", Rec(12, "2009-01-15 12:34:56.250")));
  ASSERT_TRUE(d.AddRecording("FAULT", Rec(3, "2009-01-15 08:00:00.000"), true));
  EXPECT_FALSE(d.AddRecording("STATE", Rec(1, "2009-01-15 08:00:00.000")));
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\LIST.TXT"),
            "12;0;1;2009-01-15 12:34:56.250;7;1.0;0000-00-00 00:00:00.000;0;0;Zwarcie\r\n");
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\R00012.cfg"), "cfg");
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\TEST\\P00003.dat"), "data");
  const auto after = d.FileGuid("A:\\R_FAULT\\LIST.TXT");
  ASSERT_TRUE(before && after);
  EXPECT_FALSE(before->d1 == after->d1 && before->d2 == after->d2);  // every write gives a new stamp
  EXPECT_EQ(ReadAll(d, s, "M:I_FAULT").rfind("FILE_CNT=1\r\nUNACK_CNT=1\r\n", 0), 0u);

  // Acknowledge, move to the archive, delete: the shell words of the recorder.
  EXPECT_EQ(d.Shell(s, "REC_ACK=FAULT,\"A:/5CR_FAULT/5CR00012.cfg\"").Status, stOk);
  EXPECT_TRUE(d.Recordings("FAULT")[0].Ack);
  EXPECT_EQ(d.Shell(s, "REC_SHIFTTOARCHIW=FAULT,12").Status, stOk);
  EXPECT_TRUE(d.Recordings("FAULT").empty());
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\R00012.cfg"), "<none>");
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\ARCHIW\\20090115\\12_34_56.cfg"), "cfg");
  EXPECT_EQ(d.ArchiveRecordings("FAULT", "20090115").size(), 1u);
  EXPECT_EQ(d.Shell(s, "REC_DELFILE=FAULT,A:\\R_FAULT\\TEST\\P00003.cfg").Status, stOk);
  EXPECT_EQ(d.Shell(s, "REC_DELFILE=FAULT,A:\\R_FAULT\\TEST\\P00003.cfg").Status, stNotFound);
  EXPECT_EQ(d.Shell(s, "REC_ACK=XYZ,1").Status, stNotFound);
}

TEST(MrlnSimDevice, LongCommandsWriteTheProgressFile) {
  MrlnSimDevice d;
  const uint32_t s = OpenTestSession(d);
  ASSERT_TRUE(d.AddArchiveRecording("FAULT", "20090115", Rec(1, "2009-01-15 08:05:09.000"), false));
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\ARCHIW\\20090115\\LIST.TXT"), "<none>");

  EXPECT_EQ(d.Shell(s, "REC_BUILDONEARCHIWSPS=FAULT,A:\\R_FAULT\\ARCHIW\\20090115").Status, stOk);
  EXPECT_EQ(ReadAll(d, s, "M:ST"), "step 1\r\n*DONE*\r\n");
  EXPECT_NE(ReadAll(d, s, "A:\\R_FAULT\\ARCHIW\\20090115\\LIST.TXT").find("1;0;1;2009-01-15 08:05:09.000"),
            std::string::npos);
  // A new long command starts a new progress file.
  d.SetLongCommandResult(true, "");
  EXPECT_EQ(d.Shell(s, "REC_CLEARARCHIWSPS=FAULT").Status, stOk);
  EXPECT_EQ(ReadAll(d, s, "M:ST"), "*ERROR*\r\n");
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\ARCHIW\\20090115\\LIST.TXT"), "<none>");
}

// A device that takes a while to rewrite an index after an acknowledgement shows the
// old list until it has; a running long command's output grows the progress file.
TEST(MrlnSimDevice, LateIndexRewriteAndGrowingProgress) {
  MrlnSimDevice d;
  const uint32_t s = OpenTestSession(d);
  ASSERT_TRUE(d.AddRecording("FAULT", Rec(12, "2009-01-15 12:34:56.250")));
  d.SetListRewriteDelay(200);
  EXPECT_EQ(d.Shell(s, "REC_ACK=FAULT,12").Status, stOk);
  EXPECT_EQ(ReadAll(d, s, "A:\\R_FAULT\\LIST.TXT").rfind("12;0;1;", 0), 0u);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string index;
  do {
    index = ReadAll(d, s, "A:\\R_FAULT\\LIST.TXT");
    if (index.rfind("12;1;1;", 0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  EXPECT_EQ(index.rfind("12;1;1;", 0), 0u) << index;

  d.SetLongCommandResult(false, "step 1\r\n", -1);
  EXPECT_EQ(d.Shell(s, "REC_BUILDMAINSPS=FAULT").Status, stOk);
  d.AppendProgress("*DONE*\r\n");
  EXPECT_EQ(ReadAll(d, s, "M:ST"), "step 1\r\n*DONE*\r\n");
}

TEST(MrlnSimDevice, StatusCountersAndSessions) {
  MrlnSimDevice d(true);
  uint32_t s = OpenTestSession(d);
  EXPECT_EQ(d.Shell(s, "STATUS").Text, "ERR=0;NEW_DATA=0;PICK_UP=0;DISK_FREE=45;FAULT=3;TRENDS=1;RSTATE=2;BLOKED=0;TEST=0");
  ASSERT_TRUE(d.AddRecording("STATE", Rec(1, "2009-01-15 08:00:00.000")));
  d.Shell(s, "REC_TESTMODE=1");
  d.Shell(s, "REC_START=STATE,1");
  EXPECT_EQ(d.Shell(s, "STATUS").Text, "ERR=0;NEW_DATA=1;PICK_UP=1;DISK_FREE=45;FAULT=3;TRENDS=1;RSTATE=2;BLOKED=0;TEST=1");
  EXPECT_EQ(d.Shell(s, "CHECKONLINE").Text, "OK");

  d.ClearCounters();
  ReadAll(d, s, "A:\\R_STATE\\LIST.TXT");
  ReadAll(d, s, "a:/r_state/list.txt");
  EXPECT_EQ(d.ReadCount("A:\\R_STATE\\LIST.TXT"), 2);
  EXPECT_EQ(d.TotalReads(), 2);
  EXPECT_GT(d.BytesRead(), 0u);

  d.ForgetSessions();
  EXPECT_EQ(d.Shell(s, "STATUS").Status, stBadSession);
  s = OpenTestSession(d);
  EXPECT_EQ(d.Shell(s, "STATUS").Status, stOk);
}
