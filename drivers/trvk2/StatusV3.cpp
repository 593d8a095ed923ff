// The version-3 recorder's state flags from its status block, and its software versions.

#include "DeviceV3Func.h"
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
  auto list = NewNode<TXVerInfoList>();
  FillStdInfo(*list);
  const int32_t r = ForVersions([&](const TVersionRecord& v) {
    auto* item = list->ChildAdd<TXVerInfo>();
    item->FSetXName(v.Name);
    item->Ver = v.Major;
    item->Rev = v.Minor;
    item->ReleaseTm = v.Built;
  });
  if (r == 0) list->SaveToStr(Strm, true, 0, true);
  return r;
}

}  // namespace corvanta
