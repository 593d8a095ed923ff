#pragma once
// The abstract device of a driver library and the list of registered devices. The
// device logic of a library derives a device from TExDevice and a class object from
// TExDeviceClass (the class operations, called without a device), and installs the
// class object with SetExDeviceClass at start-up; "ADDDEV" then creates its devices.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "DriverInterface.h"
#include "Exception.h"
#include "PublicCommands.h"
#include "PublicDef.h"

namespace corvanta {

using TLnId = int32_t;

class TExDevice {
public:
  virtual ~TExDevice() = default;

  // Raises or clears the abort flag; the result is the command's code.
  virtual int32_t SetBreakFlag(bool Value) = 0;
  virtual bool IsRecCorrupted(int32_t Code) = 0;
  // Runs one device command: reply into Cmd.OutStr, error text into Cmd.ErrStr.
  virtual int32_t CommandSS(TCmdParser& Cmd) = 0;
  virtual void SetOnProgressFunc(TOnProgressFunc Func) = 0;
  virtual TPermission GetPermission() = 0;
  virtual bool IsNet() = 0;
  virtual bool IsConnected() = 0;
};

// A call of an operation the registered class does not provide.
class EAbstractError : public Exception {
public:
  EAbstractError() : Exception("Abstract Error") {}
};

// One entry of a "DEV_DEF_LIST": Descr is program text (the active language's), escaped
// here; a hidden type is served but not offered.
struct TDevDefEntry {
  std::string_view Name;
  std::string Descr;
  bool Hidden = false;
};
// The whole "DEV_DEF_LIST" document of the entries, in order.
std::string DevDefListXml(std::initializer_list<TDevDefEntry> Entries);

// The class operations of a device class. The base is the abstract class itself:
// every operation but GetErrStrSS raises EAbstractError.
class TExDeviceClass {
public:
  virtual ~TExDeviceClass() = default;

  virtual std::unique_ptr<TExDevice> Create(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                                            const std::string& AConnectStr) const;
  // S := usable communication modules, each followed by ";".
  virtual void GetCommList(std::string& S) const;
  // S := the description XML of that module, empty when none.
  virtual void GetCommParams(const std::string& ALibSign, std::string& S) const;
  virtual void LoadDeviceDefinitions(const std::string& DevTypeName, TCRV3ServiceDef& ServDef) const;
  virtual void SetLanguage(const std::string& ALanguage, bool AServiceMode) const;
  // S := the text of a return code (shared codes first); false when unknown.
  virtual bool GetErrStrSS(TExDevice* Dev, bool ASynch, int32_t Code, std::string& S, int32_t MaxLen) const;
  // S := the "DEV_DEF_LIST" of the device types served.
  virtual void GetDevDefXml(std::string& S) const;
};

// The class operations of a driver whose devices talk through the communication
// modules: the module list, a module's parameters and the language are the modules'.
class TCmmDeviceClass : public TExDeviceClass {
public:
  void GetCommList(std::string& S) const override;
  // A driver that also reaches the device's card by FTP adds that port to a TCP
  // module's parameters, as the field "FTP=<port>" (FtpPortFromConnStr).
  void GetCommParams(const std::string& ALibSign, std::string& S) const override;
  virtual bool UsesCardPort() const { return false; }
  void SetLanguage(const std::string& ALanguage, bool AServiceMode) const override;
};

// One registered device: its number and the device, which the list keeps alive while
// a command runs on it.
struct TNumDevice {
  TLnId Number = 0;
  std::shared_ptr<TExDevice> Device;
};

// The devices of the library by number. Numbers start at 1 and are never reused. The
// host's threads look devices up while the main thread adds and removes them, so
// every operation takes the list's lock.
class TNumDeviceList {
public:
  // Registers Dev under the next number; returns the number.
  TLnId AddDevice(std::shared_ptr<TExDevice> Dev);
  // The device of that number (shared, so it outlives a concurrent "DELDEV" until the
  // caller lets go); null when none.
  std::shared_ptr<TExDevice> FindDevice(TLnId ANumber) const;
  TLnId Find(const TExDevice* ADevice) const;  // 0 when not registered
  // Takes the device's entry out; the device goes with the last reference to it.
  std::shared_ptr<TExDevice> DelDevice(TLnId ANumber);
  size_t Count() const;
  TLnId Number() const;  // the last number handed out

private:
  mutable std::shared_mutex FLock;
  std::vector<TNumDevice> FItems;
  TLnId FNumber = 0;
};

}  // namespace corvanta
