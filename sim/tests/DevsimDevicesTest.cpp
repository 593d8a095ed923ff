// What devsim's devices hold for a user: running clocks, passwords, and the relay's
// serial line entered in the registry store by devsim itself.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DateTime.h"
#include "DevsimProcess.h"
#include "MrlnSimDevice.h"
#include "OpSimDevice.h"
#include "PlxSimDevice.h"
#include "SimSession.h"
#include "SimClock.h"
#include "TempFolder.h"
#include "TrvkSimDevice.h"
#include "TrvkSimEvDevice.h"
#include "TrvkSimImageV3.h"

using namespace corvanta;
using namespace corvanta::sim;

namespace {

// Seconds from the local time now to the parts.
double SecondsFromNow(const TDateTimeParts& p) {
  TDateTime t = 0;
  if (!TryEncodeDateTime(p, t)) return 1e9;
  return (t - LocalNow()) * 86400.0;
}

TDateTimeParts TrvkClock(TrvkSimDevice& d) {
  std::vector<uint8_t> b;
  d.ReadMemory(0, TrvkSimDevice::ClockRdAdr, 12, b);
  return {(b[0] << 8) | b[1], b[2], b[3], b[4], b[5], b[6], (b[8] << 8) | b[9]};
}

// The mailbox command cmd, as a driver posts it.
void TrvkCommand(TrvkSimDevice& d, uint8_t cmd) {
  const uint8_t one[2] = {0, 1};
  d.WriteMemory(0, TrvkSimDevice::Mailbox + 2 * cmd, one, 2);
  d.WriteMemory(0, TrvkSimDevice::Mailbox, one, 2);
}

}  // namespace

TEST(SimClock, RunsFromTheLocalTimeAndFromWhatItIsSetTo) {
  SimClock c;
  EXPECT_LT(std::fabs(SecondsFromNow(c.Now())), 2.0);
  ASSERT_TRUE(c.Set({2024, 2, 29, 23, 59, 58, 125}));
  TDateTime set = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 2, 29, 23, 59, 58, 125}, set));
  TDateTime now = 0;
  ASSERT_TRUE(TryEncodeDateTime(c.Now(), now));
  EXPECT_GE(now, set - 1e-8);
  EXPECT_LT((now - set) * 86400.0, 2.0);
  EXPECT_FALSE(c.Set({2024, 2, 30, 0, 0, 0, 0}));  // no date: the clock goes on
  ASSERT_TRUE(TryEncodeDateTime(c.Now(), now));
  EXPECT_LT((now - set) * 86400.0, 2.0);
}

// Both Trvk generations: the clock reads the time, a time written with the clock
// command is read back and runs on; each password grants its own level.
// A history before a moment: oldest first, each at a time of its own, all before it; a
// version-3 recorder keeps an event at the time it is given.
TEST(SimClock, PastMomentsLieApartBeforeTheMoment) {
  TDateTime now = 0;
  ASSERT_TRUE(TryEncodeDateTime({2026, 1, 1, 0, 10, 0, 0}, now));  // the history crosses a year
  const std::vector<TDateTimeParts> moments = PastMoments(now, 6, 3600);
  ASSERT_EQ(moments.size(), 6u);
  TDateTime previous = now - 1;
  for (const TDateTimeParts& m : moments) {
    TDateTime t = 0;
    ASSERT_TRUE(TryEncodeDateTime(m, t));
    EXPECT_GT(t, previous);
    EXPECT_LT(t, now);
    previous = t;
  }
  EXPECT_EQ(moments.front().Year, 2025);

  TrvkEvSimDevice ev;
  ev.SetEventLog(0, 8, 4);
  ev.AddEvent(0, 42, {2025, 12, 31, 23, 59, 58, 765});
  const std::vector<uint8_t> e = ev.Memory(0, TrvkEvSimDevice::EvRingAdr, 14);
  EXPECT_EQ(e, (std::vector<uint8_t>{0, 0, 0, 1, 25, 12, 31, 23, 59, 58, 765 >> 8, 765 & 0xFF, 0, 42}));
}

TEST(DevsimDevices, TrvkClockRunsAndPasswordsGrantTheirLevels) {
  struct Family {
    const char* name;
    std::unique_ptr<TrvkSimDevice> device;
    uint8_t clockCmd, loginCmd;
  };
  Family families[] = {{"v2", std::make_unique<TrvkSimDevice>(), 3, 6},
                       {"v3", std::make_unique<TrvkEvSimDevice>(), 1, 5}};
  for (Family& f : families) {
    TrvkSimDevice& d = *f.device;
    EXPECT_EQ(TrvkClock(d).Year, 0) << f.name;  // a clock that does not run stands at 0
    d.RunClock();
    EXPECT_LT(std::fabs(SecondsFromNow(TrvkClock(d))), 2.0) << f.name;
    const uint8_t when[12] = {0x07, 0xE8, 2, 29, 23, 59, 58, 0, 0, 125, 0, 0};
    d.WriteMemory(0, TrvkSimDevice::ClockWrAdr, when, sizeof when);
    TrvkCommand(d, f.clockCmd);
    const TDateTimeParts got = TrvkClock(d);
    EXPECT_EQ(std::vector<int>({got.Year, got.Month, got.Day, got.Hour}), std::vector<int>({2024, 2, 29, 23})) << f.name;

    d.SetPassword("oper", 1);
    d.SetPassword("admin", 2);
    for (const auto& [password, level] : std::vector<std::pair<std::string, uint8_t>>{
             {"oper", 1}, {"admin", 2}, {"other", 0}, {"", 0}}) {
      std::vector<uint8_t> p(6, 0);
      std::copy(password.begin(), password.end(), p.begin());
      d.WriteMemory(0, TrvkSimDevice::PasswordAdr, p.data(), p.size());
      TrvkCommand(d, f.loginCmd);
      std::vector<uint8_t> w;
      d.ReadMemory(0, TrvkSimDevice::LevelAdr, 2, w);
      EXPECT_EQ((w[0] << 8) | w[1], level) << f.name << " " << password;
    }
  }
}

// An acknowledged recording stays acknowledged in every recorder: its flag and time are
// what the next read of its list or table finds.
TEST(DevsimDevices, RecordersKeepTheirAcknowledgements) {
  for (bool op : {false, true}) {
    std::unique_ptr<MrlnSimDevice> d = op ? std::make_unique<OpSimDevice>() : std::make_unique<MrlnSimDevice>();
    MrlnSimDevice::Recording r;
    r.Number = 12;
    r.Trigger = "2026-01-12 10:00:00.000";
    r.Cfg = "cfg";
    r.Dat = "data";
    ASSERT_TRUE(d->AddRecording("FAULT", r));
    const uint32_t s = OpenTestSession(*d);
    EXPECT_EQ(d->Shell(s, "REC_ACK=FAULT,A:\\R_FAULT\\R00012.cfg").Status, stOk) << op;
    EXPECT_TRUE(d->Recordings("FAULT").at(0).Ack) << op;
    EXPECT_EQ(ReadAll(*d, s, "A:\\R_FAULT\\LIST.TXT").rfind("12;1;1;", 0), 0u) << op;
  }

  TrvkEvSimDevice ev;
  ev.RunClock();
  TrvkV3Image image;
  image.Number = 12;
  ASSERT_TRUE(ev.AddRecordingV3(image.Bytes(), false));
  const uint8_t number[4] = {0, 0, 0, 12};
  ev.WriteMemory(0, TrvkSimDevice::AckAdr, number, sizeof number);
  TrvkCommand(ev, 3);
  const std::vector<uint8_t> entry = ev.Memory(0, TrvkEvSimDevice::RecTableAdr, 48);
  EXPECT_EQ(entry[2], 1);
  const TDateTimeParts at{(entry[20] << 8) | entry[21], entry[22], entry[23], entry[24], entry[25], entry[26],
                          (entry[28] << 8) | entry[29]};
  EXPECT_LT(std::fabs(SecondsFromNow(at)), 2.0);
}

// devsim --register-port enters its line as "COM n" in the registry store and takes it
// out when it ends; a value that named that port before is put back.
TEST(DevsimDevices, RegistersTheRelayLineAndRemovesItAtTheEnd) {
  TempConfigHome home;
  TRegistryStore store = Registry();
  store.WriteString(TRegRoot::LocalMachine, kSerialCommKey, "/dev/ttyOLD", "COM9");
  store.WriteString(TRegRoot::LocalMachine, kSerialCommKey, "/dev/ttyOTHER", "COM3");
  std::string line;
  {
    DevsimProcess devsim(DEVSIM_FILE, {"--qndr", "9", "--register-port"}, "registered in store ");
    for (const std::string& l : devsim.Lines())
      if (l.rfind("serial line ", 0) == 0) line = l.substr(12);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(store.ReadString(TRegRoot::LocalMachine, kSerialCommKey, line), "COM9");
    EXPECT_FALSE(store.ValueExists(TRegRoot::LocalMachine, kSerialCommKey, "/dev/ttyOLD"));
    EXPECT_EQ(SerialPortDevice(store, "COM9"), line);
    EXPECT_EQ(SerialPortDevice(store, "COM3"), "/dev/ttyOTHER");
  }
  EXPECT_FALSE(store.ValueExists(TRegRoot::LocalMachine, kSerialCommKey, line));
  EXPECT_EQ(store.ReadString(TRegRoot::LocalMachine, kSerialCommKey, "/dev/ttyOLD"), "COM9");
  EXPECT_EQ(store.ReadString(TRegRoot::LocalMachine, kSerialCommKey, "/dev/ttyOTHER"), "COM3");
}
