// The main road against the simulator program itself: devsim serves a Mrln recorder
// seeded from the public COMTRADE sets, the host drives MrlnDev.so and OrxTcp.cmm.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "Comtrade.h"
#include "ExitHostRun.h"
#include "ComtradeFiles.h"
#include "Language.h"
#include "MrlnSimDevice.h"
#include "ModbusSimulator.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "ReplyDocument.h"
#include "XObject.h"
#include "XmlTools.h"
// The host's device handle (the driver has a class of the same name and header).
#include "../../../devicehost/HdDevice.h"
#include "TempFolder.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

// devsim as a child process; its TCP port is the first line it prints.
class DevsimProcess {
public:
  explicit DevsimProcess(const std::string& seedFolder) {
    int out[2];
    if (pipe(out) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl(DEVSIM_FILE, DEVSIM_FILE, "--mrln", seedFolder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FOut = fdopen(out[0], "r");
    char line[128];
    while (FOut && std::fgets(line, sizeof line, FOut)) {
      unsigned port = 0;
      if (std::sscanf(line, "tcp port %u", &port) == 1) {
        Port = static_cast<uint16_t>(port);
        break;
      }
    }
  }
  ~DevsimProcess() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
    if (FOut) std::fclose(FOut);
  }
  uint16_t Port = 0;

private:
  pid_t FPid = -1;
  FILE* FOut = nullptr;
};

}  // namespace

// A host that ends, or unloads the driver, while its device is added and open: the
// process ends normally, whichever module serves the device.
TEST(MrlnExit, HostEndsWithoutDeletingItsDevice) {
  TempFolder sets;
  const std::string sample = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii";
  fs::copy_file(sample + ".cfg", sets / "a.cfg");
  fs::copy_file(sample + ".dat", sets / "a.dat");
  DevsimProcess devsim(sets.Path);
  ASSERT_NE(devsim.Port, 0);
  const std::string tcp = "OTCP;127.0.0.1;" + std::to_string(devsim.Port);
  for (const char* mode : {"exit", "unload"}) {
    ExitHostRun run = RunExitHost({"driver", MRLN_DRIVER_FILE, "Mrln", tcp, mode});
    EXPECT_EQ(run.Status, 0) << mode << ": " << run.Out;
    EXPECT_EQ(run.Out.rfind("opened\n", 0), 0u) << run.Out;
  }
  // The TCP module alone, unloaded or left loaded with its device open.
  for (const char* mode : {"exit", "unload"}) {
    ExitHostRun run = RunExitHost({"module", (fs::path(EXIT_HOST_FILE).parent_path() / "OrxTcp.cmm").string(),
                                   "OTCP;127.0.0.1;" + std::to_string(devsim.Port), mode});
    EXPECT_EQ(run.Status, 0) << mode << ": " << run.Out;
  }
}

TEST(MrlnExit, HostEndsWithoutDeletingItsDeviceOnASerialLine) {
  TempConfigHome ports;  // the child reads the same registry store
  sim::MrlnSimDevice dev;
  for (const char* mode : {"exit", "unload"}) {
    sim::ModbusSimulator modbus(dev);
    ports.MapPort(9, modbus.SlavePath());
    ExitHostRun run = RunExitHost({"driver", MRLN_DRIVER_FILE, "Mrln", "MCOM;9;1;115200;RTU", mode});
    EXPECT_EQ(run.Status, 0) << mode << ": " << run.Out;
    EXPECT_EQ(run.Out.rfind("opened\n", 0), 0u) << run.Out;
  }
  for (const char* mode : {"exit", "unload"}) {
    sim::ModbusSimulator modbus(dev);
    ports.MapPort(9, modbus.SlavePath());
    ExitHostRun run = RunExitHost(
        {"module", (fs::path(EXIT_HOST_FILE).parent_path() / "Kelvane.cmm").string(), "MCOM;9;1;115200;RTU", mode});
    EXPECT_EQ(run.Status, 0) << mode << ": " << run.Out;
  }
}

TEST(MrlnDevsim, ListAndDownloadFromTheSimulatorProgram) {
  TScopedRegNodeList reg;
  TScopedDictionary dict;
  InitXObject();
  InitPublicDef();
  InitPublicCommands();
  InitXmlTools();
  InitHdDevice();
  InitComtradeSubsystem();

  TempFolder temp;
  const std::string& folder = temp.Path;
  fs::create_directory(folder + "/drivers");
  fs::create_directory(folder + "/sets");
  fs::create_directory(folder + "/local");
  fs::create_symlink(MRLN_DRIVER_FILE, folder + "/drivers/MrlnDev.so");
  const std::string sample = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii";
  fs::copy_file(sample + ".cfg", folder + "/sets/a.cfg");
  fs::copy_file(sample + ".dat", folder + "/sets/a.dat");
  {
    DevsimProcess devsim(folder + "/sets");
    ASSERT_NE(devsim.Port, 0);
    DevDllList().LoadFromDir(folder + "/drivers");
    {
      THdDevice host(1, -1);
      host.Open("Mrln", "OTCP;127.0.0.1;" + std::to_string(devsim.Port));
      std::string out, err;
      ASSERT_EQ(host.Exec("OPEN", out, err), 0) << err;
      ASSERT_EQ(host.Exec(TCmdBldr::C(cmREC_READLIST, "FAULT"), out, err), 0) << err;
      auto list = LoadReply<TRecorderInfoList>(out);
      ASSERT_EQ(list->ChildCount(), 1u);
      EXPECT_EQ(list->GetItem(0)->RmtName, "A:\\R_FAULT\\R00001.cfg");
      ASSERT_EQ(host.Exec(TCmdBldr::C(cmREC_READ, "FAULT", list->GetItem(0)->RmtName, folder + "/local/*", "1"), out,
                          err),
                0)
          << err;
      EXPECT_EQ(out, folder + "/local/" + list->GetItem(0)->PcFileName + ".cfg");
      TComtrade original, stored;
      original.LoadFromFile(sample + ".cfg");
      stored.LoadFromFile(out);
      EXPECT_EQ(stored.BufSize(), original.BufSize());
      EXPECT_EQ(stored.AnList().Count(), original.AnList().Count());
      EXPECT_EQ(host.Exec("CLOSE", out, err), 0);
    }
    DevDllList().Clear();
  }
}
