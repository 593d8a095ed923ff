/*
 * Keeps the distinct answers of one search and judges a single answer against the device tree and
 * the drivers. TDiscoveryReplies holds only what was heard; the verdict and the description for
 * adding are worked out apart from it, from the answer and the lists as they are at the time of
 * the call. A verdict can therefore change between two calls for the same answer.
 */
#include "DiscoveryReplies.h"

#include "FileTools.h"
#include "HdDevice.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "TreeActDevice.h"

namespace corvanta {

namespace {
// The main window's texts: the search is one of its commands.
std::string DiscoveryTr(std::string_view Key) { return LangText("MainUnit", Key); }

// Keeps empty pieces and returns at least one: "a;;b" gives "a", "" and "b", and an empty text
// gives one empty piece.
std::vector<std::string> SplitAt(const std::string& Text, char Delimiter) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = Text.find(Delimiter, start)) != std::string::npos; start = at + 1)
    parts.push_back(Text.substr(start, at - start));
  parts.push_back(Text.substr(start));
  return parts;
}
}  // namespace

TDevInfo FoundDeviceInfo(const TFoundDevice& Found) {
  TDevInfo info;
  info.DevType = Found.DevType;
  info.Name = Found.Id.empty() ? "New_Device" : Found.Id;
  // The driver's TCP module (the last one it names) at the address that answered.
  if (std::shared_ptr<TDevDllObj> driver = DevDllList().FindByDevType(Found.DevType))
    for (const std::string& module : SplitAt(driver->GetCommList(), ';'))
      if (module.find("TCP") != std::string::npos) info.ConnStr = module + ";" + Found.IP;
  return info;
}

// The first test that fails decides, and each later one relies on those before it. An answer
// without an identifier skips the lookup by name, so it can only end as UnknownType or Add.
TFoundVerdict JudgeFoundDevice(const TFoundDevice& Found) {
  const std::string& id = Found.Id;
  if (!id.empty() && !IsIdentStr(id)) return {TFoundKind::BadId, DiscoveryTr("KEY_BAD_DEV_ID") + " \"" + id + "\"", nullptr};
  TVCLDevice* device = id.empty() ? nullptr : DeviceList().FindByName(id);
  if (!device) {
    if (!DevDllList().FindByDevType(Found.DevType))
      return {TFoundKind::UnknownType, DiscoveryTr("KEY_UNKNOWN_DEV_TYPE") + Found.DevType, nullptr};
    return {TFoundKind::Add, DiscoveryTr("TXT_AddDev") + ": " + (id.empty() ? std::string("New_Device") : id) + "?", nullptr};
  }
  if (device->Description().DevType != Found.DevType) return {TFoundKind::OtherType, DiscoveryTr("TXT_UnkTypDev") + ": " + id, device};
  const std::vector<std::string> parts = SplitAt(device->Description().ConnStr, ';');
  if (parts.empty() || parts[0].find("TCP") == std::string::npos)
    return {TFoundKind::ConnTypeNotAgree, DiscoveryTr("TXT_ConnTypNotAgree") + ": " + id, device};
  // A connection string without an address reads as another address.
  const std::string stored = parts.size() > 1 ? parts[1] : std::string();
  uint32_t storedIp = 0, replyIp = 0;
  // Addresses are compared as numbers, not as text; one that can't be parsed on either side counts
  // as not agreeing.
  if (!StrToIP(stored, storedIp) || !StrToIP(Found.IP, replyIp) || storedIp != replyIp)
    return {TFoundKind::IpNotAgree,
            DiscoveryTr("TXT_IpNotAgree") + ": " + id + ", " + DiscoveryTr("TXT_Jest") + " " + stored + "  " + DiscoveryTr("TXT_Odebrano") + " " +
                Found.IP,
            device};
  if (device->IsConnected()) return {TFoundKind::Present, DiscoveryTr("TXT_AckReplay") + ": " + id, device};
  return {TFoundKind::Connect, DiscoveryTr("TXT_DoConnect") + ": " + id + "?", device};
}

void TDiscoveryReplies::Clear() { *this = TDiscoveryReplies(); }

bool TDiscoveryReplies::Add(const TFoundDevice& Found) {
  auto key = std::make_tuple(Found.IP, Found.DevType, Found.Id);
  // Tested before the bound, so a repeat of a kept device is never counted as skipped. A device
  // refused at the bound leaves no key, so each further answer from it counts again.
  if (FKeys.count(key)) return false;
  if (FDevices.size() >= kKept) {
    ++FSkipped;
    return false;
  }
  FKeys.insert(std::move(key));
  FDevices.push_back(Found);
  return true;
}

std::string TDiscoveryReplies::Summary() const {
  // Datagrams that yielded no device still count as heard: three of them give a found count of 0,
  // not the text for silence.
  if (FDevices.empty() && FDatagrams == 0) return DiscoveryTr("TXT_NetScanNone");
  std::string text = DiscoveryTr("TXT_NetScanFound") + ": " + std::to_string(FDevices.size());
  if (FSkipped > 0) text += ", " + DiscoveryTr("TXT_NetScanSkipped") + ": " + std::to_string(FSkipped);
  return text;
}

}  // namespace corvanta
