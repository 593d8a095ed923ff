// The program's start against an empty Qt start, each a process of its own under the
// offscreen platform, in the same run: this benchmark program started again as a
// "start child" that brings the program up as its main does (the units, the
// splash that shows the program file's version, the main window shown and through its
// first activation over an empty data folder), against the bare window's program
// (reference/BareWindow.cpp: a menu bar, a tool bar, a tree beside an MDI area and a
// status bar, linking Qt alone), which ends at once too. "ratio" is the first over the
// second; the start should stay within two bare starts.
//
// A fleet of devices, in children of the same kind: its start against the start over an
// empty data folder, and the program idle with the fleet off line.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AboutForm.h"
#include "BenchMeasure.h"
#include "Comtrade.h"
#include "HdDevice.h"
#include "Main.h"
#include "ProgramUnits.h"
#include "VkAboutForm.h"

extern char** environ;

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

using bench::Seconds;

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A configuration folder and an empty data folder of the benchmark's own.
struct TStartFolders {
  explicit TStartFolders(const std::string& Name = "start") {
    Root = fs::temp_directory_path() / ("corvanta-" + Name + "-bench-" + std::to_string(::getpid()));
    fs::create_directories(Root / "config/Vorntek");
    fs::create_directories(Root / "data");
    std::ofstream(Root / "config/Vorntek/CorvantaV3.ini") << "[PROG_CFG]\nWORK_DIR=" << (Root / "data").string() << "\n";
  }
  ~TStartFolders() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
  fs::path Root;
};

// What a start child cost: wall and CPU seconds (all its threads), negative when it failed.
struct TChildCost {
  double Wall = -1;
  double Cpu = -1;
};

double Seconds(const timeval& T) { return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) * 1e-6; }

// Starts this program as a start child of Kind and waits for it. Devices: the size of
// the fleet a "fleet" child makes in the data folder; SerialLines: the silent serial
// lines its relays and detectors share (none: the fleet is of TCP recorders alone).
TChildCost RunChildCost(const std::string& Kind, const fs::path& Config, int Devices = 0, int ClosedPort = 0,
                        int SerialLines = 0) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + Config.string(),
                                  "CORVANTA_BENCH_DEVICES=" + std::to_string(Devices)};
  if (ClosedPort > 0) env.push_back("CORVANTA_BENCH_CLOSED_PORT=" + std::to_string(ClosedPort));
  if (SerialLines > 0) env.push_back("CORVANTA_BENCH_SERIAL_LINES=" + std::to_string(SerialLines));
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    if (var.rfind("QT_QPA_PLATFORM=", 0) != 0 && var.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
        var.rfind("CORVANTA_BENCH_", 0) != 0)
      env.push_back(var);
  }
  // The empty start is the bare window's program, which links Qt alone.
  const std::string program = Kind == "empty" ? std::string(BARE_WINDOW_PROGRAM) : self;
  std::vector<char*> envp, argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--start-child"),
                                   const_cast<char*>(Kind.c_str()), nullptr};
  if (Kind == "empty") argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--exit-when-shown"), nullptr};
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return {Seconds(std::chrono::steady_clock::now() - t0), Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

double RunChild(const std::string& Kind, const fs::path& Config) { return RunChildCost(Kind, Config).Wall; }

void BM_StartUpAgainstEmptyQtStart(benchmark::State& State) {
  TStartFolders folders;
  double start = 0, empty = 0;
  for (auto _ : State) {
    const double s = RunChild("program", folders.Root / "config"), e = RunChild("empty", folders.Root / "config");
    if (s < 0 || e < 0) {
      State.SkipWithError("a start child failed");
      return;
    }
    start += s;
    empty += e;
  }
  State.counters["start_ms"] = start / State.iterations() * 1e3;
  State.counters["empty_ms"] = empty / State.iterations() * 1e3;
  State.counters["ratio"] = empty > 0 ? start / empty : 0;
}
BENCHMARK(BM_StartUpAgainstEmptyQtStart)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The program's start until it settles over a data folder of N devices, against the
// same start over an empty data folder, each a process of its own in the same run: up
// to its first activation, then its events until a second passes in which it takes
// under 1 % of a core (the devices' first timer rounds are over). The devices are
// spread over the types that the program's drivers offer, off line, as a fleet that was
// set up once; the drivers are the program's own (beside it), loaded in both starts.
// "vs_empty" is the CPU time (all threads) of the first over the second.
void BM_StartUpWithDevices(benchmark::State& State) {
  const int devices = static_cast<int>(State.range(0));
  TStartFolders fleet("fleet"), empty("empty-fleet");
  // A fleet set up before: its first start made the containers' folders.
  if (RunChildCost("fleet-make", fleet.Root / "config", devices).Wall < 0 ||
      RunChildCost("fleet", fleet.Root / "config").Wall < 0) {
    State.SkipWithError("the fleet could not be made");
    return;
  }
  // The least disturbed start of each kind: a start costs tenths of a second, which a
  // loaded machine easily doubles now and then.
  TChildCost best, bestEmpty;
  for (auto _ : State) {
    const TChildCost s = RunChildCost("fleet", fleet.Root / "config"), e = RunChildCost("fleet", empty.Root / "config");
    if (s.Wall < 0 || e.Wall < 0) {
      State.SkipWithError("a start child failed");
      return;
    }
    if (best.Cpu < 0 || s.Cpu < best.Cpu) best = s;
    if (bestEmpty.Cpu < 0 || e.Cpu < bestEmpty.Cpu) bestEmpty = e;
  }
  State.counters["settled_ms"] = best.Wall * 1e3;
  State.counters["cpu_ms"] = best.Cpu * 1e3;
  State.counters["empty_cpu_ms"] = bestEmpty.Cpu * 1e3;
  State.counters["vs_empty"] = bestEmpty.Cpu > 0 ? best.Cpu / bestEmpty.Cpu : 0;
  State.counters["cpu_ms_per_device"] = (best.Cpu - bestEmpty.Cpu) * 1e3 / devices;
}
BENCHMARK(BM_StartUpWithDevices)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The program started with N devices off line, then left alone: the CPU time of the
// whole process (all threads) over an idle period of some seconds, against the period's
// wall time ("cpu_vs_wall", the share of one core it takes). Devices that wait cost
// nothing: the share is the same for any fleet, and near zero.
void BM_IdleOfflineDevices(benchmark::State& State) {
  const int devices = static_cast<int>(State.range(0));
  TStartFolders fleet("idle-fleet");
  if (RunChildCost("fleet-make", fleet.Root / "config", devices).Wall < 0 ||
      RunChildCost("fleet", fleet.Root / "config").Wall < 0) {
    State.SkipWithError("the fleet could not be made");
    return;
  }
  const fs::path result = fleet.Root / "idle.txt";
  double best = -1, wall = 0;
  for (auto _ : State) {
    fs::remove(result);
    if (RunChildCost("idle", fleet.Root / "config").Wall < 0) {
      State.SkipWithError("the idle child failed");
      return;
    }
    double cpu = -1, period = 0;
    std::ifstream(result) >> cpu >> period;
    if (cpu < 0 || period <= 0) {
      State.SkipWithError("the idle child measured nothing");
      return;
    }
    if (best < 0 || cpu / period < best) {
      best = cpu / period;
      wall = period;
    }
  }
  State.counters["cpu_vs_wall"] = best;
  State.counters["idle_s"] = wall;
}
BENCHMARK(BM_IdleOfflineDevices)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A port on 127.0.0.1 where nothing listens (taken and given back).
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

// Pseudo-terminals whose other end reads what is sent and never answers: serial lines
// where nothing answers, named COM1, COM2 ... in the registry store of the configuration
// folder, as the serial modules find their ports.
class TSilentLines {
public:
  TSilentLines(int Count, const fs::path& Config) {
    const fs::path store = Config / "corvanta";
    fs::create_directories(store);
    fs::permissions(store, fs::perms::owner_all);
    std::ofstream registry(store / "registry.ini");
    registry << "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n";
    for (int n = 1; n <= Count; ++n) {
      const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (master >= 0) ::close(master);
        break;
      }
      const std::string path = ptsname(master);
      // Held open here: the line never hangs up between the program's openings.
      const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
      FFds.push_back({master, slave});
      registry << path << "=COM" << n << "\n";
    }
    registry.close();
    fs::permissions(store / "registry.ini", fs::perms::owner_read | fs::perms::owner_write);
    FReader = std::thread([this] { Drain(); });
  }
  ~TSilentLines() {
    FStop = true;
    FReader.join();
    for (auto [master, slave] : FFds) {
      ::close(master);
      if (slave >= 0) ::close(slave);
    }
  }
  int Count() const { return static_cast<int>(FFds.size()); }

private:
  // What the program sends is read and dropped, so that its writes never block.
  void Drain() {
    std::vector<pollfd> fds;
    for (auto [master, slave] : FFds) fds.push_back({master, POLLIN, 0});
    char buf[4096];
    while (!FStop) {
      if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
      for (pollfd& p : fds)
        if (p.revents & POLLIN)
          while (::read(p.fd, buf, sizeof buf) > 0) {
          }
    }
  }
  std::vector<std::pair<int, int>> FFds;
  std::atomic<bool> FStop{false};
  std::thread FReader;
};

// A communication module put beside this program (where the drivers look for their
// modules) while it lives; an empty File puts nothing.
class TModuleBeside {
public:
  explicit TModuleBeside(const std::string& File) {
    if (File.empty()) return;
    FPlaced = fs::read_symlink("/proc/self/exe").parent_path() / fs::path(File).filename();
    std::error_code ec;
    fs::copy_file(File, FPlaced, fs::copy_options::overwrite_existing, ec);
    if (ec) FPlaced.clear();
  }
  ~TModuleBeside() {
    std::error_code ec;
    if (!FPlaced.empty()) fs::remove(FPlaced, ec);
  }
  TModuleBeside(const TModuleBeside&) = delete;
  TModuleBeside& operator=(const TModuleBeside&) = delete;

private:
  fs::path FPlaced;
};

// The program started with a fleet of N devices on line where nothing answers, then left
// alone, then ended as a logout ends it, in a child of its own. The TCP recorders reach a
// port where nothing listens (each opening is refused and tried again after its growing
// pause); the relays and detectors a serial line that never answers (through the test
// serial module OrxCom, on pseudo-terminals: each opening ends when its answer's time is
// up).
// "start_cpu_ms" the CPU time (all threads) from the start through a settling period of
// a minute, every device tried (several times) and its strip shown; "idle_vs_wall" the
// share of one core the ten seconds after it take; "end_ms" the wall time of the end,
// every device told to stop and its thread joined. At the three sizes
// "start_cpu_ms_per_device" stays about the same (each strip was named by a search of
// the whole window and the strips sorted by comparisons that scanned the tree: 1,000
// never settled), the idle share stays near zero and the end takes about the same time
// whatever the fleet (it waited for each device in turn). The second argument 0: the
// same fleet of TCP recorders alone, the figure to hold the mixed fleet's against.
void BM_SilentFleet(benchmark::State& State) {
  const int devices = static_cast<int>(State.range(0));
  const bool serial = State.range(1) != 0;
#ifdef ORXCOM_FILE
  const TModuleBeside orxcom(serial ? ORXCOM_FILE : "");
#else
  if (serial) {
    State.SkipWithError("the test serial module was not built");
    return;
  }
#endif
  TStartFolders fleet("silent-fleet");
  const int port = ClosedPort();
  // A line of its own for each relay, up to the COM numbers there are.
  const TSilentLines lines(serial ? std::min(255, devices) : 0, fleet.Root / "config");
  if (port <= 0 || (serial && lines.Count() == 0) ||
      RunChildCost("fleet-make", fleet.Root / "config", devices, port, lines.Count()).Wall < 0) {
    State.SkipWithError("the fleet could not be made");
    return;
  }
  const fs::path result = fleet.Root / "silent.txt";
  double start = -1, idle = 0, idleWall = 0, end = 0;
  for (auto _ : State) {
    fs::remove(result);
    if (RunChildCost("silent", fleet.Root / "config").Wall < 0) {
      State.SkipWithError("the silent child failed");
      return;
    }
    double s = -1, i = 0, w = 0, e = 0;
    std::ifstream(result) >> s >> i >> w >> e;
    if (s < 0 || w <= 0) {
      State.SkipWithError("the silent child measured nothing");
      return;
    }
    if (start < 0 || s < start) {
      start = s;
      idle = i;
      idleWall = w;
      end = e;
    }
  }
  State.counters["start_cpu_ms"] = start * 1e3;
  State.counters["start_cpu_ms_per_device"] = start * 1e3 / devices;
  State.counters["idle_vs_wall"] = idle / idleWall;
  State.counters["end_ms"] = end * 1e3;
}
BENCHMARK(BM_SilentFleet)
    ->Args({100, 1})
    ->Args({300, 1})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The program's own drivers: they lie beside the program.
std::string ProgramFolder() {
  const std::string program = CORVANTA_PROGRAM;
  return program.substr(0, program.rfind('/') + 1);
}

// The relay driver's types (a relay, a detector), reached over a serial line; the
// other types are recorders reached over TCP.
bool RelayType(const std::string& Type) { return Type == "Plx1" || Type == "Qndr"; }

// Writes the fleet: CORVANTA_BENCH_DEVICES device folders in the data folder, each type
// the drivers offer in turn, with the driver's default connection string.
int MakeFleet() {
  InitProgramUnits();
  DevDllList().LoadFromDir(ProgramFolder());
  std::vector<std::pair<std::string, std::string>> types;
  for (size_t i = 0; i < DevDllList().Count(); ++i) {
    const std::shared_ptr<TDevDllObj> driver = DevDllList().GetItem(i);
    const std::string conn = driver->GetDefConnStr();
    for (const std::string& type : driver->DevTypes())
      if (driver->OffersType(type)) types.emplace_back(type, conn);
  }
  if (types.empty()) return 1;
  const char* count = std::getenv("CORVANTA_BENCH_DEVICES");
  const int devices = count ? std::atoi(count) : 0;
  // A silent fleet: on line, the recorders reached by TCP at a port where nothing
  // listens, the relays and detectors on serial lines that never answer (COM1, COM2 ...
  // in turn; without lines the fleet is of recorders alone).
  const char* closed = std::getenv("CORVANTA_BENCH_CLOSED_PORT");
  const char* lines = std::getenv("CORVANTA_BENCH_SERIAL_LINES");
  const int serialLines = lines ? std::atoi(lines) : 0;
  if (closed) {
    std::vector<std::pair<std::string, std::string>> silent;
    for (const auto& [type, conn] : types)
      if (!RelayType(type))
        silent.emplace_back(type, std::string("OTCP;127.0.0.1;") + closed);
      else if (serialLines > 0)
        silent.emplace_back(type, "");  // its line is chosen per device below
    types = std::move(silent);
    if (types.empty()) return 1;
  }
  int serial = 0;
  const fs::path data = fs::path(std::getenv("XDG_CONFIG_HOME")).parent_path() / "data";
  std::string previous;
  for (int i = 0; i < devices; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Dev%04d", i);
    const auto& [type, tcp] = types[static_cast<size_t>(i) % types.size()];
    const std::string conn =
        !tcp.empty() || !closed ? tcp : "OrxCom;COM " + std::to_string(1 + serial++ % serialLines) + ";115200";
    fs::create_directories(data / name);
    std::ofstream(data / name / "CorvantaV3.ini") << "[Folder]\nType=DEVICE\nPrevNode=" << previous
                                                  << "\nHidden=0\nExpanded=0\n[Device]\nDEV_TYPE=" << type
                                                  << "\nDEV_STR=" << conn << "\nON_LINE=" << (closed ? 1 : 0) << "\n";
    previous = name;
  }
  return 0;
}

// Runs the event loop for Ms milliseconds.
void RunEvents(int Ms) {
  QEventLoop loop;
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// The idle child, after the start: a settling second, then the idle period's CPU and
// wall seconds into idle.txt beside the configuration folder.
// The program's events run for SettleMs, then for IdleMs more, measured: the process's
// CPU seconds up to the idle period, and the period's CPU and wall seconds.
struct TIdle {
  double StartCpu, Cpu, Wall;
};
TIdle RunIdle(int SettleMs, int IdleMs) {
  RunEvents(SettleMs);
  const double start = ProcessCpu();
  const auto t0 = std::chrono::steady_clock::now();
  RunEvents(IdleMs);
  return {start, ProcessCpu() - start, Seconds(std::chrono::steady_clock::now() - t0)};
}

// The program's events until a second passes in which it takes under 1 % of a core,
// at most half a minute.
void RunUntilSettled() {
  for (int i = 0; i < 30; ++i) {
    const double before = ProcessCpu();
    RunEvents(1000);
    if (ProcessCpu() - before < 0.01) return;
  }
}

bool MeasureIdle() {
  const TIdle idle = RunIdle(3000, 4000);
  const fs::path result = fs::path(std::getenv("XDG_CONFIG_HOME")).parent_path() / "idle.txt";
  return static_cast<bool>(std::ofstream(result) << idle.Cpu << " " << idle.Wall << "\n");
}

// The silent child, after the start: the start's CPU through a settling period, the
// idle period's CPU and wall seconds, then the end's wall seconds into silent.txt.
bool MeasureSilentFleet(std::unique_ptr<TMainForm>& Main) {
  // The devices are tried again after pauses that grow 2, 4, 8 ... s; a relay's opening
  // ends after its answer's time, and its first failure (its strip shown) comes some 25 s
  // after the start: the fleet is measured after a minute, as a user leaves it.
  const TIdle idle = RunIdle(60000, 10000);
  const auto t1 = std::chrono::steady_clock::now();
  Main->close();
  Main.reset();
  const double end = Seconds(std::chrono::steady_clock::now() - t1);
  const fs::path result = fs::path(std::getenv("XDG_CONFIG_HOME")).parent_path() / "silent.txt";
  return static_cast<bool>(std::ofstream(result) << idle.StartCpu << " " << idle.Cpu << " " << idle.Wall << " " << end
                                                     << "\n");
}

}  // namespace

// The start child: up to the shown main window, then an immediate end.
int RunStartChild(int argc, char** argv) {
  if (std::string(argv[2]) == "fleet-make") {
    QCoreApplication app(argc, argv);
    std::_Exit(MakeFleet());
  }
  // The program's starts take the heap as its main does.
  PrepareHeapForRecordings();
  QApplication app(argc, argv);
  InitProgramUnits();
  TSoftConfig config = ProgramSoftConfig();
  config.ProgramFile = CORVANTA_PROGRAM;
  TVkAboutForm splash(config);
  splash.setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  splash.SetModuleMode(false);
  splash.show();
  Settle();
  if (std::string(argv[2]) == "silent") {
    auto main = std::make_unique<TMainForm>(std::vector<std::string>{});
    DevDllList().LoadFromDir(ProgramFolder());
    main->show();
    main->FirstActivation();
    std::_Exit(MeasureSilentFleet(main) ? 0 : 1);
  }
  TMainForm main({});
  // This program's folder holds no drivers: a fleet's start loads the program's.
  if (std::string(argv[2]) != "program") DevDllList().LoadFromDir(ProgramFolder());
  main.show();
  main.FirstActivation();
  Settle();
  if (std::string(argv[2]) == "idle") std::_Exit(MeasureIdle() ? 0 : 1);
  if (std::string(argv[2]) == "fleet") RunUntilSettled();
  std::_Exit(main.FirstActivationDone() ? 0 : 1);
}
