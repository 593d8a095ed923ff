#pragma once
// What the driver libraries' tests share: a command's answer, files as text, a driver
// called through its exports as the host calls it, replies against golden files, and
// a driver loaded by the device host with the message pipe a test reads back.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Comtrade.h"
#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "DriverInterface.h"
#include "FileText.h"
#include "Language.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "ReplyDocument.h"
#include "SettingsTools.h"
#include "TempFolder.h"
#include "XObject.h"
#include "XmlTools.h"
// The host's device handle (a driver may have a class of the same name and header).
#include "../HdDevice.h"

namespace corvanta::drivertest {

struct Reply {
  int32_t Code = 0;
  std::string Out, Err;
};

using testfiles::ReadText;
using testfiles::WriteText;

// XML of a tree, as a reply or a command parameter carries it (byte-order mark, UTF-8).
inline std::string Xml(TSettGroup& Tree) {
  TCmdParser c;
  c.SetOutStr(Tree);
  return c.OutStr;
}

// A reply compared with the golden file Name of the test data. Without the file the
// reply is left in the test's temporary folder to be looked at, and the test fails.
inline void ExpectGolden(const std::string& Name, const std::string& Reply) {
  const std::string file = std::string(CORVANTA_TEST_DATA) + "/" + Name;
  const std::string golden = ReadText(file);
  if (golden.empty()) {
    WriteText(::testing::TempDir() + Name, Reply);
    ADD_FAILURE() << "no golden file " << file << "; the reply is in " << ::testing::TempDir() + Name;
    return;
  }
  EXPECT_EQ(Reply, golden) << Name;
}

// Both recordings have the same channels, samples and trigger time.
inline void ExpectSameRecording(const std::string& expectedCfg, const std::string& actualCfg) {
  TComtrade a, b;
  a.LoadFromFile(expectedCfg);
  b.LoadFromFile(actualCfg);
  ASSERT_EQ(a.BufSize(), b.BufSize());
  ASSERT_EQ(a.AnList().Count(), b.AnList().Count());
  ASSERT_EQ(a.CyfList().Count(), b.CyfList().Count());
  EXPECT_EQ(a.FileParam.WzwTime(), b.FileParam.WzwTime());
  for (int ch = 0; ch < a.AnList().Count(); ++ch) {
    TAnalogDescr* x = a.AnList().GetItem(ch);
    TAnalogDescr* y = b.AnList().GetItem(ch);
    EXPECT_EQ(x->Name(), y->Name());
    for (int32_t i = 0; i < a.BufSize(); ++i) {
      bool e1, e2;
      const double v1 = x->GetValue(dmPrimary, i, e1), v2 = y->GetValue(dmPrimary, i, e2);
      ASSERT_NEAR(v1, v2, 1e-6 * std::max(1.0, std::fabs(v1))) << "channel " << ch << " sample " << i;
    }
  }
  for (int ch = 0; ch < a.CyfList().Count(); ++ch)
    for (int32_t i = 0; i < a.BufSize(); ++i)
      ASSERT_EQ(a.CyfList().GetItem(ch)->FGetValue(i), b.CyfList().GetItem(ch)->FGetValue(i));
  for (int32_t i = 0; i < a.BufSize(); ++i) ASSERT_NEAR(a.RateList().Time(i), b.RateList().Time(i), 1e-9);
}

// The names and values of a name-value list reply, in its order.
inline std::vector<std::pair<std::string, std::string>> NameValues(const std::string& xml) {
  auto list = LoadReply<TXNameValueList>(xml);
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t i = 0; i < list->ChildCount(); ++i) out.emplace_back(list->GetItem(i)->XName(), list->GetItem(i)->Value);
  return out;
}

extern "C" inline void* DriverTestGetMem(int32_t Size) { return std::malloc(static_cast<size_t>(Size)); }

// A driver library loaded as the host loads it, called through its Command export after
// it took this program's memory function.
class DriverLibrary {
public:
  explicit DriverLibrary(const std::string& File) : Handle(dlopen(File.c_str(), RTLD_NOW)) {
    if (!Handle) {
      Error = dlerror();
      return;
    }
    Command = Export<TDrvCommand>("Command");
    if (!Command) {
      Error = "no Command export";
      return;
    }
    GetMemCode = Call(-1, TCmdBldr::CommandText(scmSET_GETMEM_FUNC, reinterpret_cast<const void*>(&DriverTestGetMem))).Code;
    if (GetMemCode != 0) Error = "the memory function refused: " + std::to_string(GetMemCode);
  }
  ~DriverLibrary() {
    if (Handle) dlclose(Handle);
  }
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  bool Loaded() const { return Command && GetMemCode == 0; }
  template <class F>
  F* Export(const char* Name) const {
    return reinterpret_cast<F*>(dlsym(Handle, Name));
  }
  Reply Call(int32_t Device, const std::string& Cmd) {
    Reply r;
    char* o = nullptr;
    char* e = nullptr;
    r.Code = Command(Device, Cmd.c_str(), &o, &e);
    r.Out = o ? o : "";
    r.Err = e ? e : "";
    std::free(o);
    std::free(e);
    return r;
  }

  void* Handle;
  TDrvCommand* Command = nullptr;
  int32_t GetMemCode = -1;
  std::string Error;  // why it is not loaded
};

// A test of a driver library without the host: fresh registries and the units that
// commands and replies need, then the library loaded by LoadLibrary.
class DriverLibraryTest : public testing::Test {
protected:
  void LoadLibrary(const std::string& File) {
    InitXObject();
    InitPublicCommands();
    InitXmlTools();
    Lib = std::make_unique<DriverLibrary>(File);
    ASSERT_TRUE(Lib->Loaded()) << Lib->Error;
  }
  Reply Call(const std::string& Cmd, int32_t Device = -1) { return Lib->Call(Device, Cmd); }
  // The code of a command without a device, its output into Out.
  int32_t Call(const std::string& Cmd, std::string* Out) {
    const Reply r = Lib->Call(-1, Cmd);
    *Out = r.Out;
    return r.Code;
  }

  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
  std::unique_ptr<DriverLibrary> Lib;
};

// The text waiting in a pipe's non-blocking read end; the pipe carries 8-bit text.
inline std::string ReadPipeText(int Fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(Fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return Cp1250ToUtf8(text);
}

inline Reply ExecOn(THdDevice& Host, const std::string& Cmd) {
  Reply r;
  r.Code = Host.Exec(Cmd, r.Out, r.Err);
  return r;
}

// The units that a test of a driver's parts starts: node types, settings, public
// definitions and commands, payloads.
inline void InitDriverUnits() {
  InitXObject();
  InitSettingsTools();
  InitPublicDef();
  InitPublicCommands();
  InitXmlTools();
}

// Those and, for a driver behind the host, the host's device and the COMTRADE formats.
inline void InitDriverHostUnits() {
  InitDriverUnits();
  InitHdDevice();
  InitComtradeSubsystem();
}

// A driver loaded by the device host from a folder of its own, and the host's device
// handle on it with its message pipe. The fixture's SetUp calls LoadDriver; the handle
// goes in TearDown, before the simulators of the fixture.
template <class Base = testing::Test>
class DriverHostTest : public Base {
protected:
  // The host's units started and File under Name in the host's driver folder, the only
  // driver the host lists.
  void LoadDriver(const std::string& File, const std::string& Name) {
    InitDriverHostUnits();
    std::filesystem::create_symlink(File, Drivers / Name);
    DevDllList().LoadFromDir(Drivers.Path);
    ASSERT_EQ(DevDllList().Count(), 1u);
    ASSERT_EQ(pipe(Pipe), 0);
    fcntl(Pipe[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    Host.reset();
    DevDllList().Clear();
  }
  ~DriverHostTest() override {
    for (int fd : Pipe)
      if (fd >= 0) close(fd);
  }
  // A handle bound to the driver's device of Type over ConnStr.
  void Bind(const std::string& Type, const std::string& ConnStr) {
    Host = std::make_unique<THdDevice>(1, Pipe[1]);
    Host->Open(Type, ConnStr);
    ASSERT_TRUE(Host->IsBound());
  }
  Reply Exec(const std::string& Cmd) { return ExecOn(*Host, Cmd); }
  // What the device wrote into its message pipe since the last call.
  std::string Log() { return ReadPipeText(Pipe[0]); }

  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
  TempFolder Drivers, Local;
  int Pipe[2] = {-1, -1};
  std::unique_ptr<THdDevice> Host;
};

}  // namespace corvanta::drivertest
