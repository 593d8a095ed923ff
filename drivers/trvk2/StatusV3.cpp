// The version-3 recorder's state flags from its status block, and its software versions.

#include "DeviceV3Func.h"
#include "HxStrUtils.h"
#include "IniFile.h"
#include "MbusFrame.h"
#include "XmlTools.h"

namespace corvanta {

int32_t TDeviceV3Func::ReadStatusBlock(std::array<uint8_t, StatusSize>& Block) {
  // The recorder rewrites the block while it runs: a read that caught it half-written
  // fails its CRC and is repeated.
  for (int read = 0; read < 5; ++read) {
    if (const int32_t r = Read(aeStatus, Block.data(), Block.size()); r != 0) return r;
    if (mbus::Crc16(Block.data(), Block.size()) == 0) return 0;
  }
  return kBadStatus;
}

int32_t TDeviceV3Func::ReadDeviceStatus(std::string& Strm) {
  std::array<uint8_t, StatusSize> b{};
  const int32_t r = ReadStatusBlock(b);
  auto list = NewNode<TXNameValueList>();
  FillStdInfo(*list);
  if (r == 0) {
    list->Add("AWARIA", (b[4] & 0x02) != 0);
    list->Add("PICKUP", (b[4] & 0x04) != 0);
    list->Add("NEW_DATA", (b[4] & 0x40) != 0);
    list->Add("FILLING", std::to_string(b[5]) + "%");
    if (HasBlockedByte()) {
      uint8_t v = 0;
      if (Read(aeBlocked, &v, 1) == 0) list->Add("BLOCKED", v != 0);
      if (Read(aeWriteFault, &v, 1) == 0) list->Add("FAULT_WR", v != 0);
    }
  }
  list->SaveToStr(Strm, true, 0, true);
  return r;
}

int32_t TDeviceV3Func::ReadVer(std::string& Strm) {
  if (const int32_t r = Read(aeVersions, VerBlock.data(), VerSize); r != 0) return r;
  auto list = NewNode<TXVerInfoList>();
  FillStdInfo(*list);
  // Six records of 36 bytes: a present word, the name, major and minor version, the
  // build date.
  for (size_t at = 0; at + 36 <= VerSize; at += 36) {
    const uint8_t* p = VerBlock.data() + at;
    if (((p[0] << 8) | p[1]) == 0) continue;
    auto* item = list->ChildAdd<TXVerInfo>();
    item->FSetXName(std::string(TrimText(StrFromFixed(reinterpret_cast<const char*>(p + 2), 18))));
    item->Ver = (p[20] << 8) | p[21];
    item->Rev = (p[22] << 8) | p[23];
    DevTimeRec t = DevTimeRec::FromBytes(p + 24);
    SwapDevTime(t);
    TDateTime d = 0;
    DevTimeToDateTime(t, d);
    item->ReleaseTm = d;
  }
  list->SaveToStr(Strm, true, 0, true);
  return 0;
}

}  // namespace corvanta
