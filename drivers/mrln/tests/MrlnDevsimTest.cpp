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
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "DevsimProcess.h"
#include "Comtrade.h"
#include "ExitHostRun.h"
#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "DriverTestSupport.h"
#include "Language.h"
#include "MrlnSimDevice.h"
#include "ModbusSimulator.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "SettingsTools.h"
#include "ReplyDocument.h"
#include "XObject.h"
#include "XmlTools.h"
// The host's device handle (the driver has a class of the same name and header).
#include "HdDevice.h"
#include "TempFolder.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

// devsim serving a Mrln recorder from a seed folder (and its drives from a files folder).
class MrlnDevsimProcess : public sim::DevsimProcess {
public:
  explicit MrlnDevsimProcess(const std::string& seedFolder, const std::string& filesFolder = "")
      : sim::DevsimProcess(DEVSIM_FILE, Args(seedFolder, filesFolder)) {}

private:
  static std::vector<std::string> Args(const std::string& seedFolder, const std::string& filesFolder) {
    std::vector<std::string> args{"--mrln", seedFolder};
    if (!filesFolder.empty()) args.insert(args.end(), {"--files", filesFolder});
    return args;
  }
};

}  // namespace

// A host that ends, or unloads the driver, while its device is added and open: the
// process ends normally, whichever module serves the device.
TEST(MrlnExit, HostEndsWithoutDeletingItsDevice) {
  TempFolder sets;
  const std::string sample = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii";
  fs::copy_file(sample + ".cfg", sets / "a.cfg");
  fs::copy_file(sample + ".dat", sets / "a.dat");
  MrlnDevsimProcess devsim(sets.Path);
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
  drivertest::InitDriverHostUnits();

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
    MrlnDevsimProcess devsim(folder + "/sets");
    ASSERT_NE(devsim.Port, 0);
    DevDllList().LoadFromDir(folder + "/drivers");
    {
      THdDevice host(1, -1);
      host.Open("Mrln", "OTCP;127.0.0.1;" + std::to_string(devsim.Port));
      std::string out, err;
      ASSERT_EQ(host.Exec("OPEN", out, err), 0) << err;
      ASSERT_EQ(host.Exec(TCmdBldr::CommandText(cmREC_READLIST, "FAULT"), out, err), 0) << err;
      auto list = LoadReply<TRecorderInfoList>(out);
      ASSERT_EQ(list->ChildCount(), 1u);
      EXPECT_EQ(list->GetItem(0)->RmtName, "A:\\R_FAULT\\R00001.cfg");
      ASSERT_EQ(host.Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", list->GetItem(0)->RmtName, folder + "/local/*", "1"), out,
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

// Texts the recorder stores in code page 1250 reach the host as UTF-8: the station name,
// a recording's reason, an event text and a measurement's description, each holding
// the eighteen Polish letters of the code page.
TEST(MrlnDevsim, DeviceTextsReachTheHostAsUtf8) {
  TScopedRegNodeList reg;
  TScopedDictionary dict;
  drivertest::InitDriverHostUnits();
  const std::string polish = "ĄĆĘŁŃÓŚŹŻąćęłńóśźż";

  TempFolder temp;
  for (const char* sub : {"drivers", "sets", "files", "files/M", "files/A"}) fs::create_directory(temp / sub);
  fs::create_symlink(MRLN_DRIVER_FILE, temp / "drivers/MrlnDev.so");
  const std::string sample = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii";
  fs::copy_file(sample + ".cfg", temp / ("sets/" + polish + ".cfg"));  // the simulator's reason
  fs::copy_file(sample + ".dat", temp / ("sets/" + polish + ".dat"));
  auto put = [&](const std::string& name, const std::string& utf8) {
    std::ofstream(temp / ("files/" + name), std::ios::binary) << Utf8ToCp1250(utf8);
  };
  put("M/I_DEVICE", "ID=SIM01\r\nTYP=Mrln\r\nSTATION=" + polish + "\r\n");
  put("M/VER", "H:BOOT      =  1.002  2009.01.15 12:00:00\r\n");
  put("A/EVENT.TXT", "12|1|" + polish + "|1\r\n");
  put("A/MEAS.XML", "<GROUP NAME=\"MEAS\"><ITEM NAME=\"U1\" DESCR=\"" + polish +
                        "\" TYPE=\"INT\" STT_TYPE=\"ppWORD\" VALUE=\"1\"/></GROUP>");

  MrlnDevsimProcess devsim(temp / "sets", temp / "files");
  ASSERT_NE(devsim.Port, 0);
  DevDllList().LoadFromDir(temp / "drivers");
  {
    THdDevice host(1, -1);
    host.Open("Mrln", "OTCP;127.0.0.1;" + std::to_string(devsim.Port));
    std::string out, err;
    ASSERT_EQ(host.Exec("OPEN", out, err), 0) << err;
    // Every answer is UTF-8 whole, and the host's payload classes read the same texts.
    auto answer = [&](const std::string& cmd) {
      std::string o, e;
      EXPECT_EQ(host.Exec(cmd, o, e), 0) << cmd << ": " << e;
      EXPECT_TRUE(IsValidUtf8(o)) << cmd;
      EXPECT_NE(o.find(polish), std::string::npos) << cmd << ": " << o;
      return o;
    };

    auto info = LoadReply<TXStatusItemList>(answer("GETDEVINFO"));
    std::string station;
    for (size_t g = 0; g < info->ChildCount(); ++g)
      if (info->IsGroup(g))
        for (size_t i = 0; i < info->GetGroup(g)->ChildCount(); ++i)
          if (info->GetGroup(g)->IsItem(i) && info->GetGroup(g)->GetItem(i)->InfoName == "Lokalizacja")
            station = info->GetGroup(g)->GetItem(i)->INfoValue;
    EXPECT_EQ(station, polish);

    auto list = LoadReply<TRecorderInfoList>(answer(TCmdBldr::CommandText(cmREC_READLIST, "FAULT")));
    ASSERT_EQ(list->ChildCount(), 1u);
    EXPECT_EQ(list->GetItem(0)->Reason, polish);

    auto defs = LoadReply<TXEvDefList>(answer(TCmdBldr::CommandText(cmEVENTS_GETDEF)));
    ASSERT_NE(defs->FindEv(12), nullptr);
    EXPECT_EQ(defs->FindEv(12)->Txt, polish);

    auto meas = NewNode<TSettGroup>();
    meas->LoadFromStr(answer(TCmdBldr::CommandText(cmMEASURE_GETDEF)));
    ASSERT_NE(meas->FindItem("U1"), nullptr);
    EXPECT_EQ(meas->FindItem("U1")->Descr, polish);
    EXPECT_EQ(host.Exec("CLOSE", out, err), 0);
  }
  DevDllList().Clear();
}
