#pragma once
// What the device-object tests share: the scriptable driver of sim/ with its control
// exports, a message pipe whose lines the test reads, and waiting with the event loop.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "Cp1250.h"
#include "DevsimProcess.h"
#include "PaneMarkup.h"

namespace apptest {

// Runs the event loop until Done holds or Ms milliseconds passed; the result of Done.
inline bool WaitUntil(const std::function<bool()>& Done, int Ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs the event loop until Done holds, for as long as Progress (a count that grows
// while the work goes on: answers passed, files arrived) has grown within the last
// StallMs milliseconds, so that a slower build or machine only takes longer; MaxMs
// bounds the whole wait against a fault that keeps the count growing. The result of Done.
inline bool WaitWhileProgressing(const std::function<bool()>& Done, const std::function<int64_t()>& Progress,
                                 int StallMs, int MaxMs) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(MaxMs);
  int64_t last = Progress();
  auto moved = Clock::now();
  while (!Done()) {
    const auto now = Clock::now();
    if (const int64_t p = Progress(); p != last) {
      last = p;
      moved = now;
    }
    if (now > end || now - moved > std::chrono::milliseconds(StallMs)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The fake driver's control exports, reached in the same loaded library the driver
// list uses.
class TFakeDriver {
public:
  TFakeDriver() : FLib(dlopen(FAKE_DRIVER_FILE, RTLD_NOW)) {
    Reset = Sym<void (*)()>("FakeReset");
    SetText = Sym<void (*)(const char*, const char*)>("FakeSetText");
    Script = Sym<void (*)(const char*, const char*, int32_t, int32_t, const char*)>("FakeScript");
    SetPermission = Sym<void (*)(const char*)>("FakeSetPermission");
    SetCorrupted = Sym<void (*)(int32_t)>("FakeSetCorrupted");
    FLog = Sym<int32_t (*)(char*, int32_t)>("FakeLog");
    Reset();
  }
  ~TFakeDriver() {
    if (FLib) dlclose(FLib);
  }
  static std::string Folder() {
    std::string f = FAKE_DRIVER_FILE;
    return f.substr(0, f.rfind('/') + 1);
  }
  // Every received command, one a line.
  std::vector<std::string> Log() const {
    std::string buf(static_cast<size_t>(FLog(nullptr, 0)) + 1, '\0');
    FLog(buf.data(), static_cast<int32_t>(buf.size()));
    std::vector<std::string> lines;
    std::istringstream in(buf.c_str());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // How many received commands have that name.
  int Count(const std::string& Name) const {
    int n = 0;
    for (const std::string& l : Log())
      if (l.substr(0, l.find('=')) == Name) ++n;
    return n;
  }

  void (*Reset)() = nullptr;
  void (*SetText)(const char*, const char*) = nullptr;
  void (*Script)(const char*, const char*, int32_t, int32_t, const char*) = nullptr;
  void (*SetPermission)(const char*) = nullptr;
  void (*SetCorrupted)(int32_t) = nullptr;

private:
  template <class T>
  T Sym(const char* Name) {
    return FLib ? reinterpret_cast<T>(dlsym(FLib, Name)) : nullptr;
  }
  void* FLib;
  int32_t (*FLog)(char*, int32_t) = nullptr;
};

// The message pane's pipe: the device writes its end, the test reads lines (UTF-8).
class TPanePipe {
public:
  TPanePipe() {
    if (pipe2(FFds, O_NONBLOCK | O_CLOEXEC) != 0) FFds[0] = FFds[1] = -1;
  }
  ~TPanePipe() {
    for (int fd : FFds)
      if (fd >= 0) close(fd);
  }
  intptr_t WriteEnd() const { return FFds[1]; }
  // Lines written so far (collected across calls).
  const std::vector<std::string>& Lines() {
    char buf[4096];
    ssize_t n;
    while ((n = read(FFds[0], buf, sizeof buf)) > 0) {
      const std::string piece = corvanta::Cp1250ToUtf8(std::string_view(buf, size_t(n)));
      FPartial += piece;
      FAll += piece;
    }
    for (size_t at; (at = FPartial.find('\n')) != std::string::npos;) {
      FLines.push_back(FPartial.substr(0, at));
      FPartial.erase(0, at + 1);
    }
    return FLines;
  }
  // Every line so far, each ended by a line feed.
  std::string Text() {
    std::string all;
    for (const std::string& l : Lines()) all += l + "\n";
    return all;
  }
  int CountContaining(const std::string& Text) {
    int n = 0;
    for (const std::string& l : Lines())
      if (l.find(Text) != std::string::npos) ++n;
    return n;
  }
  // The pane's lines as it shows them, each with its level: the device objects' line
  // feeds and the markup's line ends (the windows' and the drivers' texts) both end a
  // line, and the open rest is a line too.
  std::vector<corvanta::TPaneLine> Shown() {
    Lines();
    std::vector<corvanta::TPaneLine> shown;
    corvanta::TPaneTextParser parser;
    parser.Feed(FAll, [&shown](const corvanta::TPaneLine& Line, bool) { shown.push_back(Line); });
    return shown;
  }

private:
  int FFds[2] = {-1, -1};
  std::string FPartial;
  std::string FAll;  // everything read, for Shown
  std::vector<std::string> FLines;
};

#ifdef DEVSIM_FILE
// devsim serving a Mrln recorder as a child process (the shared runner of sim/); Port is
// 0 when it did not start. Options are further arguments ("--read-delay-ms", "200").
class TDevsim {
public:
  explicit TDevsim(const std::string& SeedFolder, const std::vector<std::string>& Options = {})
      : FProcess(std::make_unique<corvanta::sim::DevsimProcess>(DEVSIM_FILE, Arguments(SeedFolder, Options))),
        Port(FProcess->Port) {}
  // Ends the simulator now (a device loses its connection).
  void Stop() { FProcess.reset(); }

private:
  static std::vector<std::string> Arguments(const std::string& SeedFolder, const std::vector<std::string>& Options) {
    std::vector<std::string> args = {"--mrln", SeedFolder};
    args.insert(args.end(), Options.begin(), Options.end());
    return args;
  }
  std::unique_ptr<corvanta::sim::DevsimProcess> FProcess;

public:
  uint16_t Port;
};
#endif

}  // namespace apptest

#include "DoObj.h"
#include "DvkDevDll.h"
#include "HdDevice.h"
#include "Language.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "SettingsTools.h"
#include "XObject.h"
#include "XmlTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "AppTestSupport.h"
#include "SafeFile.h"
#include "ProgCfg.h"
#include "TreeAct.h"

namespace apptest {

// The units behind the device objects, started once for the test program (their
// registries refuse a second start).
inline void InitDeviceUnits() {
  static bool done = false;
  if (done) return;
  done = true;
  corvanta::InitXObject();
  corvanta::InitSettingsTools();
  corvanta::InitPublicDef();
  corvanta::InitPublicCommands();
  corvanta::InitXmlTools();
  corvanta::InitDoObj();
  corvanta::InitHdDevice();
  corvanta::InitDvkThread();
  corvanta::InitDvkDevDll();
}

// The language files' node classes, registered once for the test program.
inline void InitLanguageUnit() {
  static bool done = false;
  if (done) return;
  done = true;
  corvanta::InitLanguage();
}

using namespace corvanta;

// A data folder, the fake driver loaded as the program's only driver, the pane's pipe
// and a tree: devices made from their folder ini as the main window makes them.
class TDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitDeviceUnits();
    InitProgCfg();
    InitTreeAct();
    ProgCfg() = TProgCfg();
    ProgCfg().SetWorkDir(FData.Path + "/data");
    Root = ProgCfg().GetWorkDir();
    Tree.SetDataFolder(Root);
    DevDllList().LoadFromDir(TFakeDriver::Folder());
    DeviceHostHooks().PostToDeviceWindows = [this](uintptr_t, uint32_t Msg, uintptr_t, uintptr_t) {
      Posted.push_back(Msg);
    };
  }
  void TearDown() override {
    Tree.Clear();
    DeviceHostHooks() = TDeviceHostHooks();
    DevDllList().Clear();
  }

  // A device folder with its ini, then the device object as the tree makes it.
  TVCLDevice* MakeDevice(const std::string& Name, const std::string& Type, const std::string& ConnStr,
                         bool OnLine = false) {
    WriteFolderIni(Root + Name, "DEVICE",
                   {{"Device.DEV_TYPE", Type}, {"Device.DEV_STR", ConnStr}, {"Device.ON_LINE", OnLine ? "1" : "0"}});
    corvanta::TDevInfo info;
    info.Name = Name;
    auto* device = TVCLDevice::Create(nullptr, Tree, Host, Pane.WriteEnd(), info);
    device->Setup();
    return device;
  }
#ifdef MRLN_DRIVER_FILE
  // The Mrln driver as the program's only driver; the folder "sets" of the test's data
  // with one COMTRADE set, for devsim to serve. Returns that folder.
  std::string UseMrlnDriver() {
    namespace fs = std::filesystem;
    fs::create_directories(FData.Path + "/drivers");
    fs::create_directories(FData.Path + "/sets");
    fs::create_symlink(MRLN_DRIVER_FILE, FData.Path + "/drivers/MrlnDev.so");
    const std::string sample = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii";
    fs::copy_file(sample + ".cfg", FData.Path + "/sets/a.cfg");
    fs::copy_file(sample + ".dat", FData.Path + "/sets/a.dat");
    DevDllList().LoadFromDir(FData.Path + "/drivers");
    return FData.Path + "/sets";
  }
#endif
  // A finished job as the worker thread hands it over.
  static std::unique_ptr<TDoObject> Job(const std::string& Command, const std::string& Out, int32_t Code = 0) {
    auto job = std::make_unique<TDoObject>(TDoTarget{}, Command, "Job caption");
    job->SetOutStr(Out);
    job->ResultCode = Code;
    return job;
  }
  static void Deliver(TVCLDevice& Device, uint32_t Msg, TDoObject& Job) {
    TGuiMessage m{Msg, reinterpret_cast<uintptr_t>(&Job), static_cast<uintptr_t>(Job.ResultCode.load()), &Job};
    Device.Perform(m);
  }
  static int QueueCount(TVCLDevice& Device) {
    int count = 0;
    std::string head;
    Device.GetQueueHead(count, head);
    return count;
  }

  // One scan of the device, waited for to its end; whether it queued a download. The
  // device counts its downloads as it queues them: one that fails at once counts too,
  // however soon it left the queue. The scan is over when no job waits or runs (a job
  // runs until its reply is posted) and every download has its answer taken, on two
  // looks with the replies delivered in between.
  bool ScanReadsARecording(TVCLDevice& Device) {
    const uint64_t queued = Device.OwnReadsQueued();
    Device.Scan();
    bool idleBefore = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
          const bool idle = QueueCount(Device) == 0 && !Device.DevThread().IsBusy() &&
                            Device.OwnReadsAnswered() == Device.OwnReadsQueued();
          const bool done = idle && idleBefore;
          idleBefore = idle;
          return done;
        },
        20000))
        << Pane.Text();
    return Device.OwnReadsQueued() != queued;
  }

  TempFolder FData;
  TScopedDictionary FDict;
  TFakeDriver Driver;
  TPanePipe Pane;
  std::string Root;
  TTreeNodes Tree;
  TFakeTreeHost Host;
  std::vector<uint32_t> Posted;
};

// The bytes and time of each file under a folder (the folder ini and the lock file
// aside: the tree writes the one, the program that downloads signs the other), by
// relative path.
struct TFileState {
  std::string Bytes;
  std::filesystem::file_time_type Time;
  bool operator==(const TFileState&) const = default;
};
using TSnapshot = std::map<std::string, TFileState>;

inline TSnapshot Snapshot(const std::string& Folder) {
  namespace fs = std::filesystem;
  TSnapshot files;
  for (const auto& e : fs::recursive_directory_iterator(Folder))
    if (e.is_regular_file() && e.path().filename() != "CorvantaV3.ini" && e.path().filename() != "CorvantaV3.lock")
      files[fs::relative(e.path(), Folder).string()] = {corvanta::ReadWholeFile(e.path().string()),
                                                       e.last_write_time()};
  return files;
}

// Moves every file's time an hour back, so that a rewrite shows even within one tick.
inline void AgeFiles(const std::string& Folder) {
  namespace fs = std::filesystem;
  for (const auto& e : fs::recursive_directory_iterator(Folder))
    if (e.is_regular_file()) fs::last_write_time(e.path(), e.last_write_time() - std::chrono::hours(1));
}

}  // namespace apptest
