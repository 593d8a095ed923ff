#pragma once
// Shared pieces of the host's tests: a temporary folder, the control exports of the
// scripted stub driver, and a fixture with fresh registries and start-up done.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DoObj.h"
#include "DvkDevDll.h"
#include "DvkThread.h"
#include "FileText.h"
#include "HdDevice.h"
#include "Language.h"
#include "MessageTarget.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "TempFolder.h"
#include "XObject.h"
#include "XmlNode.h"
#include "XmlTools.h"

namespace corvanta::hosttest {

using testfiles::ReadText;
using testfiles::WriteText;

// A copy of a stub driver in Folder under Name; DevDefs, when given, is the
// "DEV_DEF_LIST" it answers.
inline std::string PlaceDriver(const TempFolder& Folder, const std::string& Source, const std::string& Name,
                               const std::string& DevDefs = "") {
  const std::string target = Folder / Name;
  std::filesystem::copy_file(Source, target);
  if (!DevDefs.empty()) WriteText(target + ".devdef", DevDefs);
  return target;
}

inline std::string DevDefList(const std::vector<std::string>& Items) {
  std::string s = "<DEV_DEF_LIST>";
  for (const auto& i : Items) s += "<DEV_DEF_ITEM " + i + "/>";
  return s + "</DEV_DEF_LIST>";
}

// The control exports of one loaded copy of the stub driver (found by its path).
class TStubControl {
public:
  explicit TStubControl(const std::string& LibFile) : FHandle(dlopen(LibFile.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
  ~TStubControl() {
    if (FHandle) dlclose(FHandle);
  }
  TStubControl(const TStubControl&) = delete;
  TStubControl& operator=(const TStubControl&) = delete;
  bool Loaded() const { return FHandle != nullptr; }

  std::vector<std::string> Log() const {
    auto fn = Fn<int32_t (*)(char*, int32_t)>("StubLog");
    std::string buf(static_cast<size_t>(fn(nullptr, 0)) + 1, '\0');
    fn(buf.data(), static_cast<int32_t>(buf.size()));
    buf.resize(buf.size() - 1);
    std::vector<std::string> lines;
    std::istringstream in(buf);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The log without the lines a thread sends around every job.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const auto& l : Log())
      if (l.find(":ISCONNECTED") == std::string::npos && l.find(":CANCEL=") == std::string::npos) out.push_back(l);
    return out;
  }
  void Reset() const { Fn<void (*)()>("StubReset")(); }
  void Release() const { Fn<void (*)()>("StubRelease")(); }
  bool WaitEntered(int Count) const { return Fn<int32_t (*)(int32_t)>("StubWaitEntered")(Count) != 0; }

private:
  template <class F>
  F Fn(const char* Name) const {
    auto f = reinterpret_cast<F>(dlsym(FHandle, Name));
    if (!f) throw std::runtime_error(std::string("stub export missing: ") + Name);
    return f;
  }
  void* FHandle;
};

// Fresh node registry and dictionary, and the start-up of the host's units.
class HostTest : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitPublicDef();
    InitPublicCommands();
    InitXmlTools();
    InitDoObj();
    InitHdDevice();
    InitDvkThread();
    InitDvkDevDll();
  }
  void TearDown() override { DevDllList().Clear(); }

  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
};

// A window of the tests: a queue target under a handle.
class TTestWindow {
public:
  TTestWindow() : Handle(RegisterMessageTarget(&Queue)) {}
  ~TTestWindow() { UnregisterMessageTarget(Handle); }
  TTestWindow(const TTestWindow&) = delete;
  TTestWindow& operator=(const TTestWindow&) = delete;

  // The next message, failing the test when none comes within 10 s.
  TMessage Next() {
    auto m = Queue.WaitMessage(std::chrono::seconds(10));
    if (!m) ADD_FAILURE() << "no message";
    return m.value_or(TMessage{});
  }
  // The next message other than the queue-state message.
  TMessage NextReply() {
    for (;;) {
      TMessage m = Next();
      if (m.Msg != WM_DEVTHREAD_STATE) return m;
    }
  }

  TQueueMessageTarget Queue;
  const uintptr_t Handle;
};

inline TDoObject* JobOf(const TMessage& M) {
  TDoObject* const* job = std::any_cast<TDoObject*>(&M.Object);
  return job ? *job : nullptr;
}

// The stub driver loaded from a temporary folder and one device object on it, whose
// owner window is Owner.
class StubDeviceTest : public HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    FLib = PlaceDriver(FDir, STUBDRV_FILE, "drv.so");
    DevDllList().LoadFromDir(FDir.Path);
    Stub = std::make_unique<TStubControl>(FLib);
    Dev = std::make_unique<TDvkDevice>(Owner.Handle, -1);
  }
  void TearDown() override {
    Dev.reset();
    Stub.reset();
    HostTest::TearDown();
  }

  TempFolder FDir;
  std::string FLib;
  std::unique_ptr<TStubControl> Stub;
  TTestWindow Owner;
  std::unique_ptr<TDvkDevice> Dev;
};

}  // namespace corvanta::hosttest
