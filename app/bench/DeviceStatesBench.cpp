// The main window's periodic state pass over a tree of 200 devices with their job
// nodes, bound to the scriptable driver: the status boxes, the pictures of the rows on
// screen and the busy states, against a walk over the same tree items that asks no
// device, in the same run. "ratio" is the first over the second and must stay below 3.
// Then the tree's refresh over a folder of many devices (below).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

#include "BenchMeasure.h"
#include "DevTreeView.h"
#include "HdDevice.h"
#include "Main.h"
#include "MainTree.h"
#include "ProgCfg.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "DoObj.h"
#include "DvkThread.h"
#include "DvkDevDll.h"
#include "SettingsTools.h"
#include "TreeAct.h"
#include "XObject.h"
#include "XmlTools.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

constexpr int kDevices = 200;

class TQuietHost : public TTreeHost {
public:
  void AddText(const std::string&) override {}
  bool AskYesNo(const std::string&, const std::string&, TModalResult) override { return false; }
  void PostDeleteNode(uint64_t) override {}
  TDeviceSettings DeviceSettings() const override { return ProgCfg().DeviceSettings(); }
};

// The units the device objects need, once for the program's benchmarks.
void InitDeviceUnits() {
  static const bool done = [] {
    InitXObject();
    InitSettingsTools();
    InitPublicDef();
    InitPublicCommands();
    InitXmlTools();
    InitDoObj();
    InitHdDevice();
    InitDvkThread();
    InitDvkDevDll();
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
    return true;
  }();
  benchmark::DoNotOptimize(done);
}

// The data folder, the driver and the tree with its view, made once.
struct TStateTree {
  TStateTree() {
    InitDeviceUnits();
    Root = (fs::temp_directory_path() / ("corvanta-bench-" + std::to_string(::getpid()))).string();
    ProgCfg().SetWorkDir(Root);
    Tree.SetDataFolder(Root);
    const std::string driver = FAKE_DRIVER_FILE;
    DevDllList().LoadFromDir(driver.substr(0, driver.rfind('/') + 1));
    for (int i = 0; i < kDevices; ++i) {
      TDevInfo info;
      info.Name = "Dev" + std::to_string(i);
      info.DevType = "FAKE";
      info.ConnStr = "FTCP;127.0.0.1;" + std::to_string(9000 + i);
      auto* device = TVCLDevice::Create(nullptr, Tree, Host, -1, info);
      device->Setup();
      device->GetTreeNode()->SetExpanded(true);
    }
    // The tree as the main window shows it: a panel of about thirty rows.
    View = std::make_unique<TDevTreeView>(Tree);
    View->resize(260, 600);
    View->show();
    QCoreApplication::processEvents();
    Items = Tree.AllNodes().size();
  }
  ~TStateTree() {
    View.reset();
    Tree.Clear();
    std::error_code ec;
    fs::remove_all(Root, ec);
  }

  std::string Root;
  TQuietHost Host;
  TTreeNodes Tree;
  std::unique_ptr<TDevTreeView> View;
  size_t Items = 0;
};

TStateTree* FStates = nullptr;

// Made on first use; freed while the application object still exists.
TStateTree& States() {
  if (!FStates) {
    FStates = new TStateTree;
    qAddPostRoutine([] {
      delete FStates;
      FStates = nullptr;
    });
  }
  return *FStates;
}

using bench::Seconds;

void BM_RefreshDeviceStatesAgainstTreeWalk(benchmark::State& State) {
  TStateTree& s = States();
  double pass = 0, walk = 0;
  size_t sink = 0;
  for (auto _ : State) {
    auto t0 = std::chrono::steady_clock::now();
    TStatusBoxes boxes = CollectStatusBoxes(s.Tree);
    sink += s.View->RefreshVisibleImages() ? 1 : 0;
    DeviceList().UpdateBusyState();
    auto t1 = std::chrono::steady_clock::now();
    // The same items, each looked at, no device asked.
    for (TTreeNode* node : s.Tree.AllNodes()) sink += s.View->ItemOf(node) != nullptr && node->Data != nullptr;
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(boxes);
    pass += Seconds(t1 - t0);
    walk += Seconds(t2 - t1);
  }
  benchmark::DoNotOptimize(sink);
  State.counters["items"] = static_cast<double>(s.Items);
  State.counters["pass_us"] = pass / State.iterations() * 1e6;
  State.counters["walk_us"] = walk / State.iterations() * 1e6;
  State.counters["ratio"] = walk > 0 ? pass / walk : 0;
}
BENCHMARK(BM_RefreshDeviceStatesAgainstTreeWalk)->Unit(benchmark::kMicrosecond);

// The tree's refresh over a data folder of N devices side by side: every folder on disk
// is classified and looked up among the nodes already there, nothing is made. At the
// two sizes "per_device" (processor time) stays about the same, as each lookup costs
// the same however many siblings there are; comparing each name with all the others
// made it grow with N (500: 62 us, 4000: 196 us).
void BM_RefreshTreeOfDevices(benchmark::State& State) {
  InitDeviceUnits();
  const int devices = static_cast<int>(State.range(0));
  const std::string root =
      (fs::temp_directory_path() / ("corvanta-treeload-" + std::to_string(::getpid()))).string() + "/";
  const std::string workDir = ProgCfg().GetWorkDir();
  ProgCfg().SetWorkDir(root);
  // Devices of no known type: nothing binds, so the figure is the tree's own.
  for (int i = 0; i < devices; ++i) {
    const std::string folder = root + "Dev" + std::to_string(i);
    fs::create_directories(folder);
    std::ofstream(folder + "/CorvantaV3.ini") << "[Folder]\nType=DEVICE\n";
  }
  {
    TQuietHost host;
    TTreeNodes tree;
    TMainTree main(tree, host);
    main.BuildTree(root);
    for (auto _ : State) main.LoadTree(false);
    State.counters["devices"] = static_cast<double>(tree.RootCount());
  }
  State.counters["per_device"] =
      benchmark::Counter(devices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::error_code ec;
  fs::remove_all(root, ec);
  ProgCfg().SetWorkDir(workDir);
}
BENCHMARK(BM_RefreshTreeOfDevices)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

// The listing road of a device whose scan downloads: its list answer of N recordings
// (the scriptable driver's, each about 150 bytes) through the host and the device
// object, which queues a download for each recording not on disk after asking whether
// it is queued already; the downloads wait (the driver holds the first). From the list
// request to the last download queued, wall time of the main thread's loop. At the three
// sizes "us_per_recording" stays about the same: the question is a look-up in the
// queue's index of its downloads (it rebuilt the whole queue as XML for each recording:
// 1,000 took 1.9 s, 8,000 took 74.5 s).
void BM_RecordingListRoad(benchmark::State& State) {
  InitDeviceUnits();
  const int count = static_cast<int>(State.range(0));
  const std::string root =
      (fs::temp_directory_path() / ("corvanta-listroad-" + std::to_string(::getpid()))).string() + "/";
  const std::string workDir = ProgCfg().GetWorkDir();
  const bool scan = ProgCfg().ScanFlag;
  ProgCfg().SetWorkDir(root);
  ProgCfg().ScanFlag = true;
  const std::string driverFile = FAKE_DRIVER_FILE;
  DevDllList().LoadFromDir(driverFile.substr(0, driverFile.rfind('/') + 1));
  void* lib = dlopen(FAKE_DRIVER_FILE, RTLD_NOW);
  auto script = lib ? reinterpret_cast<void (*)(const char*, const char*, int32_t, int32_t, const char*)>(
                          dlsym(lib, "FakeScript"))
                    : nullptr;
  if (!script) {
    State.SkipWithError("no scriptable driver");
    return;
  }
  std::string answer = "<RZK_INFO_LIST>";
  for (int i = 1; i <= count; ++i)
    answer += "<RZK_INFO_ITEM ID=\"" + std::to_string(i) + "\" RMT_NAME=\"A:\\R_FAULT\\R" + std::to_string(i) +
              ".cfg\" PC_FNAME=\"20260101_" + std::to_string(100000 + i) + "_000\" REASON=\"Test\"/>";
  answer += "</RZK_INFO_LIST>";
  script("OPEN", "", 0, 0, "");
  script("REC_READLIST", answer.c_str(), 0, 0, "");
  script("REC_READ", "", 0, 600000, "");  // held until the device goes
  double wall = 0;
  int queued = 0;
  for (auto _ : State) {
    TQuietHost host;
    TTreeNodes tree;
    tree.SetDataFolder(root);
    TDevInfo info;
    info.Name = "List1";
    info.DevType = "FAKE";
    info.ConnStr = "FTCP;127.0.0.1;9000";
    TVCLDevice* device = TVCLDevice::Create(nullptr, tree, host, -1, info);
    device->Setup();
    device->Connect();
    while (!device->IsConnected()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto t0 = std::chrono::steady_clock::now();
    device->DevThread().ReadRecordingList(MakeDoTarget(device->GetWnd(), WM_DEVJOB_RECLIST), "FAULT");
    std::string head;
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      device->GetQueueHead(queued, head);
    } while (queued < count);
    wall += Seconds(std::chrono::steady_clock::now() - t0);
    tree.Clear();  // the device goes, cancelling the held download
  }
  State.counters["queued"] = queued;
  State.counters["ms"] = wall / State.iterations() * 1e3;
  State.counters["us_per_recording"] = wall / State.iterations() / count * 1e6;
  script("REC_READ", "", 0, 0, "");
  script("REC_READLIST", "", 0, 0, "");
  dlclose(lib);
  std::error_code ec;
  fs::remove_all(root, ec);
  ProgCfg().SetWorkDir(workDir);
  ProgCfg().ScanFlag = scan;
}
BENCHMARK(BM_RecordingListRoad)->Arg(2000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
