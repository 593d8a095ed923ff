// A Mrln recorder on a serial line whose answers a line in between spoils in the middle
// of a download, against the real chain (the Mrln driver, the Modbus module, the
// recorder simulator on a pseudo-terminal): a single spoiled answer is asked again and
// the recording arrives whole; a device that keeps answering badly through all tries
// is said once, opened again, and the next scan fetches the recording whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "ReconnectFixture.h"
#include "ModbusSimulator.h"
#include "MrlnSimDevice.h"
#include "SpoilingPty.h"
#include "TempFolder.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

constexpr uint8_t kFileRead = 64;  // the file session's read function

struct TLineCase {
  const char* Name;
  sim::TLineSpoil Spoil;
  int Times;  // answers spoiled in a row: 1 is mended by a second try, 5 outlasts every try
};

class DeviceSerialReconnectTest : public TReconnectTest {
protected:
  TempConfigHome Ports;  // the registry store that names the test's lines
};

TEST_F(DeviceSerialReconnectTest, ASpoiledAnswerIsAskedAgainOrTheDeviceIsOpenedAgainAndEveryRecordingArrivesWhole) {
  using sim::TLineSpoil;
  const TLineCase cases[] = {
      {"bad checksum once", TLineSpoil::BadCheck, 1},
      {"cut short once", TLineSpoil::CutShort, 1},
      {"trailing noise once", TLineSpoil::TrailingNoise, 1},
      {"garbage once", TLineSpoil::Garbage, 1},
      {"silence once", TLineSpoil::Silence, 1},
      {"a byte at a time once", TLineSpoil::OneByteAtATime, 1},
      {"bad checksum always", TLineSpoil::BadCheck, 5},
      {"cut short always", TLineSpoil::CutShort, 5},
      {"garbage always", TLineSpoil::Garbage, 5},
      {"silence always", TLineSpoil::Silence, 5},
      {"a byte at a time always", TLineSpoil::OneByteAtATime, 5},
  };
  struct TRun {
    const TLineCase& Case;
    std::string Name;
    std::unique_ptr<sim::MrlnSimDevice> Recorder;
    std::unique_ptr<sim::ModbusSimulator> Modbus;
    std::unique_ptr<sim::SpoilingPty> Line;
    TVCLDevice* Device = nullptr;
    bool Outlasts() const { return Case.Times > 1; }
  };
  std::vector<TRun> runs;
  for (const TLineCase& c : cases) {
    TRun& r = runs.emplace_back(TRun{c, "Sr" + std::to_string(runs.size() + 1), nullptr, nullptr, nullptr, nullptr});
    r.Recorder = std::make_unique<sim::MrlnSimDevice>();
    ASSERT_EQ(r.Recorder->SeedFromFolder(Sets), 3) << c.Name;
    r.Modbus = std::make_unique<sim::ModbusSimulator>(*r.Recorder);
    // The second recording's data file: the first recording has arrived by then.
    r.Line = std::make_unique<sim::SpoilingPty>(r.Modbus->SlavePath(), c.Spoil, "R00002.dat", kFileRead, c.Times);
    const int port = 20 + static_cast<int>(runs.size());
    Ports.MapPort(port, r.Line->Path());
    r.Device = MakeDevice(r.Name, "Mrln", "MCOM;" + std::to_string(port) + ";1;115200;RTU", true);
    r.Device->ScanTimer().SetInterval(3600 * 1000);
    r.Device->Connect();
  }
  auto all = [&](const std::function<bool(TRun&)>& Done) {
    return [&runs, Done] { return std::all_of(runs.begin(), runs.end(), Done); };
  };
  ASSERT_TRUE(WaitUntil(all([](TRun& r) { return r.Device->IsConnected(); }), 20000)) << Pane.Text();

  for (TRun& r : runs) r.Device->ScanTimer().OnTimer();
  ASSERT_TRUE(WaitUntil(all([](TRun& r) { return r.Line->Spoiled() == r.Case.Times; }), 60000)) << Pane.Text();
  // A device that outlasted every try: one line says so and the device is opened again.
  auto settled = [&](TRun& r) {
    return r.Device->IsConnected() && QueueCount(*r.Device) == 0 &&
           (r.Outlasts() ? FailureLines(r.Name) == 1 && LinesWith(r.Name, "Otwarcie") == 2
                         : LinesWith(r.Name, "Odczytano plik") == 3);
  };
  ASSERT_TRUE(WaitUntil(all(settled), 60000)) << Pane.Text();

  // The next scan fetches what is missing, the interrupted recording whole.
  for (TRun& r : runs) r.Device->ScanTimer().OnTimer();
  ASSERT_TRUE(WaitUntil(all([&](TRun& r) { return LinesWith(r.Name, "Odczytano plik") == 3; }), 60000))
      << Pane.Text();
  ASSERT_TRUE(WaitUntil(all([&](TRun& r) { return QueueCount(*r.Device) == 0; }), 20000));
  for (TRun& r : runs) {
    SCOPED_TRACE(r.Case.Name);
    EXPECT_EQ(FailureLines(r.Name), r.Outlasts() ? 1 : 0) << Pane.Text();
    if (r.Outlasts()) { EXPECT_EQ(LinesWith(r.Name, "Połączenie przerwane"), 1) << Pane.Text(); }
    ExpectEverySetWhole(*r.Device);
    Tree.Delete(r.Device->GetTreeNode());
  }
}

}  // namespace

// A communication module's code means one thing from the module to the window: a serial
// port that does not open (the Modbus module's own 4) reaches the message pane as that,
// through the real Mrln driver, never as the driver table's 4 (a bad id).
TEST_F(DeviceSerialReconnectTest, APortThatDoesNotOpenIsSaidAsSuchInThePane) {
  std::string badId;
  ASSERT_TRUE(GetPublicErrStr(rc::CmmBadId, badId, 300));
  TVCLDevice* device = MakeDevice("Np", "Mrln", "MCOM;57;1;115200;RTU");  // no port 57
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return LinesWith("Np", " - ") > 0; }, 20000)) << Pane.Text();
  const std::string text = Pane.Text();
  EXPECT_NE(text.find("Błąd otwarcia portu."), std::string::npos) << text;
  EXPECT_EQ(text.find(badId), std::string::npos) << text;
  EXPECT_FALSE(device->IsConnected());
}
