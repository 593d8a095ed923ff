// A device whose answer a proxy spoils in the middle of a download, against the real
// chain (the Mrln driver, the TCP module, the simulator program): the connection ends
// with one line saying so, the device is opened again and every recording arrives whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ReconnectFixture.h"
#include "SpoilingProxy.h"
// After the fixture: the simulator brings the module interface, whose TDevInfo the
// fixture would otherwise meet beside the program's own.
#include "PlxSimDevice.h"
#include "SpoilingPty.h"
#include "TempFolder.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

using DeviceReconnectTest = TReconnectTest;

struct TSpoilCase {
  const char* Name;
  TSpoil Spoil;
  bool EndsConnection;
};

TEST_F(DeviceReconnectTest, AfterASpoiledAnswerTheDeviceIsOpenedAgainAndEveryRecordingArrivesWhole) {
  const TSpoilCase cases[] = {
      {"garbage", TSpoil::Garbage, true},
      {"huge length", TSpoil::HugeLengthThenSilence, true},
      {"all-ones length", TSpoil::AllOnesLengthThenSilence, true},
      {"length 0", TSpoil::ZeroLength, true},
      {"length 4", TSpoil::LengthFour, true},
      {"half, closed", TSpoil::HalfThenClose, true},
      {"half, reset", TSpoil::HalfThenReset, true},
      {"silence", TSpoil::Silence, true},
      {"one byte a second", TSpoil::OneBytePerSecond, true},
      {"half, silence", TSpoil::HalfThenSilence, true},
      {"closed at once", TSpoil::CloseAtOnce, true},
      // A copy of the previous answer in its place is no answer to the request: it is
      // dropped, the answer does not come, and the time-out ends the connection.
      {"previous answer again", TSpoil::PreviousAgain, true},
  };
  // Every case has its own simulator, proxy and device, and they all run at once.
  struct TRun {
    const TSpoilCase& Case;
    std::string Name;
    std::unique_ptr<TDevsim> Devsim;
    std::unique_ptr<TSpoilingProxy> Proxy;
    TVCLDevice* Device = nullptr;
  };
  std::vector<TRun> runs;
  for (const TSpoilCase& c : cases) {
    TRun& r = runs.emplace_back(TRun{c, "Rc" + std::to_string(runs.size() + 1), nullptr, nullptr, nullptr});
    r.Devsim = std::make_unique<TDevsim>(Sets);
    ASSERT_NE(r.Devsim->Port, 0) << c.Name;
    // The second recording's data file: the first recording has arrived by then.
    r.Proxy = std::make_unique<TSpoilingProxy>(r.Devsim->Port, c.Spoil, "R00002.dat");
    ASSERT_NE(r.Proxy->Port, 0) << c.Name;
    r.Device = MakeDevice(r.Name, "Mrln", "OTCP;127.0.0.1;" + std::to_string(r.Proxy->Port), true);
    r.Device->ScanTimer().SetInterval(3600 * 1000);  // no scan of its own a second after creation
    r.Device->Connect();
  }
  auto all = [&](const std::function<bool(TRun&)>& Done) {
    return [&runs, Done] { return std::all_of(runs.begin(), runs.end(), Done); };
  };
  ASSERT_TRUE(WaitUntil(all([](TRun& r) { return r.Device->IsConnected(); }), 20000)) << Pane.Text();

  for (TRun& r : runs) r.Device->ScanTimer().OnTimer();
  ASSERT_TRUE(WaitUntil(all([](TRun& r) { return r.Proxy->Spoiled(); }), 30000)) << Pane.Text();
  // One line says what happened; the status poll opens the device again.
  ASSERT_TRUE(WaitUntil(all([&](TRun& r) { return FailureLines(r.Name) == 1; }), 40000)) << Pane.Text();
  auto reopened = [&](TRun& r) {
    return r.Device->IsConnected() && QueueCount(*r.Device) == 0 &&
           (!r.Case.EndsConnection || LinesWith(r.Name, "Otwarcie") == 2);
  };
  ASSERT_TRUE(WaitUntil(all(reopened), 20000)) << Pane.Text();
  for (TRun& r : runs) EXPECT_EQ(r.Proxy->Connections(), r.Case.EndsConnection ? 2 : 1) << r.Case.Name;

  // The next scan fetches what is missing, the interrupted recording whole.
  for (TRun& r : runs) r.Device->ScanTimer().OnTimer();
  ASSERT_TRUE(WaitUntil(all([&](TRun& r) { return LinesWith(r.Name, "Odczytano plik") == 3; }), 30000))
      << Pane.Text();
  ASSERT_TRUE(WaitUntil(all([&](TRun& r) { return QueueCount(*r.Device) == 0; }), 20000));
  for (TRun& r : runs) {
    SCOPED_TRACE(r.Case.Name);
    EXPECT_EQ(FailureLines(r.Name), 1) << Pane.Text();
    if (r.Case.EndsConnection) { EXPECT_EQ(LinesWith(r.Name, "Połączenie przerwane"), 1) << Pane.Text(); }
    ExpectEverySetWhole(*r.Device);
    Tree.Delete(r.Device->GetTreeNode());
  }
}

}  // namespace

#if defined(TRVK_DRIVER_FILE) && defined(OP_DRIVER_FILE) && defined(PLX_DRIVER_FILE)
#include "FtpSpoilingProxy.h"

namespace {

// Where a case spoils its recording: the TCP link's file reads, the FTP disk's fetch,
// the read of a Trvk memory recording ("H:" and its number), or the serial line's read
// of a relay's or detector's record block ("Z:" and its slot).
enum class TSpoilAt { Link, Ftp, Memory, Line };

// The serial line's spoil that stands for a TCP link's.
sim::TLineSpoil LineSpoil(TSpoil Spoil) {
  switch (Spoil) {
    case TSpoil::Garbled: return sim::TLineSpoil::BadCheck;  // whole, a byte changed
    case TSpoil::HalfThenSilence: return sim::TLineSpoil::CutShort;
    case TSpoil::Silence: return sim::TLineSpoil::Silence;
    default: return sim::TLineSpoil::Garbage;
  }
}

// A recorder of each family whose one recording is spoiled on one connection or on
// every connection, at the same point.
struct TGiveUpCase {
  const char* Name;
  const char* DevType;
  std::vector<std::string> Devsim;  // "SETS": the folder of the three COMTRADE sets
  const char* Spoiled;              // what names the spoiled recording in the requests and the line
  TSpoilAt At;
  TSpoil Spoil;                     // on the TCP link
  int Recordings;                   // what the device lists, the spoiled one among them
  bool EndsConnection;
  int Later = 0;                    // the answer spoiled is this many after the first of its kind
  const char* Trigger = nullptr;    // the request the link waits for, when not Spoiled itself
  int AtMost = -1;                  // answers spoiled in all, whatever the connections (-1: no bound)
};

const TGiveUpCase kGiveUpCases[] = {
    {"Mrln", "Mrln", {"--mrln", "SETS"}, "R00002", TSpoilAt::Link, TSpoil::Garbage, 3, true},
    {"Mrln, previous answer again", "Mrln", {"--mrln", "SETS"}, "R00002", TSpoilAt::Link, TSpoil::PreviousAgain, 3,
     true},
    // The information file's read breaks the link: the reads after it find the link gone,
    // and the recording is held to account all the same.
    {"Mrln, its information file", "Mrln", {"--mrln", "SETS"}, "R00002", TSpoilAt::Link, TSpoil::Garbage, 3, true, 0,
     "R00002.inf"},
    {"OP", "TrvkOP", {"--op", "SETS"}, "R00002", TSpoilAt::Link, TSpoil::Garbage, 3, true},
    {"Trvk v3 card", "TrvkEV", {"--trvkev", "SETS"}, "T01_0102", TSpoilAt::Link, TSpoil::HalfThenClose, 6, true},
    {"Trvk v3 memory", "TrvkEV", {"--trvkev", "SETS"}, "H:2", TSpoilAt::Memory, TSpoil::Garbage, 6, true},
    {"Trvk v3 memory, previous answer again", "TrvkEV", {"--trvkev", "SETS"}, "H:2", TSpoilAt::Memory,
     TSpoil::PreviousAgain, 6, true},
    {"Trvk v2 disk", "Trvk", {"--trvk", "SETS"}, "R01_0102", TSpoilAt::Ftp, TSpoil::Garbage, 6, false},
    {"Trvk v2 memory", "Trvk", {"--trvk", "SETS"}, "H:2", TSpoilAt::Memory, TSpoil::Garbage, 6, true},
    {"Trvk v2 memory, previous answer again", "Trvk", {"--trvk", "SETS"}, "H:2", TSpoilAt::Memory,
     TSpoil::PreviousAgain, 6, true},
    {"Relay", "Plx1", {"--plx1", "9"}, "Z:3", TSpoilAt::Line, TSpoil::Garbage, 5, true},
    {"Detector, cut short", "Qndr", {"--qndr", "9"}, "Z:3", TSpoilAt::Line, TSpoil::HalfThenSilence, 5, true},
};

// An answer of the right length whose bytes were changed on the way: its recording fails
// its own checks, the device gives it otherwise when asked again, and it is fetched whole.
const TGiveUpCase kSpoiledOnceCases[] = {
    {"Trvk v3 memory, garbled", "TrvkEV", {"--trvkev", "SETS"}, "H:2", TSpoilAt::Memory, TSpoil::Garbled, 6, true},
    {"Trvk v2 memory, garbled", "Trvk", {"--trvk", "SETS"}, "H:2", TSpoilAt::Memory, TSpoil::Garbled, 6, true},
    {"Relay, garbled", "Plx1", {"--plx1", "9"}, "Z:3", TSpoilAt::Line, TSpoil::Garbled, 5, true},
};

class DeviceGiveUpTest : public TReconnectTest {
protected:
  void SetUp() override {
    TReconnectTest::SetUp();
    fs::remove(FData.Path + "/drivers/MrlnDev.so");
    for (const char* driver : {MRLN_DRIVER_FILE, TRVK_DRIVER_FILE, OP_DRIVER_FILE, PLX_DRIVER_FILE})
      fs::create_symlink(driver, FData.Path + "/drivers/" + fs::path(driver).filename().string());
    DevDllList().LoadFromDir(FData.Path + "/drivers");
    ProgCfg().ScanTime = 0.3;
    // The pause's unit shortened: 2 units are a second.
    SavedUnit = TVCLDevice::RetryUnitMs;
    TVCLDevice::RetryUnitMs = 500;
  }
  void TearDown() override {
    TVCLDevice::RetryUnitMs = SavedUnit;
    TReconnectTest::TearDown();
  }

  struct TRun {
    const TGiveUpCase& Case;
    std::string Name;
    std::unique_ptr<sim::DevsimProcess> Devsim;
    std::unique_ptr<TSpoilingProxy> Proxy;
    std::unique_ptr<TFtpSpoilingProxy> FtpProxy;
    std::unique_ptr<sim::SpoilingPty> Line;
    TVCLDevice* Device = nullptr;
    int Spoiled() const {
      return Line ? Line->Spoiled() : Case.At == TSpoilAt::Ftp ? FtpProxy->SpoiledCount() : Proxy->SpoiledCount();
    }
    // The device's connections: a serial line's are its openings.
    int Connections() const { return Line ? Line->Connections() : Proxy->Connections(); }
    std::vector<std::chrono::steady_clock::time_point> ConnectionTimes() const {
      return Line ? Line->ConnectionTimes() : Proxy->ConnectionTimes();
    }
  };
  // A relay or detector on a serial line behind a spoiling line: the answer to the read
  // of the record's block (Spoiled names its slot), counting each opening by its first
  // read, the descriptor's address.
  void StartLine(TRun& R, int Times, int Com) {
    std::string path;
    for (const std::string& l : R.Devsim->Lines())
      if (l.rfind("serial line ", 0) == 0) path = l.substr(12);
    ASSERT_FALSE(path.empty()) << R.Case.Name;
    const uint32_t slot = uint32_t(R.Case.Spoiled[2] - '1');
    const uint32_t block = sim::PlxSimDevice::Layout().Rec + uint32_t(5 + slot * sim::PlxSimDevice::RecBlock);
    R.Line = std::make_unique<sim::SpoilingPty>(path, LineSpoil(R.Case.Spoil), sim::OrxAddressText(block), 'R', Times,
                                                sim::TLineFrames::Orx);
    R.Line->CountOpenings(sim::OrxAddressText(sim::PlxSimDevice::DescrPtrAdr));
    Ports.MapPort(Com, R.Line->Path());
    R.Device = MakeDevice(R.Name, R.Case.DevType, "OrxCom;COM " + std::to_string(Com), true);
  }
  // Every case's simulator, proxies and device, spoiling Times connections (or every one).
  void StartRuns(std::vector<TRun>& Runs, int Times, std::vector<const TGiveUpCase*> More = {}) {
    std::vector<const TGiveUpCase*> cases = std::move(More);
    for (const TGiveUpCase& c : kGiveUpCases) cases.push_back(&c);
    Runs.reserve(cases.size());
    StartCases(Runs, Times, cases);
  }
  // The cases' runs added to Runs (its room reserved), spoiling Times connections, or
  // none with 0.
  void StartCases(std::vector<TRun>& Runs, int Times, const std::vector<const TGiveUpCase*>& Cases) {
    for (const TGiveUpCase* one : Cases) {
      const TGiveUpCase& c = *one;
      TRun& r = Runs.emplace_back(TRun{c, "Gu" + std::to_string(Runs.size() + 1), {}, {}, {}, {}});
      std::vector<std::string> args;
      for (const std::string& a : c.Devsim) args.push_back(a == "SETS" ? Sets : a);
      if (c.At == TSpoilAt::Line) {
        r.Devsim = std::make_unique<sim::DevsimProcess>(DEVSIM_FILE, args, "registry store ");
        StartLine(r, Times, 30 + static_cast<int>(Runs.size()));
        if (HasFatalFailure()) return;
        ASSERT_TRUE(r.Device->DevThread().IsBound()) << c.Name << "\n" << Pane.Text();
        continue;
      }
      r.Devsim = std::make_unique<sim::DevsimProcess>(DEVSIM_FILE, args, "tcp port ");
      ASSERT_NE(r.Devsim->Port, 0) << c.Name;
      const char* trigger = c.Trigger ? c.Trigger : c.Spoiled;
      r.Proxy = std::make_unique<TSpoilingProxy>(r.Devsim->Port, c.Spoil, c.At == TSpoilAt::Link ? trigger : "\x01never",
                                                 '@', Times);
      r.Proxy->SpoilAtMost(c.AtMost);
      if (c.At == TSpoilAt::Memory) r.Proxy->SpoilMemoryRecording(uint32_t(std::stoul(c.Spoiled + 2)));
      r.Proxy->SpoilLater(c.Later);
      std::string conn = "OTCP;127.0.0.1;" + std::to_string(r.Proxy->Port);
      // A version-2 recorder lists its disk too.
      if (std::string(c.DevType) == "Trvk") {
        ASSERT_NE(r.Devsim->Value("ftp port"), 0) << c.Name << ": python3-pyftpdlib";
        r.FtpProxy = std::make_unique<TFtpSpoilingProxy>(uint16_t(r.Devsim->Value("ftp port")),
                                                         c.At == TSpoilAt::Ftp ? c.Spoiled : "\x01never", Times);
        conn += ";FTP=" + std::to_string(r.FtpProxy->Port);
      }
      r.Device = MakeDevice(r.Name, c.DevType, conn, true);
      ASSERT_TRUE(r.Device->DevThread().IsBound()) << c.Name << "\n" << Pane.Text();
    }
  }
  static std::function<bool()> All(std::vector<TRun>& Runs, const std::function<bool(TRun&)>& Done) {
    return [&Runs, Done] { return std::all_of(Runs.begin(), Runs.end(), Done); };
  }
  // The device's lines; a driver ends its own lines with the pane's two characters "\n".
  std::vector<std::string> LinesOf(const std::string& Name) {
    std::vector<std::string> lines;
    for (const std::string& whole : Pane.Lines())
      for (size_t from = 0, end; from <= whole.size(); from = end + 2) {
        end = std::min(whole.find("\\n", from), whole.size());
        if (whole.compare(from, Name.size() + 2, Name + ": ") == 0) lines.push_back(whole.substr(from, end - from));
      }
    return lines;
  }
  // Lines of the device, its driver's lines each apart, that hold Text.
  int SubLinesWith(const std::string& Name, const std::string& Text) {
    int n = 0;
    for (const std::string& l : LinesOf(Name)) n += l.find(Text) != std::string::npos;
    return n;
  }
  // Every pane line names its device: the lines that name none of the runs.
  std::vector<std::string> LinesOfNoDevice(const std::vector<TRun>& Runs) {
    std::vector<std::string> lines;
    for (const std::string& whole : Pane.Lines())
      for (size_t from = 0, end; from < whole.size(); from = end + 2) {
        end = std::min(whole.find("\\n", from), whole.size());
        const std::string line = whole.substr(from, end - from);
        if (!line.empty() && std::none_of(Runs.begin(), Runs.end(),
                                          [&](const TRun& r) { return line.rfind(r.Name + ": ", 0) == 0; }))
          lines.push_back(line);
      }
    return lines;
  }
  // The sets stored for the device: whole, one for each recording it lists.
  static void ExpectOneSetEach(TRun& R) {
    int sets = 0;
    for (const auto& e : fs::directory_iterator(R.Device->GetPath() + "FAULT")) {
      const std::string name = e.path().filename().string();
      EXPECT_NE(name.rfind(".~", 0), 0u) << name;  // no part of a download is left
      if (std::string ext = e.path().extension().string(); ext == ".cfg" || ext == ".CFG") {
        ++sets;
        TComtrade c;
        EXPECT_NO_THROW(c.LoadFromFile(e.path().string())) << name;
      }
    }
    EXPECT_EQ(sets, R.Case.Recordings);
  }

  void ExpectTheTwinsSets(const std::vector<const TGiveUpCase*>& Cases, int Times, int Spoils);

  uint32_t SavedUnit = 1000;
  TempConfigHome Ports;  // the registry store that names the serial lines
};

TEST_F(DeviceGiveUpTest, ARecordingSpoiledOnEveryConnectionIsGivenUpByNameWithAGrowingPauseAndTheOthersArrive) {
  std::vector<TRun> runs;
  StartRuns(runs, TSpoilingProxy::kEveryTime);
  if (HasFatalFailure()) return;
  // The spoiled one given up, every other one arrives.
  auto settled = [&](TRun& r) {
    return SubLinesWith(r.Name, "Zaniechano pobierania") == 1 &&
           SubLinesWith(r.Name, "Odczytano plik") == r.Case.Recordings - 1;
  };
  ASSERT_TRUE(WaitUntil(All(runs, settled), 90000)) << Pane.Text();
  // Scans go on, the device is not tried again.
  const std::vector<int> connections = [&] {
    std::vector<int> n;
    for (TRun& r : runs) n.push_back(r.Connections());
    return n;
  }();
  WaitUntil([] { return false; }, 2000);
  EXPECT_EQ(LinesOfNoDevice(runs), std::vector<std::string>{}) << Pane.Text();
  for (size_t i = 0; i < runs.size(); ++i) {
    TRun& r = runs[i];
    SCOPED_TRACE(r.Case.Name);
    EXPECT_EQ(r.Spoiled(), TVCLDevice::kGiveUpTries);
    EXPECT_EQ(r.Connections(), connections[i]);
    // One line names the recording and why; the first failure is said, no try after it.
    const std::vector<std::string> lines = LinesOf(r.Name);
    std::string givenUp;
    for (const std::string& l : lines)
      if (l.find("Zaniechano pobierania") != std::string::npos) givenUp = l;
    EXPECT_NE(givenUp.find(r.Case.Spoiled), std::string::npos) << givenUp;
    int failures = 0;
    for (const std::string& l : lines) failures += l.find(" - ") != std::string::npos && l != givenUp;
    EXPECT_EQ(failures, 1) << Pane.Text();
    EXPECT_LE(SubLinesWith(r.Name, "Otwarcie"), 2) << Pane.Text();
    EXPECT_LE(lines.size(), size_t(r.Case.Recordings - 1 + 4)) << Pane.Text();
    if (r.Case.EndsConnection) {
      // Opened at once after the first loss, then after 2 and 4 units.
      const auto times = r.ConnectionTimes();
      ASSERT_EQ(times.size(), 4u);
      EXPECT_GE(times[2] - times[1], std::chrono::milliseconds(2 * TVCLDevice::RetryUnitMs));
      EXPECT_GE(times[3] - times[2], std::chrono::milliseconds(4 * TVCLDevice::RetryUnitMs));
    } else {
      EXPECT_EQ(r.Connections(), 1);
    }
    Tree.Delete(r.Device->GetTreeNode());
  }
}

// The same recorders with the recording spoiled once: every recording arrives whole,
// one line says what happened, and every line names its device.
TEST_F(DeviceGiveUpTest, ARecordingSpoiledOnceArrivesWholeWithOneLineSaid) {
  std::vector<TRun> runs;
  StartRuns(runs, 1, {&kSpoiledOnceCases[0], &kSpoiledOnceCases[1]});
  if (HasFatalFailure()) return;
  auto settled = [&](TRun& r) {
    return r.Spoiled() == 1 && SubLinesWith(r.Name, "Odczytano plik") == r.Case.Recordings &&
           r.Device->IsConnected() && QueueCount(*r.Device) == 0;
  };
  ASSERT_TRUE(WaitUntil(All(runs, settled), 90000)) << Pane.Text();
  WaitUntil([] { return false; }, 1000);
  EXPECT_EQ(LinesOfNoDevice(runs), std::vector<std::string>{}) << Pane.Text();
  for (TRun& r : runs) {
    SCOPED_TRACE(r.Case.Name);
    EXPECT_EQ(SubLinesWith(r.Name, "Zaniechano pobierania"), 0) << Pane.Text();
    EXPECT_EQ(SubLinesWith(r.Name, " - "), 1) << Pane.Text();
    EXPECT_EQ(r.Connections(), r.Case.EndsConnection ? 2 : 1) << Pane.Text();
    ExpectOneSetEach(r);
    Tree.Delete(r.Device->GetTreeNode());
  }
}

// A recording big enough to come in many answers: four analog channels of 20,000
// samples at 5 kHz, BINARY, numbered and stamped in order, every value its own. The
// simulators serve it after the three small sets.
void AddBigSet(const std::string& Folder) {
  constexpr int kSamples = 20000, kChannels = 4;
  std::string cfg = "Big,corvanta,1999\r\n4,4A,0D\r\n";
  for (int ch = 1; ch <= kChannels; ++ch)
    cfg += std::to_string(ch) + ",I" + std::to_string(ch) + ",,,A,0.01,0,0,-32767,32767,100,1,P\r\n";
  cfg += "50\r\n1\r\n5000," + std::to_string(kSamples) +
         "\r\n01/03/2021,10:00:00.000000\r\n01/03/2021,10:00:01.000000\r\nBINARY\r\n1\r\n";
  std::string dat;
  auto le = [&dat](uint32_t V, int Bytes) {
    for (int i = 0; i < Bytes; ++i) dat.push_back(char(V >> (8 * i)));
  };
  for (int n = 1; n <= kSamples; ++n) {
    le(uint32_t(n), 4);
    le(uint32_t((n - 1) * 200), 4);
    for (int ch = 0; ch < kChannels; ++ch) le(uint32_t(uint16_t(int16_t((n * 37 + ch * 1000) % 20000 - 10000))), 2);
  }
  std::ofstream(Folder + "/d.cfg", std::ios::binary) << cfg;
  std::ofstream(Folder + "/d.dat", std::ios::binary) << dat;
}

// One data answer in the middle of the big recording's transfer comes twice, the previous
// answer and then the right one: the TCP link's file read, or a Trvk memory recording's
// read ("H:4"). The link drops the repeat and takes the right one: every family's
// recording arrives whole over the same connection, and nothing is said of it.
const TGiveUpCase kRepeatedAnswerCases[] = {
    {"Mrln", "Mrln", {"--mrln", "SETS"}, "R00004.dat", TSpoilAt::Link, TSpoil::PreviousThenRight, 4, true, 1},
    {"OP", "TrvkOP", {"--op", "SETS"}, "R00004.dat", TSpoilAt::Link, TSpoil::PreviousThenRight, 4, true, 1},
    {"Trvk v2 memory", "Trvk", {"--trvk", "SETS"}, "H:4", TSpoilAt::Memory, TSpoil::PreviousThenRight, 8, true, 1},
    {"Trvk v3 memory", "TrvkEV", {"--trvkev", "SETS"}, "H:4", TSpoilAt::Memory, TSpoil::PreviousThenRight, 8, true,
     1},
    {"Trvk v3 card", "TrvkEV", {"--trvkev", "SETS"}, "T01_0104", TSpoilAt::Link, TSpoil::PreviousThenRight, 8, true,
     1},
};

// Each case spoiling Times connections beside a twin whose link spoils nothing: every
// recording arrives at the first try on one connection with nothing said, and the sets
// of both are the same. Spoils: how often each case's link spoils at least.
void DeviceGiveUpTest::ExpectTheTwinsSets(const std::vector<const TGiveUpCase*>& Cases, int Times, int Spoils) {
  AddBigSet(Sets);
  std::vector<TRun> runs;
  runs.reserve(2 * Cases.size());
  StartCases(runs, Times, Cases);
  if (HasFatalFailure()) return;
  StartCases(runs, 0, Cases);  // the twins
  if (HasFatalFailure()) return;
  auto settled = [&](TRun& r) {
    return SubLinesWith(r.Name, "Odczytano plik") == r.Case.Recordings && r.Device->IsConnected() &&
           QueueCount(*r.Device) == 0;
  };
  ASSERT_TRUE(WaitUntil(All(runs, settled), 120000)) << Pane.Text();
  WaitUntil([] { return false; }, 1000);
  // What a device keeps: each set's samples, as many times as it is there.
  auto kept = [](TRun& r) {
    std::map<std::string, int> sets;
    for (const auto& e : fs::directory_iterator(r.Device->GetPath() + "FAULT"))
      if (std::string ext = e.path().extension().string(); ext == ".cfg" || ext == ".CFG")
        ++sets[Contents(e.path().string())];
    return sets;
  };
  const size_t n = Cases.size();
  for (size_t i = 0; i < n; ++i) {
    TRun& r = runs[i];
    TRun& twin = runs[n + i];
    SCOPED_TRACE(r.Case.Name);
    EXPECT_GE(r.Spoiled(), Spoils);
    EXPECT_EQ(twin.Spoiled(), 0);
    EXPECT_EQ(SubLinesWith(r.Name, "Zaniechano pobierania"), 0) << Pane.Text();
    EXPECT_EQ(SubLinesWith(r.Name, " - "), 0) << Pane.Text();
    EXPECT_EQ(SubLinesWith(twin.Name, " - "), 0) << Pane.Text();
    EXPECT_EQ(r.Connections(), 1) << Pane.Text();
    ExpectOneSetEach(r);
    EXPECT_TRUE(kept(r) == kept(twin)) << "a set differs from what the device holds";
  }
  for (TRun& r : runs) Tree.Delete(r.Device->GetTreeNode());
}

TEST_F(DeviceGiveUpTest, ADataAnswerThatComesTwiceIsDroppedAndTheRecordingArrivesWholeAtOnce) {
  std::vector<const TGiveUpCase*> cases;
  for (const TGiveUpCase& c : kRepeatedAnswerCases) cases.push_back(&c);
  ExpectTheTwinsSets(cases, 1, 1);
}

// Every data answer of the big recording's transfer from its second on (or only its
// fourth), on every connection, comes twice, the copy late: the previous answer once more,
// alone, after the next request has gone out, and the right one only in front of the next
// answer or a moment later (the interleaving that kept a Trvk memory recording with one
// block of another's bytes). The copies are told from the right answers and dropped:
// every family's recording arrives whole at the first try.
const TGiveUpCase kLateCopyCases[] = {
    {"Trvk v2 memory, one block", "Trvk", {"--trvk", "SETS"}, "H:4", TSpoilAt::Memory, TSpoil::LateCopy, 8, true, 3},
    {"Mrln", "Mrln", {"--mrln", "SETS"}, "R00004.dat", TSpoilAt::Link, TSpoil::LateCopy, 4, true},
    {"OP", "TrvkOP", {"--op", "SETS"}, "R00004.dat", TSpoilAt::Link, TSpoil::LateCopy, 4, true},
    {"Trvk v2 memory", "Trvk", {"--trvk", "SETS"}, "H:4", TSpoilAt::Memory, TSpoil::LateCopy, 8, true},
    {"Trvk v3 memory", "TrvkEV", {"--trvkev", "SETS"}, "H:4", TSpoilAt::Memory, TSpoil::LateCopy, 8, true},
    {"Trvk v3 card", "TrvkEV", {"--trvkev", "SETS"}, "T01_0104", TSpoilAt::Link, TSpoil::LateCopy, 8, true},
};

TEST_F(DeviceGiveUpTest, DataAnswersCopiedLateOnEveryConnectionAreNeverKeptAndTheRecordingArrivesWhole) {
  std::vector<const TGiveUpCase*> cases;
  for (const TGiveUpCase& c : kLateCopyCases) cases.push_back(&c);
  ExpectTheTwinsSets(cases, TSpoilingProxy::kEveryTime, 1);
}

}  // namespace

namespace {

// A recording given up is tried again once the longest pause has passed and the device
// has worked since, and arrives within the same run: every recorder of the table, its
// recording spoiled on as many tries as give it up (an answer spoiled in step is spoiled
// once a connection, so the link's cases of it arrive at the second try).
TEST_F(DeviceGiveUpTest, ARecordingGivenUpIsTriedAgainLaterAndArrivesInTheSameRun) {
  TVCLDevice::RetryUnitMs = 20;  // the longest pause: 4.8 s
  std::vector<TRun> runs;
  StartRuns(runs, TVCLDevice::kGiveUpTries);
  if (HasFatalFailure()) return;
  auto settled = [&](TRun& r) {
    return SubLinesWith(r.Name, "Odczytano plik") == r.Case.Recordings && r.Device->IsConnected() &&
           QueueCount(*r.Device) == 0;
  };
  ASSERT_TRUE(WaitUntil(All(runs, settled), 120000)) << Pane.Text();
  EXPECT_EQ(LinesOfNoDevice(runs), std::vector<std::string>{}) << Pane.Text();
  for (TRun& r : runs) {
    SCOPED_TRACE(r.Case.Name);
    // Given up with the time of the next try, and its arrival said, once each. A serial
    // line's driver reads a spoiled block again itself: its spoils are not all tries.
    const int givenUp = SubLinesWith(r.Name, "Zaniechano pobierania");
    EXPECT_LE(givenUp, 1) << Pane.Text();
    if (r.Case.At != TSpoilAt::Line && (r.Case.EndsConnection || r.Case.At == TSpoilAt::Memory)) {
      EXPECT_EQ(givenUp, 1) << r.Spoiled() << "\n" << Pane.Text();
    }
    std::string line;
    for (const std::string& l : LinesOf(r.Name))
      if (l.find("Zaniechano pobierania") != std::string::npos) line = l;
    EXPECT_EQ(SubLinesWith(r.Name, "Pobrano nagranie, którego wcześniej zaniechano"), givenUp) << Pane.Text();
    if (givenUp) {
      EXPECT_NE(line.find(r.Case.Spoiled), std::string::npos) << line;
      EXPECT_NE(line.find("ponowna próba po "), std::string::npos) << line;
    }
    EXPECT_TRUE(r.Device->FailedNames.empty());
    ExpectOneSetEach(r);
    Tree.Delete(r.Device->GetTreeNode());
  }
}

// A recorder whose link breaks at the same point of every connection (the first data
// file read): the pause grows with every loss although each opening and status read
// succeeds, the loss and the opening again are said once, and only the recording first
// met there is given up; the others are not held at fault.
TEST_F(DeviceGiveUpTest, AFaultAtTheSamePointOfEveryConnectionGrowsThePauseAndGivesUpOneRecording) {
  TVCLDevice::RetryUnitMs = 50;
  ProgCfg().DeviceMonitor = true;  // a status read every second, on every connection
  sim::DevsimProcess devsim(DEVSIM_FILE, {"--mrln", Sets}, "tcp port ");
  ASSERT_NE(devsim.Port, 0);
  TSpoilingProxy proxy(devsim.Port, TSpoil::Garbage, ".dat", '@', TSpoilingProxy::kEveryTime);
  ASSERT_NE(proxy.Port, 0);
  TVCLDevice* device = MakeDevice("Same", "Mrln", "OTCP;127.0.0.1;" + std::to_string(proxy.Port), true);
  constexpr int kConnections = 8;
  ASSERT_TRUE(WaitUntil([&] { return proxy.Connections() >= kConnections; }, 60000)) << Pane.Text();
  EXPECT_EQ(SubLinesWith("Same", "Zaniechano pobierania"), 1) << Pane.Text();
  EXPECT_EQ(device->FailedNames.size(), 1u);
  EXPECT_EQ(SubLinesWith("Same", "Odczytano plik"), 0) << Pane.Text();
  // The first opening and the first one again; one line of the failure, one of the giving up.
  EXPECT_LE(SubLinesWith("Same", "Otwarcie"), 2) << Pane.Text();
  EXPECT_LE(SubLinesWith("Same", " - "), 2) << Pane.Text();
  EXPECT_LE(LinesOf("Same").size(), 5u) << Pane.Text();
  // Each pause at least twice the one before: 0, 2, 4, 8 ... units after the second loss.
  const auto times = proxy.ConnectionTimes();
  ASSERT_GE(times.size(), size_t(kConnections));
  for (size_t k = 2; k < size_t(kConnections); ++k)
    EXPECT_GE(times[k] - times[k - 1], std::chrono::milliseconds((1u << (k - 1)) * TVCLDevice::RetryUnitMs)) << k;
  Tree.Delete(device->GetTreeNode());
}

}  // namespace
namespace {

// One digit of a recording's configuration changed on the way at every try, the link
// kept: at another place each try (a link that spoils answers) the recording is given up
// with the time of its next try, never held damaged, and arrives once the link is clean;
// at the same place each try (as the device's own copy would read) it is held damaged in
// the device, said once, and not fetched again.
const TGiveUpCase kFlippedCases[] = {
    {"Mrln, another place each try", "Mrln", {"--mrln", "SETS"}, "R00002", TSpoilAt::Link, TSpoil::FlipMoving, 3,
     false, 0, "R00002.cfg", TVCLDevice::kGiveUpTries},
    {"OP, another place each try", "TrvkOP", {"--op", "SETS"}, "R00002", TSpoilAt::Link, TSpoil::FlipMoving, 3, false,
     0, "R00002.cfg", TVCLDevice::kGiveUpTries},
    {"Mrln, the same place each try", "Mrln", {"--mrln", "SETS"}, "R00002", TSpoilAt::Link, TSpoil::FlipSame, 3, false,
     0, "R00002.cfg"},
    {"OP, the same place each try", "TrvkOP", {"--op", "SETS"}, "R00002", TSpoilAt::Link, TSpoil::FlipSame, 3, false, 0,
     "R00002.cfg"},
};

TEST_F(DeviceGiveUpTest, ARecordingSpoiltAtAnotherPlaceEachTryIsNoDamagedRecordingAndArrivesOnceTheLinkIsClean) {
  TVCLDevice::RetryUnitMs = 20;  // the longest pause: 4.8 s
  std::vector<const TGiveUpCase*> cases;
  for (const TGiveUpCase& c : kFlippedCases) cases.push_back(&c);
  std::vector<TRun> runs;
  runs.reserve(cases.size());
  StartCases(runs, TSpoilingProxy::kEveryTime, cases);
  if (HasFatalFailure()) return;
  const auto linkSpoils = [](const TRun& r) { return r.Case.Spoil == TSpoil::FlipMoving; };
  auto settled = [&](TRun& r) {
    return r.Spoiled() == TVCLDevice::kGiveUpTries && QueueCount(*r.Device) == 0 &&
           SubLinesWith(r.Name, "Odczytano plik") == r.Case.Recordings - (linkSpoils(r) ? 0 : 1);
  };
  ASSERT_TRUE(WaitUntil(All(runs, settled), 90000)) << Pane.Text();
  // Twice the longest pause more: the damaged recording is not tried again.
  WaitUntil([] { return false; }, 2 * TVCLDevice::RetryUnitMs * TVCLDevice::kMaxPauseUnits);
  for (TRun& r : runs) {
    SCOPED_TRACE(r.Case.Name);
    EXPECT_EQ(r.Spoiled(), TVCLDevice::kGiveUpTries);
    EXPECT_EQ(r.Connections(), 1);
    EXPECT_EQ(SubLinesWith(r.Name, "Zaniechano pobierania"), linkSpoils(r) ? 1 : 0) << Pane.Text();
    EXPECT_EQ(SubLinesWith(r.Name, "Pobrano nagranie, którego wcześniej zaniechano"), linkSpoils(r) ? 1 : 0)
        << Pane.Text();
    EXPECT_EQ(SubLinesWith(r.Name, "Nagranie uszkodzone w urządzeniu"), linkSpoils(r) ? 0 : 1) << Pane.Text();
    EXPECT_EQ(SubLinesWith(r.Name, "Odczytano plik"), r.Case.Recordings - (linkSpoils(r) ? 0 : 1)) << Pane.Text();
    EXPECT_EQ(r.Device->FailedNames.size(), linkSpoils(r) ? 0u : 1u);
    if (linkSpoils(r)) ExpectOneSetEach(r);
    Tree.Delete(r.Device->GetTreeNode());
  }
}

// Every answer once more, as the next request arrives, on every connection: the link
// breaks on each connection (somewhere, not always at the same step) before its work is
// done, so the device never works, the pause grows with each loss, and the loss is said
// once. (A Trvk recorder's downloads get through between the breaks, and a download that
// completes is the device working: this one has nothing to fetch.)
const TGiveUpCase kCopiedCases[] = {
    {"Mrln", "Mrln", {"--mrln", "SETS"}, "", TSpoilAt::Link, TSpoil::CopyEveryAnswer, 3, true},
    {"OP", "TrvkOP", {"--op", "SETS"}, "", TSpoilAt::Link, TSpoil::CopyEveryAnswer, 3, true},
    {"Trvk v3", "TrvkEV", {"--trvkev", "Empty"}, "", TSpoilAt::Link, TSpoil::CopyEveryAnswer, 0, true},
};

TEST_F(DeviceGiveUpTest, EveryAnswerCopiedAsTheNextRequestArrivesGrowsThePauseAndIsSaidOnce) {
  TVCLDevice::RetryUnitMs = 50;
  ProgCfg().DeviceMonitor = true;  // a status read every second, on every connection
  std::vector<const TGiveUpCase*> cases;
  for (const TGiveUpCase& c : kCopiedCases) cases.push_back(&c);
  std::vector<TRun> runs;
  runs.reserve(cases.size());
  StartCases(runs, TSpoilingProxy::kEveryTime, cases);
  if (HasFatalFailure()) return;
  constexpr int kConnections = 7;  // the pauses up to 32 units: 3.1 s
  ASSERT_TRUE(WaitUntil(All(runs, [](TRun& r) { return r.Connections() >= kConnections; }), 60000)) << Pane.Text();
  EXPECT_EQ(LinesOfNoDevice(runs), std::vector<std::string>{}) << Pane.Text();
  for (TRun& r : runs) {
    SCOPED_TRACE(r.Case.Name);
    EXPECT_EQ(SubLinesWith(r.Name, "Połączenie przerwane"), 1) << Pane.Text();
    EXPECT_LE(SubLinesWith(r.Name, "Otwarcie"), 2) << Pane.Text();
    // Each pause at least twice the one before: 0, 2, 4, 8 ... units after the second loss.
    const auto times = r.ConnectionTimes();
    ASSERT_GE(times.size(), size_t(kConnections));
    for (size_t k = 2; k < size_t(kConnections); ++k)
      EXPECT_GE(times[k] - times[k - 1], std::chrono::milliseconds((1u << (k - 1)) * TVCLDevice::RetryUnitMs)) << k;
    Tree.Delete(r.Device->GetTreeNode());
  }
}

// A single glitch, a read's answer cut short, loses the link, and the same glitch cuts
// short the answer of the opening after it (the acknowledgement of the protocol's
// version), on a relay's serial line and on two TCP families: that opening fails at
// once, saying what it met (not a port or connection "not open" after reads that waited
// for the answer's rest), it costs the grown pause alone, however long it waited (the
// device answered until its link was lost: no silence of its own), and the next opening
// gets through: every recording arrives, each failure said once.
TEST_F(DeviceGiveUpTest, AGlitchThatReachesTheOpeningAfterItCostsTheGrownPauseAloneAndSaysWhatItMet) {
  constexpr uint8_t kVersionAck = 0xFE;
  const TGiveUpCase cases[] = {
      {"Relay", "Plx1", {"--plx1", "9"}, "", TSpoilAt::Line, TSpoil::HalfThenSilence, 5, true},
      {"Mrln", "Mrln", {"--mrln", "SETS"}, "", TSpoilAt::Link, TSpoil::HalfThenSilence, 3, true},
      {"Trvk v3", "TrvkEV", {"--trvkev", "SETS"}, "", TSpoilAt::Link, TSpoil::HalfThenSilence, 6, true},
  };
  std::vector<TRun> runs;
  runs.reserve(std::size(cases));
  // On a TCP link, the read's glitch, between the opening's and the simulator.
  std::vector<std::unique_ptr<TSpoilingProxy>> readLinks;
  for (const TGiveUpCase& c : cases) {
    TRun& r = runs.emplace_back(TRun{c, "Gu" + std::to_string(runs.size() + 1), {}, {}, {}, {}});
    std::vector<std::string> args;
    for (const std::string& a : c.Devsim) args.push_back(a == "SETS" ? Sets : a);
    if (c.At == TSpoilAt::Line) {
      r.Devsim = std::make_unique<sim::DevsimProcess>(DEVSIM_FILE, args, "registry store ");
      std::string path;
      for (const std::string& l : r.Devsim->Lines())
        if (l.rfind("serial line ", 0) == 0) path = l.substr(12);
      ASSERT_FALSE(path.empty());
      // The first status read after the opening: its answer cut short, and the next
      // opening's acknowledgement too.
      r.Line = std::make_unique<sim::SpoilingPty>(path, sim::TLineSpoil::CutShort,
                                                  sim::OrxAddressText(sim::PlxSimDevice::Layout().Status), 'R', 2,
                                                  sim::TLineFrames::Orx);
      r.Line->AlsoSpoil(kVersionAck);
      Ports.MapPort(50, r.Line->Path());
      r.Device = MakeDevice(r.Name, c.DevType, "OrxCom;COM 50", true);
      continue;
    }
    r.Devsim = std::make_unique<sim::DevsimProcess>(DEVSIM_FILE, args, "tcp port ");
    ASSERT_NE(r.Devsim->Port, 0) << c.Name;
    // The first file read's answer cut short, and the acknowledgement of the opening after it.
    auto& read = readLinks.emplace_back(std::make_unique<TSpoilingProxy>(r.Devsim->Port, c.Spoil, "", '@', 1));
    r.Proxy = std::make_unique<TSpoilingProxy>(read->Port, c.Spoil, "", '@', 1);
    r.Proxy->SpoilRequestType(kVersionAck);
    r.Proxy->SpoilFromConnection(2);
    r.Device = MakeDevice(r.Name, c.DevType, "OTCP;127.0.0.1;" + std::to_string(r.Proxy->Port), true);
  }
  // The opening that met the glitch has failed: the pause it costs.
  std::vector<uint32_t> pauses(runs.size(), 0);
  for (size_t i = 0; i < runs.size(); ++i) {
    TRun& r = runs[i];
    ASSERT_TRUE(WaitUntil([&] { return SubLinesWith(r.Name, "Otwarcie") == 2; }, 60000)) << Pane.Text();
    pauses[i] = r.Device->RetryPause();
  }
  auto settled = [&](TRun& r) {
    return r.Spoiled() == (r.Line ? 2 : 1) && SubLinesWith(r.Name, "Odczytano plik") == r.Case.Recordings &&
           QueueCount(*r.Device) == 0;
  };
  ASSERT_TRUE(WaitUntil(All(runs, settled), 90000)) << Pane.Text();
  EXPECT_EQ(LinesOfNoDevice(runs), std::vector<std::string>{}) << Pane.Text();
  for (size_t i = 0; i < runs.size(); ++i) {
    TRun& r = runs[i];
    SCOPED_TRACE(r.Case.Name);
    EXPECT_LE(pauses[i], 2 * TVCLDevice::RetryUnitMs);
    EXPECT_EQ(SubLinesWith(r.Name, "nie jest otwarte"), 0) << Pane.Text();
    EXPECT_EQ(SubLinesWith(r.Name, "Połączenie przerwane"), 1) << Pane.Text();
    EXPECT_EQ(SubLinesWith(r.Name, " - "), 2) << Pane.Text();
    EXPECT_EQ(SubLinesWith(r.Name, "Otwarcie"), 3) << Pane.Text();
    if (r.Proxy) { EXPECT_EQ(r.Connections(), 3); }
    ExpectOneSetEach(r);
    Tree.Delete(r.Device->GetTreeNode());
  }
}

}  // namespace
#endif
