// The tree's refresh over a data folder of N devices side by side: every folder on disk
// is classified and looked up among the nodes already there, nothing is made. At the
// two sizes "per_device" (processor time) stays about the same, as each lookup costs
// the same however many siblings there are; comparing each name with all the others
// made it grow with N (500: 62 us, 4000: 196 us).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "DoObj.h"
#include "DvkDevDll.h"
#include "DvkThread.h"
#include "HdDevice.h"
#include "MainTree.h"
#include "ProgCfg.h"
#include "PublicCommands.h"
#include "SettingsTools.h"
#include "XObject.h"
#include "XmlTools.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

class TQuietHost : public TTreeHost {
public:
  void AddText(const std::string&) override {}
  bool AskYesNo(const std::string&, const std::string&, TModalResult) override { return false; }
  void PostDeleteNode(uint64_t) override {}
};

void InitUnits() {
  InitXObject();
  InitSettingsTools();
  InitPublicCommands();
  InitXmlTools();
  InitDoObj();
  InitHdDevice();
  InitDvkThread();
  InitDvkDevDll();
  InitProgCfg();
  InitTreeAct();
  InitMainTree();
}

void BM_RefreshTreeOfDevices(benchmark::State& State) {
  static const bool inited = (InitUnits(), true);
  benchmark::DoNotOptimize(inited);
  const int devices = static_cast<int>(State.range(0));
  const std::string root =
      (fs::temp_directory_path() / ("corvanta-treeload-" + std::to_string(::getpid()))).string() + "/";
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
    main.LoadTree(root, false);
    for (auto _ : State) main.LoadTree(root, false);
    State.counters["devices"] = static_cast<double>(tree.RootCount());
  }
  State.counters["per_device"] =
      benchmark::Counter(devices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_RefreshTreeOfDevices)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
