// Speed of the device file lists and the recordings window, each against a baseline
// measured in the same run ("ratio" is the first figure over the second):
// - SPIS.XML of 50 000 items loaded into its index object (and saved from it) against
//   the XML layer's own load (and save) of the same file; each load builds one tree and
//   frees one (the index the items it replaces, the layer its node, as foundation_bench
//   measures it);
// - a container scan of 20 000 recordings (with its index) shown in the file view
//   against that container's index load plus save;
// - a repeated list answer of 5 000 recordings applied to the recordings window
//   (items updated, rows filled) against parsing that answer alone: "ratio" counts
//   the parsed list's release in the baseline too (the window frees its parsed answer),
//   "ratio_build_only" leaves it out;
// - devices selected one after another in the file view, against the first visit's
//   memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QTreeWidget>

#include "BenchMeasure.h"
#include "DoObj.h"
#include "FileManager.h"
#include "LargeBlocks.h"
#include "MainFileView.h"
#include "ReplyDocument.h"
#include "RzkListForm.h"
#include "XObject.h"
#include "XmlNode.h"
#include "XmlTools.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using bench::Seconds;

void InitUnitsOnce() {
  static bool done = [] {
    XmlRegister<TRecorderInfoList>(raEXIT);  // the other benchmarks may have registered them
    XmlRegister<TRecorderInfoItem>(raEXIT);
    InitFileManager();
    InitRzkList();
    return true;
  }();
  (void)done;
}

// A folder removed at the end.
class TTempDir {
public:
  TTempDir() {
    char tmpl[] = "/tmp/filelistbench.XXXXXX";
    Path = mkdtemp(tmpl);
    Path += "/";
  }
  ~TTempDir() { fs::remove_all(Path); }
  std::string Path;
};

// A main window without an MDI area: the file view only needs one to open files.
class TBenchMain : public QMainWindow, public IMdiMainForm {
public:
  QMdiArea* MdiArea() override { return nullptr; }
  TCoolBar* CoolBar() override { return nullptr; }
  void MsgOut(const std::string&) override {}
};

// Count tiny COMTRADE sets in Folder, as a device's container holds its recordings.
void WriteTinySets(const std::string& Folder, int Count) {
  fs::create_directories(Folder);
  for (int i = 0; i < Count; ++i) {
    const std::string base = Folder + "R" + std::to_string(100000 + i);
    std::ofstream(base + ".cfg") << "ST,R" << i << ",1999\r\n";
    std::ofstream(base + ".dat") << "1,0,0\r\n";
  }
}

void BM_IndexLoadSaveAgainstXmlLayer(benchmark::State& State) {
  InitUnitsOnce();
  TTempDir dir;
  TCRV3FileList list;
  list.SetRootDir(dir.Path);
  TXFileItemList* index = list.AddContener("FAULT", ctComtrade);
  fs::create_directories(dir.Path + "FAULT");
  for (int i = 0; i < 50000; ++i) {
    TXFileItem* item = index->GetOrAddItem("20260101_" + std::to_string(100000 + i));
    item->Comment = i % 7 == 0 ? "Zwarcie L1-L2 na linii" : "";
    item->Trigger = "2026.01.01 10:00:00." + std::to_string(i % 1000);
    item->ImageNr = i % 4;
  }
  index->Save();
  const std::string file = index->GetFileName(), copy = dir.Path + "COPY.XML";
  double load = 0, xmlLoad = 0, save = 0, xmlSave = 0;
  for (auto _ : State) {
    auto t0 = Clock::now();
    if (!index->Load()) State.SkipWithError("the index did not load");
    auto t1 = Clock::now();
    index->Save();
    auto t2 = Clock::now();
    Clock::time_point t3, t4;
    {
      auto node = NewNode<TLhXMLNode>(nullptr, "XFILELIST");
      node->LoadFromFile(file);
      t3 = Clock::now();
      node->SaveToFile(copy);
      t4 = Clock::now();
    }
    auto t5 = Clock::now();
    load += Seconds(t1 - t0);
    save += Seconds(t2 - t1);
    xmlLoad += Seconds(t3 - t2) + Seconds(t5 - t4);
    xmlSave += Seconds(t4 - t3);
    State.SetIterationTime(Seconds(t2 - t0));
  }
  State.counters["items"] = double(index->ChildCount());
  State.counters["load_ratio"] = load / xmlLoad;
  State.counters["save_ratio"] = save / xmlSave;
}
BENCHMARK(BM_IndexLoadSaveAgainstXmlLayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScanShownAgainstIndexLoadSave(benchmark::State& State) {
  InitUnitsOnce();
  TTempDir dir;
  WriteTinySets(dir.Path + "FAULT/", 20000);
  TBenchMain main;
  TMainFileView view(main, {});
  view.Bind();
  {
    // The container's index exists, as it does once the program has written to it.
    TCRV3FileList first;
    first.SetRootDir(dir.Path);
    first.AddContener("FAULT", ctComtrade);
    first.ScanContener("FAULT");
  }
  double scan = 0, base = 0;
  int rows = 0;
  for (auto _ : State) {
    auto list = std::make_unique<TCRV3FileList>();
    list->SetRootDir(dir.Path);
    list->AddContener("FAULT", ctComtrade);
    TCRV3FileList* l = list.get();
    list->OnNeedLoad = [l] { l->ScanContener("FAULT"); };
    auto t0 = Clock::now();
    FileListManager().SetFileList(l);  // the first look scans the folder into the view
    auto t1 = Clock::now();
    rows = view.RowCount();
    TXFileItemList* index = l->FindContener("FAULT");
    auto t2 = Clock::now();
    index->Load();
    index->Save();
    auto t3 = Clock::now();
    FileListManager().ClearFileList();
    scan += Seconds(t1 - t0);
    base += Seconds(t3 - t2);
    State.SetIterationTime(Seconds(t1 - t0));
  }
  State.counters["rows"] = rows;
  State.counters["ratio"] = scan / base;
}
BENCHMARK(BM_ScanShownAgainstIndexLoadSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

std::string ListAnswer(int Count) {
  std::string xml = "<RZK_INFO_LIST>";
  for (int i = 1; i <= Count; ++i)
    xml += "<RZK_INFO_ITEM ID=\"" + std::to_string(i) + "\" RMT_NAME=\"A:\\R_FAULT\\R" + std::to_string(100000 + i) +
           ".cfg\" PC_FNAME=\"R" + std::to_string(i) + "\" WZW_TIME=\"2026.01.01 10:00:00.000\" LENGTH=\"1.5\" FILE_SIZE=\"" +
           std::to_string(1000 + i) + "\" REASON=\"Zwarcie\" PRIORITY=\"1\" ACK=\"" + (i % 2 ? "1" : "0") + "\"/>";
  return xml + "</RZK_INFO_LIST>";
}

void BM_RepeatedListAnswerAgainstParse(benchmark::State& State) {
  InitUnitsOnce();
  const std::string answer = ListAnswer(5000);
  TRzkListForm form;
  form.SetContenerName("FAULT");
  auto deliver = [&] {
    TDoObject job(TDoTarget{form.Handle(), WM_RZK_LIST}, "REC_READLIST=FAULT", "");
    job.SetOutStr(answer);
    TGuiMessage m{WM_RZK_LIST, reinterpret_cast<uintptr_t>(&job), 0, &job};
    form.Perform(m);
  };
  deliver();  // the first answer builds the rows; later ones find them again
  deliver();  // and the first repeat settles the memory the later ones reuse
  double apply = 0, build = 0, release = 0;
  for (auto _ : State) {
    auto t0 = Clock::now();
    deliver();
    auto t1 = Clock::now();
    auto list = LoadReply<TRecorderInfoList>(answer);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(list.get());
    list.reset();
    auto t3 = Clock::now();
    apply += Seconds(t1 - t0);
    build += Seconds(t2 - t1);
    release += Seconds(t3 - t2);
    State.SetIterationTime(Seconds(t1 - t0));
  }
  State.counters["rows"] = form.List->topLevelItemCount();
  State.counters["ratio"] = apply / (build + release);
  State.counters["ratio_build_only"] = apply / build;
}
BENCHMARK(BM_RepeatedListAnswerAgainstParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

double ResidentMb() { return double(ResidentBytes()) / (1024.0 * 1024.0); }

// Devices of 2 000 recordings each selected one after another in the main window's file
// view: "mb_after_visits" is the resident memory after the last visit above that after
// the first (the lists share one folder: what a device keeps is the same for each).
void BM_VisitDevices(benchmark::State& State) {
  InitUnitsOnce();
  const int devices = int(State.range(0));
  TTempDir dir;
  WriteTinySets(dir.Path + "FAULT/", 2000);
  TBenchMain main;
  TMainFileView view(main, {});
  view.Bind();
  double grown = 0;
  for (auto _ : State) {
    std::vector<std::unique_ptr<TCRV3FileList>> lists;
    for (int d = 0; d < devices; ++d) {
      auto list = std::make_unique<TCRV3FileList>();
      list->SetRootDir(dir.Path);
      list->AddContener("FAULT", ctComtrade);
      TCRV3FileList* l = list.get();
      list->OnNeedLoad = [l] { l->ScanContener("FAULT"); };
      lists.push_back(std::move(list));
    }
    double first = 0;
    for (int d = 0; d < devices; ++d) {
      FileListManager().SetFileList(lists[size_t(d)].get());
      if (d == 0) first = ResidentMb();
    }
    grown = ResidentMb() - first;
    FileListManager().ClearFileList();
  }
  State.counters["mb_after_visits"] = grown;
}
BENCHMARK(BM_VisitDevices)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
