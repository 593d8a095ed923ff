// The abstract device class and the list of registered devices.

#include "ExDevice.h"

#include "CommDll.h"
#include "FtpLink.h"
#include "ToolUnit.h"
#include "XmlLightFormat.h"

#include <algorithm>
#include <mutex>

namespace corvanta {

// Builds the XML list of device types, supplies the fallback class operations and keeps the
// registry of devices. A device enters the registry through AddDevice, is reached by the number it
// got there, and leaves through DelDevice. Adding and deleting hold the shared lock exclusively,
// while look-ups hold it shared and so can run side by side. The TCmmDeviceClass overrides forward
// to TCmmDevice.
std::string DevDefListXml(std::initializer_list<TDevDefEntry> Entries) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?><DEV_DEF_LIST>";
  for (const TDevDefEntry& e : Entries) {
    // Only Descr is escaped; Name goes in as it stands, so it must hold no quote, "<" or "&".
    xml += "<DEV_DEF_ITEM NAME=\"" + std::string(e.Name) + "\" DESCR=\"" + EscapeXmlBytes(e.Descr, true) + "\"";
    xml += e.Hidden ? " HIDDEN=\"1\"/>" : "/>";
  }
  return xml + "</DEV_DEF_LIST>";
}

std::unique_ptr<TExDevice> TExDeviceClass::Create(const std::string&, uintptr_t, intptr_t, const std::string&) const {
  throw EAbstractError();
}
void TExDeviceClass::GetCommList(std::string&) const { throw EAbstractError(); }
void TExDeviceClass::GetCommParams(const std::string&, std::string&) const { throw EAbstractError(); }
void TExDeviceClass::LoadDeviceDefinitions(const std::string&, TCRV3ServiceDef&) const { throw EAbstractError(); }
void TExDeviceClass::SetLanguage(const std::string&, bool) const { throw EAbstractError(); }
void TExDeviceClass::GetDevDefXml(std::string&) const { throw EAbstractError(); }

// The base ignores the device and the asynchronous flag: a code outside the shared table gives
// false.
bool TExDeviceClass::GetErrStrSS(TExDevice*, bool, int32_t Code, std::string& S, int32_t MaxLen) const {
  return GetPublicErrStr(Code, S, MaxLen);
}

TLnId TNumDeviceList::AddDevice(std::shared_ptr<TExDevice> Dev) {
  std::unique_lock lock(FLock);
  // Incremented before use and never lowered: add, delete, add yields 1, then 2.
  FItems.push_back({++FNumber, std::move(Dev)});
  return FNumber;
}

std::shared_ptr<TExDevice> TNumDeviceList::FindDevice(TLnId ANumber) const {
  std::shared_lock lock(FLock);
  for (const TNumDevice& item : FItems)
    if (item.Number == ANumber) return item.Device;
  return nullptr;
}

// Matches by object identity, not by content.
TLnId TNumDeviceList::Find(const TExDevice* ADevice) const {
  std::shared_lock lock(FLock);
  for (const TNumDevice& item : FItems)
    if (item.Device.get() == ADevice) return item.Number;
  return 0;
}

std::shared_ptr<TExDevice> TNumDeviceList::DelDevice(TLnId ANumber) {
  std::unique_lock lock(FLock);
  auto it = std::find_if(FItems.begin(), FItems.end(), [ANumber](const TNumDevice& i) { return i.Number == ANumber; });
  if (it == FItems.end()) return nullptr;
  // Moved out before the erase, so the device's destructor cannot run here under the exclusive
  // lock; the caller drops the reference after it is released.
  std::shared_ptr<TExDevice> dev = std::move(it->Device);
  FItems.erase(it);
  return dev;
}

size_t TNumDeviceList::Count() const {
  std::shared_lock lock(FLock);
  return FItems.size();
}

TLnId TNumDeviceList::Number() const {
  std::shared_lock lock(FLock);
  return FNumber;
}

void TCmmDeviceClass::GetCommList(std::string& S) const { TCmmDevice::GetCommList(S); }

void TCmmDeviceClass::GetCommParams(const std::string& ALibSign, std::string& S) const {
  TCmmDevice::GetCommParams(ALibSign, S);
  // Must follow the module's call, since it extends the XML that call left in S.
  if (UsesCardPort()) S = AddCardPortParam(S, ToolUnitText("TXT_FtpPort"));
}

void TCmmDeviceClass::SetLanguage(const std::string& ALanguage, bool AServiceMode) const {
  TCmmDevice::SetLanguage(ALanguage, AServiceMode);
}

}  // namespace corvanta
