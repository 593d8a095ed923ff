#pragma once
// The host side of the driver libraries: finding and loading them, the device types
// each serves, and one handle per device that turns command texts into calls of the
// driver's Command export. Also the host's allocator and progress callback, whose
// addresses travel to the drivers in command texts.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "DriverInterface.h"
#include "DynLib.h"
#include "XmlTools.h"

namespace corvanta {

// Host result codes, returned in place of a driver's code.
namespace hrc {
constexpr int32_t NoDriver = 300;           // no driver serves the device type; nothing was sent
constexpr int32_t UnexpectedReply = 301;    // a synchronous reply without the expected name
constexpr int32_t HostException = 400;      // an exception escaped while a job ran
}  // namespace hrc

// Registered with "SET_GETMEM_FUNC": a block the host frees with std::free.
extern "C" void* HostGetMem(int32_t Size);
// Registered with "CALLBACKFUNC": Key is the owner window given in "ADDDEV".
extern "C" void HostProgressCallback(uintptr_t Key, double Value);

// One loaded driver library.
class TDevDllObj {
public:
  TDevDllObj() = default;
  TDevDllObj(const TDevDllObj&) = delete;
  TDevDllObj& operator=(const TDevDllObj&) = delete;

  // Loads, identifies and introduces the host to the library; false (and unloaded)
  // when it is not a driver or refuses "GET_DEV_DEF".
  bool Load(const std::string& AFileName);
  bool Identify() const;
  void Unload();
  bool IsLoaded() const { return FLib.IsLoaded(); }

  const std::string& FileName() const { return FFileName; }
  std::string DevDefs() const;
  const std::vector<std::string>& DevTypes() const { return FDevTypes; }
  bool ServesType(const std::string& Name) const;
  // Lists the type without hiding it (a library may keep serving a type that another
  // library now offers).
  bool OffersType(const std::string& Name) const;

  // Runs Cmd (cut at its first NUL) for the device number. Texts are UTF-8 here and
  // code page 1250 at the driver, except XML replies, which arrive in UTF-8.
  int32_t Exec(int32_t DeviceNumber, std::string_view Cmd, std::string& OutStr, std::string& ErrStr) const;
  int32_t ExecModule(std::string_view Cmd, std::string& OutStr) const;
  int32_t ExecModule(std::string_view Cmd) const;

  std::string GetCommList() const;
  std::string GetCommParams(const std::string& ModuleName) const;
  std::string GetCommandList(const std::string& DevType) const;
  // Also asks the device-type list again, whose descriptions speak the driver's language.
  void SetLanguage(const std::string& Language, bool ServiceMode);
  std::string GetDefConnStr() const;

private:
  std::string FFileName;
  TDynLib FLib;
  TDrvCommand* FCommand = nullptr;
  mutable std::mutex FDefsLock;  // FDevDefs is read by any thread, replaced at a language change
  std::string FDevDefs;
  std::vector<std::string> FDevTypes;
  std::vector<std::string> FHiddenTypes;
};

// The loaded drivers in the order of the folder listing. Devices share ownership of
// the driver that serves them, so a library stays loaded while a device uses it.
class TDevDllList {
public:
  // Replaces the list with the drivers found in Folder (a trailing separator optional).
  void LoadFromDir(const std::string& Folder);
  void Clear();
  size_t Count() const;
  std::shared_ptr<TDevDllObj> GetItem(size_t i) const;
  std::shared_ptr<TDevDllObj> FindByDevType(const std::string& DevType) const;
  std::string GetDefCommList(const std::string& DevType) const;
  std::string GetCommandList(const std::string& DevType) const;
  void SetLanguage(const std::string& Language, bool ServiceMode) const;
  // Appends every driver's device types that are not hidden.
  void GetDevDefs(TXDevDefList& Target) const;

private:
  std::vector<std::shared_ptr<TDevDllObj>> Snapshot() const;

  mutable std::mutex FLock;
  std::vector<std::shared_ptr<TDevDllObj>> FItems;
};

// The process's driver list.
TDevDllList& DevDllList();

// The host's handle of one device inside a driver. The worker thread runs commands on
// it while the main thread makes direct calls and may rebind it; a rebinding waits
// until no command runs on the handle, so a driver never frees a device that a
// command is still using.
class THdDevice {
public:
  using TProgressEvent = std::function<void(THdDevice& Sender, double Value)>;

  // PipeHandle: the file descriptor of the message pipe's write end, -1 for none.
  THdDevice(uintptr_t AOwnerWindow, intptr_t APipeHandle);
  ~THdDevice();  // "DELDEV" when bound
  THdDevice(const THdDevice&) = delete;
  THdDevice& operator=(const THdDevice&) = delete;

  void Open(const std::string& DevType, const std::string& ConnStr);
  bool Reopen(const std::string& DevType, const std::string& ConnStr);
  int32_t Exec(std::string_view Cmd, std::string& OutStr, std::string& ErrStr);
  int32_t Exec(std::string_view Cmd, std::string& OutStr);
  int32_t Exec(std::string_view Cmd);
  int32_t Cancel(bool Flag);
  int32_t RegisterCallback();
  bool IsConnected();
  bool IsBound() const;
  int32_t DeviceNumber() const;
  std::shared_ptr<TDevDllObj> Driver() const;
  uintptr_t OwnerWindow() const { return FOwnerWindow; }

  // Waits until a handler running on another thread has returned.
  void SetOnProgress(TProgressEvent Event);
  // Calls the handler, holding no lock while it runs.
  void DoProgress(double Value);
  // A progress report on its way to this device: the destructor waits for it.
  void HoldForProgress();
  void ReleaseFromProgress();

private:
  void Unbind();  // callers hold FBindLock exclusively
  void Bind(const std::string& DevType, const std::string& ConnStr);

  const uintptr_t FOwnerWindow;
  const intptr_t FPipeHandle;
  mutable std::shared_mutex FBindLock;  // shared while a command runs, exclusive to rebind
  std::shared_ptr<TDevDllObj> FDriver;
  int32_t FDeviceNumber = -1;
  std::mutex FProgressLock;
  std::condition_variable FProgressIdle;
  TProgressEvent FOnProgress;
  std::vector<std::thread::id> FProgressRunners;  // threads inside the handler
  std::atomic<int> FProgressTickets{0};
};

// Start-up of the unit: its version line.
void InitHdDevice();

}  // namespace corvanta
