// The wait for a long shell command, against the simulated recorder through the TCP
// module, with time-outs short enough for a test; the device object waits the same
// way with CommandDoneTimeoutMs.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "MrlnLinkFixture.h"
#include "PaneMarkup.h"
#include "RecorderProgress.h"

using namespace corvanta;
using namespace corvanta::testing_mrln;

namespace {

class MrlnProgress : public MrlnLinkTest {
protected:
  // Starts a long command on the device.
  void Start() {
    std::string answer;
    EXPECT_EQ(Cmm->SeShell(chHOST, "REC_BUILDMAINSPS=FAULT", answer, 200), 0);
  }
  int32_t Wait(uint32_t TimeoutMs) {
    return WaitForProgressDone(*Cmm, [this](const std::string& s) { Log += s; }, TProgressPace{.TimeoutMs = TimeoutMs});
  }
};

}  // namespace

TEST_F(MrlnProgress, EndMarkersSilenceAndLateOutput) {
  EXPECT_EQ(CommandDoneTimeoutMs, 30000u);
  struct Case {
    const char* What;
    bool Fails;
    std::string Progress;
    int FinishAfterMs;  // the end marker comes that much later; -1: never
    uint32_t TimeoutMs;
    int32_t Code;
  } cases[] = {
      {"done at once", false, "step 1\r\n", 0, 5000, rc::Ok},
      {"done later", false, "step 1\r\n", 200, 5000, rc::Ok},
      {"error", true, "step 1\r\n", 0, 5000, rc::CfgNotAccepted},
      {"both markers: the error wins", true, "*DONE*\r\n", 0, 5000, rc::CfgNotAccepted},
      {"silent after its first output", false, "step 1\r\n", -1, 300, rc::CfgNotWritten},
      {"no output at all", false, "", -1, 300, rc::CfgNotWritten},
  };
  for (const Case& c : cases) {
    Dev.SetLongCommandResult(c.Fails, c.Progress, c.FinishAfterMs);
    Log.clear();
    Start();
    EXPECT_EQ(Wait(c.TimeoutMs), c.Code) << c.What;
    EXPECT_NE(Log.find("Odbiór odpowiedzi urządzenia\\i\\n"), std::string::npos) << c.What;
    if (!c.Progress.empty()) {
      EXPECT_NE(Log.find(PaneLine(TSeverity::Normal, c.Progress, TLineEnd::Open)), std::string::npos) << c.What << ": " << Log;
    }
    // The device's own words reach the log, the end marker included.
    const char* marker = c.Code == rc::Ok ? "*DONE*" : c.Fails ? "*ERROR*" : nullptr;
    if (marker) {
      EXPECT_NE(Log.find(marker), std::string::npos) << c.What << ": " << Log;
    } else {
      EXPECT_EQ(Log.find("*DONE*"), std::string::npos) << c.What << ": " << Log;
      EXPECT_EQ(Log.find("*ERROR*"), std::string::npos) << c.What << ": " << Log;
    }
  }
  // A wait that gave up leaves the connection usable.
  std::string answer;
  EXPECT_EQ(Cmm->SeShell(chHOST, "CHECKONLINE", answer, 100), 0);
  EXPECT_EQ(answer, "OK");
}

// The time-out counts from the last output: a command that keeps reporting may run
// longer than the time-out in all.
TEST_F(MrlnProgress, OutputKeepsTheWaitGoing) {
  Dev.SetLongCommandResult(false, "step 1\r\n", -1);
  Start();
  std::thread device([this] {
    for (const char* more : {"step 2\r\n", "step 3\r\n", "*DONE*\r\n"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Dev.AppendProgress(more);
    }
  });
  const int32_t r = Wait(800);
  device.join();
  EXPECT_EQ(r, 0) << Log;
  const size_t s1 = Log.find("step 1"), s2 = Log.find("step 2"), s3 = Log.find("step 3");
  ASSERT_NE(s3, std::string::npos) << Log;
  EXPECT_LT(s1, s2);
  EXPECT_LT(s2, s3);
}
