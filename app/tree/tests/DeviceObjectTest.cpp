// Device objects against the scriptable driver: set-up and binding, the status poll,
// the reply handling, the automatic download, the busy filter and the device list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWidget>

#include "AppTestSupport.h"
#include "DeviceTestSupport.h"
#include "ExtMemo.h"
#include "LinkRetry.h"
#include "PaneText.h"
#include "ProgCfg.h"
#include "TreeAct.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

using DeviceObjectTest = TDeviceTest;

// A message pane in Top that writes every line, stamped "STAMP", to the log file Log.
TExtMemo* LoggingPane(QWidget& Top, const std::string& Log) {
  auto* pane = new TExtMemo(&Top);
  pane->SetLogTimeStamp([] { return std::string("STAMP"); });
  pane->SetLogFileName(Log);
  pane->SetLogging(true);
  return pane;
}

TEST_F(DeviceObjectTest, EmptyConnectionStringBecomesTheDriversDefaultWithoutRewritingTheIni) {
  WriteFolderIni(Root + "D1", "DEVICE", {{"Device.DEV_TYPE", "FAKE"}, {"Device.DEV_STR", ""}, {"Device.ON_LINE", "0"}});
  const std::string before = ReadAll(Root + "D1/CorvantaV3.ini");
  corvanta::TDevInfo info;
  info.Name = "D1";
  auto* device = TVCLDevice::Create(nullptr, Tree, Host, Pane.WriteEnd(), info);
  device->Setup();

  EXPECT_EQ(device->Description().ConnStr, "FTCP;127.0.0.1;8040");
  EXPECT_TRUE(device->DevThread().IsBound());
  EXPECT_EQ(Driver.Count("ADDDEV"), 1);
  EXPECT_EQ(ReadAll(Root + "D1/CorvantaV3.ini"), before);
  EXPECT_TRUE(Pane.Lines().empty());
  // The service definition: every container with its folder, both status items.
  ASSERT_EQ(device->Conteners().Count(), 3u);
  for (const char* c : {"FAULT", "EVENTS", "OTHER"}) EXPECT_TRUE(fs::is_directory(Root + "D1/" + c)) << c;
  EXPECT_EQ(device->Conteners().GetItem(0)->Kind(), 1);
  EXPECT_EQ(device->Conteners().GetItem(1)->Kind(), 2);
  EXPECT_EQ(device->Conteners().GetItem(2)->Kind(), 0);
  EXPECT_EQ(device->GetStatusDefs().size(), 2u);
  EXPECT_EQ(device->Conteners().GetCaption("FAULT"), "Faults");
  EXPECT_EQ(device->Conteners().GetCaption("NONE"), "NONE");
}

TEST_F(DeviceObjectTest, TypeThatNoDriverServesGivesOneLineAndNoServiceDefinition) {
  TVCLDevice* device = MakeDevice("D2", "NOPE", "FTCP;1.2.3.4;1");
  EXPECT_FALSE(device->DevThread().IsBound());
  ASSERT_EQ(Pane.Lines().size(), 1u);
  EXPECT_EQ(Pane.Lines()[0], "Nieznany typ urządzenia D2  (NOPE,  FTCP;1.2.3.4;1)\\e");
  EXPECT_EQ(device->Conteners().Count(), 0u);
  EXPECT_TRUE(device->GetStatusDefs().empty());
  // A job of an unbound device fails in its thread and the failure reaches the pane.
  device->OnLine = true;
  device->Connect();
  EXPECT_TRUE(WaitUntil([&] { return Pane.Lines().size() == 2; }));
  EXPECT_EQ(Pane.Lines()[1].rfind("D2: ", 0), 0u) << Pane.Lines()[1];
}

// The threads of this process now.
size_t ThreadCount() {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) n += entry.is_directory() ? 1 : 0;
  return n;
}

TEST_F(DeviceObjectTest, AFleetOfOneTypeReadsItsDefinitionOnceAndWaitsWithoutThreads) {
  const size_t threads = ThreadCount();
  std::vector<TVCLDevice*> fleet;
  for (int i = 0; i < 5; ++i) fleet.push_back(MakeDevice("F" + std::to_string(i), "FAKE", "FTCP;127.0.0.1;1", false));
  EXPECT_EQ(Driver.Count("GETCOMMANDLIST"), 1);
  for (TVCLDevice* d : fleet) {
    EXPECT_EQ(&d->ServiceDef(), &fleet[0]->ServiceDef());
    // Each device has its own nodes, containers and strip items over the shared definition.
    EXPECT_EQ(d->Conteners().Count(), 3u);
    EXPECT_EQ(d->GetStatusDefs().size(), 2u);
  }
  // Off line, nothing asked: no worker thread runs; the first job starts one.
  EXPECT_EQ(ThreadCount(), threads);
  fleet[0]->OnLine = true;
  fleet[0]->Connect();
  EXPECT_EQ(ThreadCount(), threads + 1);
  EXPECT_TRUE(WaitUntil([&] { return fleet[0]->IsConnected(); }));
}

TEST_F(DeviceObjectTest, StatusPollQueuesOneStatusAtATimeAndNoneWhileOffLine) {
  Driver.Script("DEVICESTATUS", "<NAMEVALS><NAMEVAL NAME=\"REC\" VALUE=\"1\"/><NAMEVAL NAME=\"TIME\" VALUE=\"x\"/></NAMEVALS>",
                0, 300, "");
  TVCLDevice* device = MakeDevice("D3", "FAKE", "FTCP;127.0.0.1;1", false);
  for (int i = 0; i < 3; ++i) device->StatusTimer().OnTimer();
  EXPECT_EQ(Driver.Count("OPEN"), 0);
  EXPECT_EQ(device->ReadStatus(MakeDoTarget(device->GetWnd(), WM_DEVJOB_STATUS)), nullptr);

  device->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }));
  device->StatusTimer().OnTimer();
  device->StatusTimer().OnTimer();
  device->StatusTimer().OnTimer();
  ASSERT_TRUE(WaitUntil([&] { return device->GetStateObject().ParamCount() == 2; }));
  EXPECT_EQ(Driver.Count("DEVICESTATUS"), 1);
  std::string value;
  EXPECT_TRUE(device->GetStateObject().GetValue("TIME", value));
  EXPECT_EQ(value, "x");
  EXPECT_TRUE(WaitUntil([&] { return std::count(Posted.begin(), Posted.end(), WM_DEV_STATE) == 1; }));

  // Off line again: connected, but never polled.
  device->OnLine = false;
  device->StatusTimer().OnTimer();
  EXPECT_EQ(Driver.Count("DEVICESTATUS"), 1);
}

TEST_F(DeviceObjectTest, ConnectAndDisconnectRunOpenAndClose) {
  TVCLDevice* device = MakeDevice("D4", "FAKE", "FTCP;127.0.0.1;1");
  device->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }));
  device->Connect();  // connected already: nothing queued
  device->SetOnLine(false);
  ASSERT_TRUE(WaitUntil([&] { return !device->IsConnected(); }));
  EXPECT_EQ(Driver.Count("OPEN"), 1);
  EXPECT_EQ(Driver.Count("CLOSE"), 1);
  EXPECT_FALSE(device->Description().OnLine);  // the ini's flag changes only by the dialog
}

// A list answer of three recordings: one in the file list, one whose download failed
// as corrupted, one new.
const char* kThreeRecordings =
    "<RZK_INFO_LIST REC_NAME=\"FAULT\">"
    "<RZK_INFO_ITEM ID=\"1\" RMT_NAME=\"\\A\\R1.CFG\" PC_FNAME=\"R1.cfg\"/>"
    "<RZK_INFO_ITEM ID=\"2\" RMT_NAME=\"\\A\\R2.CFG\" PC_FNAME=\"R2.cfg\"/>"
    "<RZK_INFO_ITEM ID=\"3\" RMT_NAME=\"\\A\\R3.CFG\" PC_FNAME=\"R3.cfg\"/>"
    "</RZK_INFO_LIST>";

TEST_F(DeviceObjectTest, AutomaticDownloadByListAnswers) {
  // The download stays running, so the next answer finds it queued.
  Driver.Script("REC_READ", "", 0, 10000, "");
  ProgCfg().ScanFlag = true;
  TVCLDevice* device = MakeDevice("D5", "FAKE", "FTCP;127.0.0.1;1", true);
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected() && QueueCount(*device) == 0; }));
  device->AddRecordFile("FAULT", "R1.cfg");
  device->FailedNames.insert("\\A\\R2.CFG");

  struct TCase {
    const char* What;
    std::string Command;
    bool ScanFlag;
    int Queued;
  } cases[] = {
      {"scan off", TCmdBldr::CommandText(cmREC_READLIST, "FAULT"), false, 0},
      {"archive answer", TCmdBldr::CommandText(cmREC_READARCHIWLIST, "FAULT", "2026"), true, 0},
      {"event log's answer", TCmdBldr::CommandText(cmREC_READLIST, "EVENTS"), true, 0},
      {"container of no known kind", TCmdBldr::CommandText(cmREC_READLIST, "OTHER"), true, 0},
      {"container the device does not have", TCmdBldr::CommandText(cmREC_READLIST, "NONE"), true, 0},
      {"list answer", TCmdBldr::CommandText(cmREC_READLIST, "FAULT"), true, 1},
      {"same list while the download runs", TCmdBldr::CommandText(cmREC_READLIST, "FAULT"), true, 1},
  };
  for (const TCase& c : cases) {
    ProgCfg().ScanFlag = c.ScanFlag;
    auto job = Job(c.Command, kThreeRecordings);
    Deliver(*device, WM_DEVJOB_RECLIST, *job);
    EXPECT_TRUE(job->Released);
    EXPECT_EQ(QueueCount(*device), c.Queued) << c.What;
  }
  ASSERT_TRUE(WaitUntil([&] { return Driver.Count("REC_READ") == 1; }));
  TCmdParser p;
  for (const std::string& l : Driver.Log())
    if (l.rfind("REC_READ=", 0) == 0) p.LoadFromCommand(l);
  ASSERT_GE(p.Params.size(), 3u);
  EXPECT_EQ(p.Params[0], "FAULT");
  EXPECT_EQ(p.Params[1], "\\A\\R3.CFG");
  EXPECT_EQ(p.Params[2], device->GetPath() + "FAULT/*");
}

// Recordings triggered in the same millisecond share their local name; the driver
// stores them under its free variants. One that reaches the device after the first is
// on disk is still fetched, and none is fetched once all are there. Each case is a
// device of its own that meets the list once: what one decides depends on the disk
// alone, not on whether an earlier case's downloads have answered yet.
TEST_F(DeviceObjectTest, AutomaticDownloadTellsRecordingsOfOneMillisecondApart) {
  ProgCfg().ScanFlag = true;
  const std::string list =
      "<RZK_INFO_LIST REC_NAME=\"FAULT\">"
      "<RZK_INFO_ITEM ID=\"7\" RMT_NAME=\"\\A\\R7.CFG\" PC_FNAME=\"20260301_093000_125\"/>"
      "<RZK_INFO_ITEM ID=\"8\" RMT_NAME=\"\\A\\R8.CFG\" PC_FNAME=\"20260301_093000_125\"/>"
      "<RZK_INFO_ITEM ID=\"9\" RMT_NAME=\"\\A\\R9.CFG\" PC_FNAME=\"20260301_093000_125\"/>"
      "</RZK_INFO_LIST>";
  const char* variants[] = {"20260301_093000_125.cfg", "20260301_093000_125_1.cfg", "20260301_093000_125_2.cfg"};
  const char* fetchedWith[] = {"\\A\\R8.CFG,\\A\\R9.CFG", "\\A\\R9.CFG", ""};
  for (int onDisk = 1; onDisk <= 3; ++onDisk) {
    SCOPED_TRACE(onDisk);
    TVCLDevice* device = MakeDevice("D14_" + std::to_string(onDisk), "FAKE", "FTCP;127.0.0.1;1", true);
    device->Connect();
    ASSERT_TRUE(WaitUntil([&] { return device->IsConnected() && QueueCount(*device) == 0; }));
    for (int v = 0; v < onDisk; ++v) device->AddRecordFile("FAULT", variants[v]);
    const size_t before = Driver.Log().size();
    auto job = Job(TCmdBldr::CommandText(cmREC_READLIST, "FAULT"), list);
    Deliver(*device, WM_DEVJOB_RECLIST, *job);
    ASSERT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0; }));
    std::string fetched;
    for (size_t i = before; i < Driver.Log().size(); ++i) {
      TCmdParser p;
      if (Driver.Log()[i].rfind("REC_READ=", 0) != 0) continue;
      p.LoadFromCommand(Driver.Log()[i]);
      fetched += (fetched.empty() ? "" : ",") + p.Params[1];
    }
    EXPECT_EQ(fetched, fetchedWith[onDisk - 1]);
  }
}

// A recording the device lists twice (in memory, and on its card without a trigger
// time) is fetched once under each listing; once downloaded, neither is fetched again,
// whatever name its set got.
TEST_F(DeviceObjectTest, RecordingDownloadedUnderItsListingIsNotFetchedAgain) {
  ProgCfg().ScanFlag = true;
  ProgCfg().ShowRecord = false;
  TVCLDevice* device = MakeDevice("D15", "FAKE", "FTCP;127.0.0.1;1", true);
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected() && QueueCount(*device) == 0; }));
  const std::string list =
      "<RZK_INFO_LIST REC_NAME=\"FAULT\">"
      "<RZK_INFO_ITEM ID=\"1\" RMT_NAME=\"H:1\" PC_FNAME=\"20260301_093000_200\"/>"
      "<RZK_INFO_ITEM ID=\"101\" RMT_NAME=\"B:\\RZ_4321\\T01_0101.TVK\"/>"
      "</RZK_INFO_LIST>";
  const auto fetched = [&] {
    const size_t before = Driver.Log().size();
    auto job = Job(TCmdBldr::CommandText(cmREC_READLIST, "FAULT"), list);
    Deliver(*device, WM_DEVJOB_RECLIST, *job);
    EXPECT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0; }));
    std::string names;
    for (size_t i = before; i < Driver.Log().size(); ++i) {
      if (Driver.Log()[i].rfind("REC_READ=", 0) != 0) continue;
      TCmdParser p;
      p.LoadFromCommand(Driver.Log()[i]);
      names += (names.empty() ? "" : ",") + p.Params[1];
    }
    return names;
  };
  EXPECT_EQ(fetched(), "H:1,B:\\RZ_4321\\T01_0101.TVK");
  // The downloads: the memory copy under its standard name, the card's under a variant.
  for (auto [remote, local] : {std::pair{"H:1", "20260301_093000_200.cfg"},
                               std::pair{"B:\\RZ_4321\\T01_0101.TVK", "20260301_093000_200_1.cfg"}}) {
    auto job = Job(TCmdBldr::CommandText(cmREC_READ, "FAULT", remote, "x/*", "1"), device->GetPath() + "FAULT/" + local);
    Deliver(*device, WM_DEVJOB_RECREAD, *job);
  }
  for (int scan = 0; scan < 3; ++scan) EXPECT_EQ(fetched(), "") << scan;
}

// A device downloads into the folder its tree was loaded from, where its file list looks,
// whatever data folder the settings name since.
TEST_F(DeviceObjectTest, DownloadsGoWhereTheFileListIsWhateverFolderTheSettingsNameSince) {
  ProgCfg().ScanFlag = true;
  ProgCfg().ShowRecord = false;
  TVCLDevice* device = MakeDevice("D16", "FAKE", "FTCP;127.0.0.1;1", true);
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected() && QueueCount(*device) == 0; }));
  const std::string chosen = FData.Path + "/chosen/";
  WriteFolderIni(chosen + "D16", "DEVICE", {{"Device.DEV_TYPE", "FAKE"}});
  ProgCfg().SetWorkDir(chosen);

  auto job = Job(TCmdBldr::CommandText(cmREC_READLIST, "FAULT"), kThreeRecordings);
  Deliver(*device, WM_DEVJOB_RECLIST, *job);
  ASSERT_TRUE(WaitUntil([&] { return Driver.Count("REC_READ") >= 3 && QueueCount(*device) == 0; }));
  for (const std::string& l : Driver.Log()) {
    if (l.rfind("REC_READ=", 0) != 0) continue;
    TCmdParser p;
    p.LoadFromCommand(l);
    ASSERT_GE(p.Params.size(), 3u);
    EXPECT_EQ(p.Params[2], Root + "D16/FAULT/*");
  }
  EXPECT_EQ(dynamic_cast<TDeviceFileNames&>(device->FileList()).RootDir, Root + "D16/");
  EXPECT_FALSE(fs::exists(chosen + "D16/FAULT"));
}

TEST_F(DeviceObjectTest, ScanListsOnlyTheRecordingContainers) {
  ProgCfg().ScanFlag = true;
  TVCLDevice* device = MakeDevice("D13", "FAKE", "FTCP;127.0.0.1;1", true);
  device->Scan();
  ASSERT_TRUE(WaitUntil([&] { return Driver.Count("REC_READLIST") > 0 && QueueCount(*device) == 0; }));
  std::vector<std::string> lists;
  for (const std::string& l : Driver.Log())
    if (l.rfind("REC_READLIST", 0) == 0) lists.push_back(l);
  EXPECT_EQ(lists, std::vector<std::string>{"REC_READLIST=FAULT"});
  // A container without recordings answers with no list: no error line, nothing fetched.
  auto empty = Job(TCmdBldr::CommandText(cmREC_READLIST, "FAULT"), "");
  Deliver(*device, WM_DEVJOB_RECLIST, *empty);
  EXPECT_EQ(Pane.CountContaining(" - "), 0);  // the device's one line is its connection
  EXPECT_EQ(QueueCount(*device), 0);
}

TEST_F(DeviceObjectTest, AnOwnDownloadIsGivenUpByNameAfterAFewFailedTriesAndOnlyThen) {
  Driver.SetCorrupted(111);
  TVCLDevice* device = MakeDevice("D6", "FAKE", "FTCP;127.0.0.1;1");
  const TDoTarget own = MakeDoTarget(device->GetWnd(), WM_DEVJOB_RECREAD);
  // Where: the place of the failure its text names ("" none).
  auto fail = [&](const char* Remote, int32_t Code, TDoTarget Target, const std::string& Where = {}) {
    auto job = std::make_unique<TDoObject>(Target, TCmdBldr::CommandText(cmREC_READ, "FAULT", Remote, "x/*", "0"), "Job caption");
    job->ResultCode = Code;
    job->SetErrStr(std::string("bad ") + std::to_string(Code) + Where);
    Deliver(*device, WM_DEVJOB_RECREAD, *job);
  };
  struct TCase {
    const char* What;
    int32_t Code;
    bool Counts;   // a try against the recording
    bool Damaged;  // the driver calls the code a damaged recording: given up for good
    bool Differs = false;  // each try fails at another place of the recording
  } cases[] = {
      {"broken recording", 111, true, true},  // once is no proof: a spoiled answer reads so too
      // The same code, but the recording reads otherwise each time: a link that spoils
      // answers, not the device's copy. Given up as any other, and tried again.
      {"broken otherwise at each try", 111, true, false, true},
      {"lost connection", 10054, true, false},
      {"any other failure", 7, true, false},
      {"not connected: not tried", rc::CmmNotOpen, false, false},
      {"stopped by the user", rc::Aborted, false, false},
      {"a name refused by this computer", rc::LocalRefused, false, false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string remote = "\\A\\R" + std::to_string(++n) + ".CFG";
    const size_t lines = Pane.Lines().size();
    auto where = [&](int Try) { return c.Differs ? " in line " + std::to_string(Try) : std::string(); };
    for (int i = 1; i < TVCLDevice::kGiveUpTries; ++i) fail(remote.c_str(), c.Code, own, where(i));
    EXPECT_EQ(device->FailedNames.count(remote), 0u);
    fail(remote.c_str(), c.Code, own, where(TVCLDevice::kGiveUpTries));
    EXPECT_EQ(device->FailedNames.count(remote), c.Counts ? 1u : 0u);
    // The first failure is said, the tries after it are not; the giving up names the
    // recording and why, once: with the time of the next try, or, for a recording damaged
    // in the device, as given up for good.
    const std::vector<std::string> said(Pane.Lines().begin() + static_cast<ptrdiff_t>(lines), Pane.Lines().end());
    int givenUp = 0, damaged = 0;
    const std::string why = " (bad " + std::to_string(c.Code) + where(TVCLDevice::kGiveUpTries) + ")";
    for (const std::string& l : said) {
      givenUp += l.find("Zaniechano pobierania nagrania") != std::string::npos &&
                 l.find(PaneQuote("(3): " + remote + why)) != std::string::npos &&
                 l.find("ponowna próba po") != std::string::npos;
      damaged += l.find("Nagranie uszkodzone w urządzeniu, pobierane już tylko na żądanie") != std::string::npos &&
                 l.find(PaneQuote(": " + remote + why)) != std::string::npos;
    }
    EXPECT_EQ(givenUp, c.Counts && !c.Damaged ? 1 : 0) << Pane.Text();
    EXPECT_EQ(damaged, c.Damaged ? 1 : 0) << Pane.Text();
    if (c.Counts) {
      EXPECT_EQ(said.size(), 2u) << Pane.Text();
    }
  }
  // A download that completes in between starts the count again.
  fail("\\A\\R9.CFG", 7, own);
  fail("\\A\\R9.CFG", 7, own);
  auto done = Job(TCmdBldr::CommandText(cmREC_READ, "FAULT", "\\A\\R9.CFG", "x/*", "0"), device->GetPath() + "FAULT/R9.cfg");
  done->Target = own;
  Deliver(*device, WM_DEVJOB_RECREAD, *done);
  fail("\\A\\R9.CFG", 7, own);
  fail("\\A\\R9.CFG", 7, own);
  EXPECT_EQ(device->FailedNames.count("\\A\\R9.CFG"), 0u);
  // The recordings window's downloads are the user's: they fail as often as they fail.
  const TDoTarget window = MakeDoTarget(1, WM_DEVJOB_RECREAD);
  for (int i = 0; i < TVCLDevice::kGiveUpTries + 1; ++i) fail("\\A\\R8.CFG", 7, window);
  EXPECT_EQ(device->FailedNames.count("\\A\\R8.CFG"), 0u);
  // Asked for by hand, a recording given up is tried afresh, also by the scans.
  ASSERT_EQ(device->FailedNames.count("\\A\\R1.CFG"), 1u);
  device->ReadRecording(window, "FAULT", device->GetPath() + "FAULT/*", "\\A\\R1.CFG");
  EXPECT_EQ(device->FailedNames.count("\\A\\R1.CFG"), 0u);
  for (int i = 1; i < TVCLDevice::kGiveUpTries; ++i) fail("\\A\\R1.CFG", 111, own);
  EXPECT_EQ(device->FailedNames.count("\\A\\R1.CFG"), 0u);
}

// A download the device refuses at once is still a download the scan made, also while
// the GUI thread is busy elsewhere (a window redrawing, a loaded machine): the list's
// answer waits, and the download it brings runs and fails before anything may look at
// the queue. Once the recording is given up, a scan makes none. The driver's log says
// what each scan fetched.
TEST_F(DeviceObjectTest, AScanThatFetchesARecordingRefusedAtOnceReadsARecording) {
  QTimer busy;
  QObject::connect(&busy, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
  busy.start(0);
  ProgCfg().ScanFlag = true;
  Driver.Script("REC_READLIST",
                "<RZK_INFO_LIST REC_NAME=\"FAULT\"><RZK_INFO_ITEM ID=\"5\" RMT_NAME=\"\\A\\R5.CFG\" PC_FNAME=\"R5.cfg\"/>"
                "</RZK_INFO_LIST>",
                0, 0, "");
  Driver.Script("REC_READ", "", 7, 0, "");
  TVCLDevice* device = MakeDevice("D16", "FAKE", "FTCP;127.0.0.1;1", true);
  for (int scan = 0; scan < TVCLDevice::kGiveUpTries + 2; ++scan) {
    const int before = Driver.Count("REC_READ");
    const bool read = ScanReadsARecording(*device);
    EXPECT_EQ(Driver.Count("REC_READ") - before, scan < TVCLDevice::kGiveUpTries ? 1 : 0) << scan;
    EXPECT_EQ(read, scan < TVCLDevice::kGiveUpTries) << scan;
  }
}

// The link's policy on a clock of the test's, for the devices made while it lives.
struct TPolicyClock {
  uint32_t Now = 5000;
  TPolicyClock() { TVCLDevice::PolicyClock = [this] { return Now; }; }
  ~TPolicyClock() { TVCLDevice::PolicyClock = nullptr; }
};

// A recording given up is fetched again at the time its line promised, whatever made it
// fail: the device's connection holds, yet nothing shows it works (no download completes).
TEST_F(DeviceObjectTest, ARecordingGivenUpIsFetchedAgainAtTheTimeItsLinePromised) {
  TPolicyClock clock;
  Driver.Script("REC_READ", "", 0, 10000, "");  // a download stays queued: the test sees it
  ProgCfg().ScanFlag = true;
  TVCLDevice* device = MakeDevice("D9", "FAKE", "FTCP;127.0.0.1;1", true);
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected() && QueueCount(*device) == 0; }));
  const char* list =
      "<RZK_INFO_LIST REC_NAME=\"FAULT\"><RZK_INFO_ITEM ID=\"5\" RMT_NAME=\"\\A\\R5.CFG\" PC_FNAME=\"R5.cfg\"/>"
      "</RZK_INFO_LIST>";
  auto listed = [&] {
    auto job = Job(TCmdBldr::CommandText(cmREC_READLIST, "FAULT"), list);
    Deliver(*device, WM_DEVJOB_RECLIST, *job);
    return QueueCount(*device);
  };
  for (int i = 0; i < TVCLDevice::kGiveUpTries; ++i) {
    auto job = Job(TCmdBldr::CommandText(cmREC_READ, "FAULT", "\\A\\R5.CFG", device->GetPath() + "FAULT/*", "0"), "", 7);
    job->Target = MakeDoTarget(device->GetWnd(), WM_DEVJOB_RECREAD);
    job->SetErrStr("bad 7");
    Deliver(*device, WM_DEVJOB_RECREAD, *job);
  }
  ASSERT_EQ(device->FailedNames.count("\\A\\R5.CFG"), 1u);
  ASSERT_EQ(Pane.CountContaining("Zaniechano pobierania nagrania"), 1) << Pane.Text();
  EXPECT_NE(Pane.Text().find("ponowna próba po "), std::string::npos) << Pane.Text();
  // Not before its time, then at once.
  clock.Now += TLinkRetry::LongestPauseMs() - 1;
  EXPECT_EQ(listed(), 0);
  clock.Now += 1;
  EXPECT_EQ(listed(), 1);
  ASSERT_TRUE(WaitUntil([&] { return Driver.Count("REC_READ") == 1; }));
}

// While a device waits out the pause after failures, its line in the tree (and its
// status strip, which reads the same) says until when and why; no more once it is over.
TEST_F(DeviceObjectTest, ADeviceLeftToItsPauseSaysInTheTreeUntilWhenAndWhy) {
  TPolicyClock clock;
  ProgCfg().DeviceMonitor = true;
  Driver.Script("OPEN", "", 10061, 0, "");
  TVCLDevice* device = MakeDevice("W1", "FAKE", "FTCP;127.0.0.1;1", true);
  for (int round = 1; round <= 2; ++round) {
    device->StatusTimer().OnTimer();
    ASSERT_TRUE(WaitUntil([&] { return device->Retry().Failures() >= round; })) << round;
  }
  ASSERT_GT(device->RetryPause(), 0u);
  std::string until, why;
  device->GetLinkWait(until, why);
  EXPECT_EQ(why, "Fake failure 10061");
  ASSERT_EQ(until.size(), 8u) << until;
  EXPECT_EQ(device->GetTreeNode()->Text(), "W1 (FAKE) <ponowna próba po " + until + ": Fake failure 10061>");
  EXPECT_NE(std::find(Posted.begin(), Posted.end(), WM_DEV_STATE), Posted.end());  // the strip reads it
  // The pause ends: the poll opens the device again, and the line says nothing more.
  Driver.Script("OPEN", "", 0, 0, "");
  clock.Now += device->RetryPause();
  device->StatusTimer().OnTimer();
  device->GetLinkWait(until, why);
  EXPECT_EQ(until + why, "");
  EXPECT_EQ(device->GetTreeNode()->Text(), "W1 (FAKE)");
  EXPECT_TRUE(WaitUntil([&] { return device->IsConnected(); }));
}

// A device that does not answer keeps its opening on its way for long: meanwhile its
// poll and scan wait for the answer and its windows hear the unchanged state once, not
// at every tick; the failure puts them off until the pause ends, and then the device is
// opened again. The pane says the failure once, however often it comes back.
TEST_F(DeviceObjectTest, ASilentDeviceWaitsForItsOpeningsAnswerAndIsOpenedAgainAfterThePause) {
  TPolicyClock clock;
  ProgCfg().DeviceMonitor = true;
  ProgCfg().ScanFlag = true;
  Driver.Script("OPEN", "", 10060, 1000, "");
  TVCLDevice* device = MakeDevice("S1", "FAKE", "FTCP;127.0.0.1;1", true);
  for (int round = 1; round <= 2; ++round) {
    device->StatusTimer().OnTimer();  // opens the device
    ASSERT_TRUE(WaitUntil([&] { return Driver.Count("OPEN") == round; })) << round;  // the driver waits
    ASSERT_EQ(device->Retry().Failures(), round - 1);
    // On its way: the ticks wait for its answer, far beyond their intervals.
    EXPECT_GT(device->StatusTimer().RemainingTime(), 60000) << round;
    EXPECT_GT(device->ScanTimer().RemainingTime(), 60000) << round;
    Posted.clear();
    for (int tick = 0; tick < 4; ++tick) device->RepostTimer().OnTimer();
    EXPECT_LE(std::count(Posted.begin(), Posted.end(), WM_DEVTHREAD_STATE), 1) << round;
    ASSERT_TRUE(WaitUntil([&] { return device->Retry().Failures() == round; })) << round;
    // Answered: both wait for the pause's end (none after the first failure), not longer.
    const int pause = static_cast<int>(device->RetryPause());
    EXPECT_LE(device->StatusTimer().RemainingTime(), std::max(pause, device->StatusTimer().Interval())) << round;
    EXPECT_LE(device->ScanTimer().RemainingTime(), std::max(pause, device->ScanTimer().Interval())) << round;
    clock.Now += device->RetryPause();
  }
  EXPECT_EQ(Driver.Count("OPEN"), 2);
  Driver.Script("OPEN", "", 0, 0, "");
  device->StatusTimer().OnTimer();
  EXPECT_TRUE(WaitUntil([&] { return device->IsConnected(); }));
  EXPECT_EQ(Driver.Count("OPEN"), 3);
  EXPECT_EQ(Pane.CountContaining("10060"), 1) << Pane.Text();
}

// A fleet whose openings all fail at once: the program's loop is busy with the replies
// and the pane may drop lines (and says so), but the log holds every failure line.
TEST_F(DeviceObjectTest, AFleetsFailuresAllReachTheLogWhateverThePaneShows) {
  QWidget top;
  const std::string log = FData.Path + "/pane.log";
  auto* pane = LoggingPane(top, log);
  constexpr int kDevices = 400;
  const std::string longName(150, 'x');  // lines long enough to outrun the pane's buffer
  std::vector<TVCLDevice*> fleet;
  for (int i = 0; i < kDevices; ++i) {
    const std::string name = "F" + std::to_string(i) + longName;
    WriteFolderIni(Root + name, "DEVICE", {{"Device.DEV_TYPE", "FAKE"}, {"Device.DEV_STR", "FTCP;127.0.0.1;1"}});
    corvanta::TDevInfo info;
    info.Name = name;
    fleet.push_back(TVCLDevice::Create(nullptr, Tree, Host, pane->PipeWriteHandle(), info));
    fleet.back()->Setup();
  }
  // Every reply at once, as a loop that cannot drain the pane between them sees them.
  for (TVCLDevice* d : fleet) {
    auto job = Job(TCmdBldr::CommandText(cmOPEN), "", 10061);
    job->SetErrStr("Connection refused");
    job->Target = MakeDoTarget(d->GetWnd(), WM_DEVJOB_OPEN);
    Deliver(*d, WM_DEVJOB_OPEN, *job);
  }
  auto failures = [&] {
    const std::string text = ReadAll(log);
    int n = 0;
    for (size_t at = 0; (at = text.find(longName + ": Job caption - Connection refused\n", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_TRUE(WaitUntil([&] { return failures() == kDevices; }, 10000)) << failures();
  Tree.Clear();  // the devices go before the pane's pipe
}

// What a device answers goes into its line as text: a backslash, a level marker or a
// line end in it neither changes the line's level nor breaks it, in the pane and in its
// log. A driver's message says its level only by the markup it closes with.
TEST_F(DeviceObjectTest, ADevicesAnswerKeepsItsLinesLevelInThePaneAndTheLog) {
  struct TCase {
    uint32_t Msg;
    const char* Out;
    const char* Err;
    std::vector<std::string> Shown;  // each at Level
    int Level;
  };
  const std::string time = "S1: " + TreeActText("TXT_RdTime") + ":";
  const TCase cases[] = {
      {WM_DEVJOB_SHOWRESULT, "A:\\events.log", "", {"S1: Job caption: A:\\events.log"}, 0},
      {WM_DEVJOB_SHOWRESULT, "abc\\e def\\w", "", {"S1: Job caption: abc\\e def\\w"}, 0},
      {WM_DEVJOB_SHOWRESULT, "<A>\n<B \\i/>\r\n</A>\r\n", "", {"S1: Job caption: <A>", "<B \\i/>", "</A>"}, 0},
      {WM_DEVJOB_SHOWRESULT, "ends with \\", "", {"S1: Job caption: ends with \\"}, 0},
      {WM_DEVJOB_SHOWRESULT, "", "Brak uprawnień\\e\\n", {"S1: Job caption: Brak uprawnień"}, 3},
      {WM_DEVJOB_SHOWRESULT, "", "M:\\new\\data.bin", {"S1: Job caption: M:\\new\\data.bin"}, 0},
      {WM_DEVJOB_SHOWRESULT, "", "", {"S1: Job caption: OK"}, 0},
      {WM_DEVJOB_TIME, "2024-01-02 \\i12:00\\n", "", {time + "2024-01-02 \\i12:00\\n"}, 0},
  };
  QWidget top;
  const std::string log = FData.Path + "/pane.log";
  auto* pane = LoggingPane(top, log);
  top.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->Ready(); }, 5000));
  WriteFolderIni(Root + "S1", "DEVICE", {{"Device.DEV_TYPE", "FAKE"}, {"Device.DEV_STR", "FTCP;127.0.0.1;1"}});
  corvanta::TDevInfo info;
  info.Name = "S1";
  TVCLDevice* device = TVCLDevice::Create(nullptr, Tree, Host, pane->PipeWriteHandle(), info);
  device->Setup();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Shown.front());
    const int before = pane->TextBox()->document()->blockCount();
    const int count = static_cast<int>(c.Shown.size());
    auto job = Job(TCmdBldr::CommandText(cmTIME_GET), c.Out);
    job->SetErrStr(c.Err);
    Deliver(*device, c.Msg, *job);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->TextBox()->document()->blockCount() >= before + count; }, 5000));
    QTest::qWait(0);
    EXPECT_EQ(pane->TextBox()->document()->blockCount(), before + count);
    std::string logged;
    QTextBlock b = pane->TextBox()->document()->findBlockByNumber(before);
    for (const std::string& line : c.Shown) {
      EXPECT_EQ(b.text().toStdString(), line);
      QTextCharFormat format;
      for (auto it = b.begin(); !it.atEnd(); ++it) format = it.fragment().charFormat();
      EXPECT_EQ(format.foreground().color(), TExtMemo::LevelFormat(c.Level).foreground().color());
      EXPECT_EQ(format.fontWeight(), TExtMemo::LevelFormat(c.Level).fontWeight());
      logged += "\nSTAMP  " + line;
      b = b.next();
    }
    EXPECT_TRUE(ReadAll(log).ends_with(logged + "\n")) << ReadAll(log);
  }
  Tree.Clear();  // the device goes before the pane's pipe
}

TEST_F(DeviceObjectTest, DownloadedRecordingJoinsTheFileListAndIsAcknowledged) {
  ProgCfg().AckRzkFile = true;
  ProgCfg().ShowRecord = false;
  TVCLDevice* device = MakeDevice("D7", "FAKE", "FTCP;127.0.0.1;1");
  device->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }));
  auto job = Job(TCmdBldr::CommandText(cmREC_READ, "FAULT", "\\A\\R1.CFG", "x/*", "0"), device->GetPath() + "FAULT/R1.cfg");
  Deliver(*device, WM_DEVJOB_RECREAD, *job);
  EXPECT_TRUE(device->HasRecordFile("FAULT", "R1.cfg"));
  EXPECT_EQ(Pane.CountContaining("D7: Odczytano plik:" + device->GetPath() + "FAULT/R1.cfg"), 1);
  ASSERT_TRUE(WaitUntil([&] { return Driver.Count("REC_ACK") == 1; }));
  // A container the device does not know does nothing.
  auto other = Job(TCmdBldr::CommandText(cmREC_READ, "NONE", "\\A\\R2.CFG", "x/*", "0"), "R2.cfg");
  Deliver(*device, WM_DEVJOB_RECREAD, *other);
  EXPECT_FALSE(device->HasRecordFile("NONE", "R2.cfg"));
}

// A device acknowledges a download as its owner's settings say, whatever the program's are.
TEST_F(DeviceObjectTest, ADownloadIsAcknowledgedAsTheOwnersSettingsSay) {
  TVCLDevice* device = MakeDevice("D7", "FAKE", "FTCP;127.0.0.1;1");
  device->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }));
  int acknowledged = 0;
  for (bool ack : {true, false, true}) {
    ProgCfg().AckRzkFile = !ack;
    ProgCfg().ShowRecord = true;
    TDeviceSettings settings;
    settings.AckRzkFile = ack;
    settings.ShowRecord = false;
    Host.Settings = settings;
    const std::string name = "R" + std::to_string(acknowledged) + (ack ? "A" : "N");
    auto job = Job(TCmdBldr::CommandText(cmREC_READ, "FAULT", "\\A\\" + name + ".CFG", "x/*", "0"),
                   device->GetPath() + "FAULT/" + name + ".cfg");
    Deliver(*device, WM_DEVJOB_RECREAD, *job);
    acknowledged += ack;
    ASSERT_TRUE(WaitUntil([&] { return Driver.Count("REC_ACK") == acknowledged; })) << name;
  }
  ASSERT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0; }));
  EXPECT_EQ(Driver.Count("REC_ACK"), 2);
  Host.Settings.reset();
}

TEST_F(DeviceObjectTest, ReplyLinesOfTheTable) {
  TVCLDevice* device = MakeDevice("D8", "FAKE", "FTCP;127.0.0.1;1");
  struct TCase {
    uint32_t Msg;
    std::string Command;
    std::string Out;
    std::string Line;
  } cases[] = {
      {WM_DEVJOB_DONE, "X", "", "D8: Job caption:OK"},
      {WM_DEVJOB_TIME, "TIME_GET", "12:00", "D8: Odczytany czas:12:00"},
      {WM_DEVJOB_LOGIN, "LOGIN", "ok", "D8: Logowanie: ok"},
      {WM_DEVJOB_COMMAND, "REC_CLR", "", "D8: Wykonano komendę \"Job caption\""},
      {WM_DEVJOB_SHOWRESULT, "TIME_GET", "data", "D8: Job caption: data"},
      {WM_DEVJOB_EXECSHELL, TCmdBldr::CommandText(cmREC_CLR, "a", "b"), "", "D8: a,b: Ok"},
      {WM_DEVJOB_EXECSHELL, TCmdBldr::CommandText(cmREC_CLR, "a"), "out", "D8: a: out"},
  };
  for (const TCase& c : cases) {
    auto job = Job(c.Command, c.Out);
    Deliver(*device, c.Msg, *job);
    ASSERT_FALSE(Pane.Lines().empty());
    EXPECT_EQ(Pane.Lines().back(), c.Line) << c.Msg;
  }
}

TEST_F(DeviceObjectTest, ExpandDevPathReplacesTheFirstKeyOnly) {
  TVCLDevice* device = MakeDevice("D9", "FAKE", "FTCP;127.0.0.1;1");
  const std::string path = device->GetPath();
  EXPECT_EQ(device->ExpandDevPath("%DEVPATH%a.txt"), path + "a.txt");
  EXPECT_EQ(device->ExpandDevPath("%DEVPATH%\\a.txt"), path + "a.txt");
  EXPECT_EQ(device->ExpandDevPath("%DEVPATH%x%DEVPATH%"), path + "x%DEVPATH%");
  EXPECT_EQ(device->ExpandDevPath("%devpath%"), "%devpath%");
}

TEST(SignalFilterTest, BusyShowsOnlyAfterTheHoldTime) {
  struct TCase {
    uint32_t JobMs;
    bool EverOn;
    uint32_t OnAt;
  } cases[] = {{200, false, 0}, {300, true, 260}};
  for (const TCase& c : cases) {
    uint32_t now = 1000;
    TSignalFilter f(250, [&] { return now; });
    bool everOn = false;
    uint32_t onAt = 0;
    // Updates every 20 ms while the job runs, then while idle.
    for (uint32_t t = 0; t <= c.JobMs + 500; t += 20) {
      now = 1000 + t;
      f.Feed(t < c.JobMs);
      if (f.GetOutput() && !everOn) {
        everOn = true;
        onAt = t;
      }
    }
    EXPECT_EQ(everOn, c.EverOn) << c.JobMs;
    if (c.EverOn) { EXPECT_EQ(onAt, c.OnAt); }
    EXPECT_FALSE(f.GetOutput());
  }
}

TEST_F(DeviceObjectTest, RepostKeepsItsRhythmWhileRepliesArrive) {
  TVCLDevice* device = MakeDevice("D10", "FAKE", "FTCP;127.0.0.1;1");
  device->PostToWindows(WM_DEV_FILELIST, 0, 0);
  ASSERT_TRUE(device->RepostTimer().Running());
  const int first = device->RepostTimer().RemainingTime();
  EXPECT_LE(first, 500);
  QTest::qWait(150);
  auto job = Job("DEVICESTATUS", "<NAMEVALS/>");
  Deliver(*device, WM_DEVJOB_STATUS, *job);  // posts to the windows again
  EXPECT_LT(device->RepostTimer().RemainingTime(), first - 100);
}

// A fleet waiting off line runs no timer once its windows have its state: its cost does
// not grow with the number of devices while they wait.
TEST_F(DeviceObjectTest, OfflineDevicesRunNoTimersOnceQuiet) {
  constexpr int kDevices = 12;
  std::vector<TVCLDevice*> devices;
  for (int i = 0; i < kDevices; ++i) devices.push_back(MakeDevice("Q" + std::to_string(i), "FAKE", "FTCP;127.0.0.1;1"));
  TVCLDevice* online = MakeDevice("Q_ON", "FAKE", "FTCP;127.0.0.1;1", true);
  auto running = [&] {
    int n = 0;
    for (TVCLDevice* d : devices)
      for (TDeviceTimer* t : {&d->RepostTimer(), &d->StatusTimer(), &d->ScanTimer()}) n += t->Running() ? 1 : 0;
    return n;
  };
  for (TVCLDevice* d : devices) d->PostToWindows(WM_DEV_FILELIST, 0, 0);
  EXPECT_EQ(running(), kDevices);  // the reposts only
  Posted.clear();
  // One tick that finds the busy lamp settled tells the windows and ends the reposts.
  for (TVCLDevice* d : devices) d->RepostTimer().OnTimer();
  EXPECT_EQ(running(), 0);
  EXPECT_EQ(Posted.size(), size_t(kDevices));
  // A post or a state change of its thread starts the repost again.
  devices[0]->PostToWindows(WM_DEV_FILELIST, 0, 0);
  EXPECT_EQ(running(), 1);
  // The device on line keeps its poll and scan; off line it drops them.
  EXPECT_TRUE(online->StatusTimer().Running());
  EXPECT_TRUE(online->ScanTimer().Running());
  online->SetOnLine(false);
  EXPECT_FALSE(online->StatusTimer().Running());
  EXPECT_FALSE(online->ScanTimer().Running());
}

TEST_F(DeviceObjectTest, ActivatingDevicesSavesTheFirstAndFiresOnce) {
  TVCLDevice* a = MakeDevice("A", "FAKE", "FTCP;127.0.0.1;1");
  TVCLDevice* b = MakeDevice("B", "FAKE", "FTCP;127.0.0.1;1");
  int fired = 0;
  DeviceList().OnActiveChange = [&] { ++fired; };
  a->Activate();
  fired = 0;
  fs::remove(Root + "A/CorvantaV3.ini");
  b->Activate();
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(b->IsActive());
  EXPECT_FALSE(a->IsActive());
  EXPECT_TRUE(fs::exists(Root + "A/CorvantaV3.ini"));
  // Deleting the active device by index: none is active, nothing fires.
  for (size_t i = 0; i < DeviceList().Count(); ++i)
    if (DeviceList().GetItem(i) == b) DeviceList().Delete(i);
  EXPECT_EQ(DeviceList().Active(), nullptr);
  EXPECT_EQ(fired, 1);
  DeviceList().OnActiveChange = nullptr;
  DeviceList().Add(b);  // the tree frees it with the list in order
}

TEST_F(DeviceObjectTest, DeviceMissingFromTheListIsStillFreedWithALine) {
  TVCLDevice* device = MakeDevice("D11", "FAKE", "FTCP;127.0.0.1;1");
  DeviceList().Remove(device);
  Tree.Delete(device->GetTreeNode());
  EXPECT_EQ(Pane.CountContaining("Obiekt poza listą"), 1);
}

TEST_F(DeviceObjectTest, FreeingADeviceDuringALongJobEndsItsThread) {
  Driver.Script("REC_READLIST", "", 0, 10000, "");
  TVCLDevice* device = MakeDevice("D12", "FAKE", "FTCP;127.0.0.1;1", true);
  device->Scan();
  ASSERT_TRUE(WaitUntil([&] { return Driver.Count("REC_READLIST") == 1; }));
  const size_t before = DeviceList().Count();
  Tree.Delete(device->GetTreeNode());
  EXPECT_EQ(DeviceList().Count(), before - 1);
  EXPECT_GE(Driver.Count("CANCEL"), 1);
}

#ifdef MRLN_DRIVER_FILE
// A language switch gives every text of a command anew, the filter of its file dialog
// too: the firmware commands offer "Firmware files" in English, not the Polish filter
// the definition was read with.
TEST_F(DeviceObjectTest, ALanguageSwitchRetranslatesTheFileFiltersOfTheCommands) {
  fs::create_directories(FData.Path + "/drivers/LANG");
  fs::copy_file(std::string(CORVANTA_BIN_DIR) + "/LANG/MrlnDev_EN.lng", FData.Path + "/drivers/LANG/MrlnDev_EN.lng");
  UseMrlnDriver();
  TVCLDevice* device = MakeDevice("M1", "Mrln", "OTCP;127.0.0.1;1");
  auto filters = [&] {
    std::vector<std::string> found;
    const TCRV3ServiceDef& def = device->ServiceDef();
    for (size_t i = 0; i < def.ChildCount(); ++i) {
      if (!def.IsNode(i)) continue;
      const TCRV3ServiceDefNode& node = *def.NItems(i);
      for (size_t j = 0; j < node.ChildCount(); ++j)
        if (const TCRV3ServiceDefItem* item = node.Items(j);
            item && item->CommandName().find("FIRMWARE") != std::string::npos)
          found.push_back(item->FileName);
    }
    return found;
  };
  struct TCase {
    const char* Language;
    const char* Filter;
  } cases[] = {{"Polski", "Pliki firmware|*.zip|Wszystkie pliki|*.*"},
               {"English", "Firmware files|*.zip|All files|*.*"},
               {"Polski", "Pliki firmware|*.zip|Wszystkie pliki|*.*"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Language);
    DevDllList().SetLanguage(c.Language, false);
    DeviceList().RetranslateServiceDefs();
    const std::vector<std::string> found = filters();
    ASSERT_EQ(found.size(), 4u);
    for (const std::string& f : found) EXPECT_EQ(f, c.Filter);
  }
}
#endif

}  // namespace

namespace {

// Another user's link planted where the device folder's lock goes: nothing is written to
// the folder, and its line says so as this computer's refusal, naming who made the link.
TEST_F(DeviceObjectTest, APlantedLockIsSaidWithWhoMadeIt) {
  constexpr uid_t other = 60033;
  TVCLDevice* device = MakeDevice("D21", "FAKE", "FTCP;127.0.0.1;1");
  const std::string lock = device->GetPath() + "CorvantaV3.lock";
  std::filesystem::remove(lock);
  ASSERT_EQ(symlink("/nonexistent", lock.c_str()), 0);
  ASSERT_EQ(lchown(lock.c_str(), other, other), 0);
  EXPECT_FALSE(device->MayWriteFolder(true));
  EXPECT_EQ(device->ServedBy(), "");
  EXPECT_EQ(Pane.CountContaining("\"" + lock + "\" jest dowiązaniem lub plikiem o kilku nazwach; nie służy jako " +
                                 "blokada folderu (właściciel: użytkownik " + std::to_string(other) + ")"),
            1)
      << Pane.Text();
  std::filesystem::remove(lock);
  EXPECT_TRUE(device->MayWriteFolder(false));
}

}  // namespace

namespace {

// A measurement window reads its definition and its values as often as it shows them,
// also while the recorder is down: their failure is said once for its code, whatever the
// text, not at every read.
TEST_F(DeviceObjectTest, AMeasurementWindowsFailingReadsAreSaidOncePerCode) {
  TVCLDevice* device = MakeDevice("D22", "FAKE", "FTCP;127.0.0.1;1");
  const TDoTarget window = MakeDoTarget(device->GetWnd() + 1000, 1333);
  for (int i = 0; i < 20; ++i)
    for (const int32_t code : {17, 10060}) {
      auto job = std::make_unique<TDoObject>(window, TCmdBldr::CommandText(i % 2 ? cmMEASURE_GETDATA : cmMEASURE_GETDEF),
                                             "Odczyt pomiarów");
      job->ResultCode = code;
      job->SetErrStr("no answer " + std::to_string(i));  // a text that differs at each read
      Deliver(*device, 1333, *job);
    }
  EXPECT_EQ(Pane.CountContaining("D22: Odczyt pomiarów - "), 2) << Pane.Text();
}

}  // namespace
