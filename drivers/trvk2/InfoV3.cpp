// The version-3 recorder's grouped device information and its current measurements.

#include <cstdio>

#include "AsciiText.h"
#include "DeviceV3Func.h"
#include "HxStrUtils.h"
#include "SettingsTools.h"
#include "ToolUnit.h"
#include "XmlTools.h"

namespace corvanta {

namespace {

// A device date-time at P as the information's text; false when it is not valid.
bool DevTimeText(const uint8_t* P, std::string& S) {
  // The recorder sends its times big-endian, so the bytes are swapped before conversion. S is
  // written only on success; on false it keeps what it held.
  DevTimeRec t = DevTimeRec::FromBytes(P);
  SwapDevTime(t);
  TDateTime d = 0;
  if (!DevTimeToDateTime(t, d)) return false;
  S = HxDateTimeToStr(d);
  return true;
}

// The text of a state numbered from First among Count keys "TXT_Tnnn"; Other beyond.
std::string StateText(unsigned State, int First, unsigned Count, const char* Other) {
  // The bound is tested before the key is built, so a state beyond the table never picks up an
  // unrelated text. With First 50 and Count 8, State 3 gives "TXT_T053" and State 8 already gives
  // Other.
  if (State >= Count) return Other;
  char key[16];
  std::snprintf(key, sizeof key, "TXT_T%03u", unsigned(First) + State);
  return v3::V3Text(key);
}

// The state is signed because -1 has a text of its own. 0 and every other unlisted number share
// the default text.
std::string PppText(int16_t State) {
  switch (State) {
    case 1: return v3::V3Text("TXT_T144");
    case 2: return v3::V3Text("TXT_T145");
    case 3: return v3::V3Text("TXT_T146");
    case 4: return v3::V3Text("TXT_T147");
    case 5: return v3::V3Text("TXT_T148");
    case -1: return v3::V3Text("TXT_T143");
    default: return v3::V3Text("TXT_T149");
  }
}

}  // namespace

// The whole block is read before the first callback, so a failed read returns its code without
// calling Each. Otherwise Each runs once for each present record, in block order, before the
// method returns; ReadDevInfo and ReadVer build their lists in it.
int32_t TDeviceV3Func::ForVersions(const std::function<void(const TVersionRecord&)>& Each) {
  if (const int32_t r = Read(aeVersions, VerBlock.data(), VerSize); r != 0) return r;
  // Six records of 36 bytes: a present word, the name, major and minor version, the
  // build date.
  for (size_t at = 0; at + 36 <= VerSize; at += 36) {
    const uint8_t* p = VerBlock.data() + at;
    // A zero present word marks an empty slot. It is skipped rather than ending the loop, since a
    // used slot may follow it.
    if (Be16(p) == 0) continue;
    TVersionRecord v;
    v.Name = std::string(TrimText(StrFromFixed(reinterpret_cast<const char*>(p + 2), 18)));
    v.Major = Be16(p + 20);
    v.Minor = Be16(p + 22);
    DevTimeRec t = DevTimeRec::FromBytes(p + 24);
    SwapDevTime(t);
    DevTimeToDateTime(t, v.Built);
    Each(v);
  }
  return 0;
}

int32_t TDeviceV3Func::ReadInfoBlock() {
  if (const int32_t r = Read(aeInfo, InfoBlock.data(), InfoSize); r != 0) return r;
  // The sign must stand at both 0 and 296, or the block is refused with 124. The third place, 596,
  // is optional: finding the sign there only sets ExtendedInfo, and its absence is no error.
  if (Be32(InfoBlock.data()) != InfoSign || Be32(InfoBlock.data() + 296) != InfoSign) return 124;
  if (Be32(InfoBlock.data() + 596) == InfoSign) ExtendedInfo = true;
  return 0;
}

int32_t TDeviceV3Func::ReadDevInfo(std::string& Strm) {
  auto list = NewNode<TXStatusItemList>();
  FillStdInfo(*list);
  // A group whose block cannot be read is left out; the answer is the last group's.
  int32_t r = ReadInfoBlock();
  if (r == 0) {
    TXStatusItemList* g = list->AddGroup("MAIN", v3::V3Text("TXT_T025"));
    std::string s;
    GetDevId(s);
    g->AddItem(v3::V3Text("TXT_T026"), s);
    GetTypeName(s);
    g->AddItem(v3::V3Text("TXT_T027"), s);
    g->AddItem(v3::V3Text("TXT_T028"), std::to_string(Be32(InfoBlock.data() + 4)));
    g->AddItem(v3::V3Text("TXT_T029"), std::string(TrimText(StrFromFixed(reinterpret_cast<const char*>(InfoBlock.data() + 220), 64))));
    // A nonzero byte 12 means the address is assigned by DHCP, so the stored address at 16 is
    // shown only when that byte is zero.
    g->AddItem(v3::V3Text("TXT_T120"), InfoBlock[12] != 0 ? "DHCP" : IPToStr(Be32(InfoBlock.data() + 16)));
  }

  std::array<uint8_t, StatusSize> st{};
  r = ReadStatusBlock(st);
  if (r == 0) {
    TXStatusItemList* g = list->AddGroup("STATUS", v3::V3Text("TXT_T067"));
    g->AddItem(v3::V3Text("TXT_T072") + " [%]", std::to_string(st[5]));
    // The block carries copies of both log headers: events written at 12, the ring's
    // bytes at 16.
    auto log = [&](const char* Name, const char* Descr, size_t Head) {
      // Head is where a log header starts in the status block. For REVENT, at 40, the event count
      // is read at 52 and the ring size at 56. An entry takes 16 bytes, so a ring of 4096 bytes is
      // shown as 256 entries.
      TXStatusItemList* l = g->AddGroup(Name, v3::V3Text(Descr));
      l->AddItem(v3::V3Text("TXT_T070"), std::to_string(Be32(st.data() + Head + 12)));
      l->AddItem(v3::V3Text("TXT_T071"), std::to_string(Be32(st.data() + Head + 16) / 16));
    };
    log("REVENT", "TXT_T068", 40);
    log("RSERVICE", "TXT_T069", 8);
  }

  // The group is created by the first version found, so a recorder that reports none gets no empty
  // SOFT group.
  TXStatusItemList* soft = nullptr;
  r = ForVersions([&](const TVersionRecord& v) {
    if (!soft) soft = list->AddGroup("SOFT", v3::V3Text("TXT_T030"));
    char b[48];
    // The minor number is padded to three digits: major 2 and minor 7 give "2.007".
    std::snprintf(b, sizeof b, "%u.%.03u", unsigned(v.Major), unsigned(v.Minor));
    soft->AddItem(v.Name, std::string(b) + " (" + HxDateTimeToStr(v.Built) + ")");
  });

  if (FileSessionMode) {
    uint8_t n[24] = {};
    if (Read(aeNetInfo, n, sizeof n) == 0) {  // its result does not count
      TXStatusItemList* g = list->AddGroup("NETINFO", v3::V3Text("TXT_T140"));
      g->AddItem("IP", IPToStr(Be32(n + 12)));
      g->AddItem("Mask", IPToStr(Be32(n + 16)));
      g->AddItem("GateWay", IPToStr(Be32(n + 20)));
      g->AddItem("MAC", MacToStr(std::span<const uint8_t, 6>(n + 4, 6)));
      // Bit 0 tells that DHCP is on and bit 1 that it succeeded. The second means something only
      // with the first, so the status item is left out when DHCP is off.
      const uint16_t flags = Be16(n + 2);
      g->AddItem("DHCP", v3::V3Text(flags & 1 ? "TXT_T141" : "TXT_T142"));
      if (flags & 1) g->AddItem("DHCP status", OkErrorText((flags & 2) != 0));
      // The cast to a signed type matters: the word 0xFFFF has to arrive as -1 to meet its case in
      // PppText.
      g->AddItem("PPP", PppText(int16_t(Be16(n))));
    }
  }

  // One buffer serves the next three reads, sized for the longest, 40 bytes. Each group uses it
  // only after its own read succeeded, so bytes left from an earlier block are never shown.
  uint8_t b[40] = {};
  if ((r = Read(aeSntp, b, 20)) == 0) {
    TXStatusItemList* g = list->AddGroup("SNTP", "SNTP");
    g->AddItem(v3::V3Text("TXT_T037"), StateText(b[0], 31, 6, "??"));
    g->AddItem(v3::V3Text("TXT_T038"), std::to_string(Be16(b + 2)));
    // A time that does not convert, as may be the case before the first synchronisation, drops
    // this item and not the group.
    if (std::string t; DevTimeText(b + 4, t)) g->AddItem(v3::V3Text("TXT_T039"), t);
    g->AddItem(v3::V3Text("TXT_T040"), IPToStr(Be32(b + 16)));
  }

  if ((r = Read(aeGps, b, 40)) == 0) {
    TXStatusItemList* g = list->AddGroup("GPS", "GPS");
    g->AddItem(v3::V3Text("TXT_T041"), TakNieLang(b[0] != 0));
    g->AddItem(v3::V3Text("TXT_T042"), OkErrorText(b[1] != 0));
    g->AddItem(v3::V3Text("TXT_T043"), OkErrorText(b[2] != 0));
    if (std::string t; DevTimeText(b + 8, t)) g->AddItem(v3::V3Text("TXT_T044"), t);
    g->AddItem(v3::V3Text("TXT_T045"), std::to_string(Be16(b + 6)));
    g->AddItem(v3::V3Text("TXT_T046"), std::to_string(Be16(b + 4)));
    g->AddItem(v3::V3Text("TXT_T047"), std::to_string(b[36]));
    g->AddItem(v3::V3Text("TXT_T048"), std::to_string(b[37]));
  }

  if ((r = Read(aeCardState, b, 20)) == 0) {
    TXStatusItemList* g = list->AddGroup("Flash card", v3::V3Text("TXT_T049"));
    g->AddItem(v3::V3Text("TXT_T058"), StateText(b[0], 50, 8, "???"));
    g->AddItem(v3::V3Text("TXT_T059"), std::to_string(Be16(b + 2)));
    g->AddItem(v3::V3Text("TXT_T060"), std::to_string(Be32(b + 4)));
    g->AddItem(v3::V3Text("TXT_T061"), std::to_string(Be32(b + 8)));
    g->AddItem(v3::V3Text("TXT_T062"), SizeToMBStr(Be32(b + 12)));
    g->AddItem(v3::V3Text("TXT_T063"), SizeToMBStr(Be32(b + 16)));
  }
  // The list is saved whatever r holds, so a failed last read returns its code together with the
  // groups already gathered.
  list->SaveToStr(Strm, true, 0, true);
  return r;
}

// Besides the definition this sets AnalogMask and CardInputMask, which GetMeasureData uses to pick
// values. It must therefore run first, and again after the configuration changes. If the record
// cannot be read, both masks keep their earlier values.
int32_t TDeviceV3Func::GetMeasureDef(std::string& Strm) {
  if (const int32_t r = ReadCfgRecord(CfgImage); r != 0) return r;
  namespace cf = v3::cf;
  const v3::TCfgRecordV3& rec = CfgImage;
  auto tree = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
  FillStdInfo(*tree);
  tree->SetByteOrder("Motorola");
  AnalogMask = 0;
  CardInputMask.fill(0);
  TSettGroup* g = tree->AddGroup("ANALOGS", v3::V3Text("TXT_T064"));
  for (size_t i = 0; i < v3::AnalogCount; ++i) {
    const size_t a = v3::TCfgRecordV3::AnalogOff(i);
    const uint32_t flags = rec.U32(a + cf::AnFlags);
    if (!(flags & v3::AnOn)) continue;
    // The scale is symmetric, from -full to full. A DC channel uses the span of its primary
    // limits: -20 to 100 gives 120. Other channels use range times multiplier: 5 times 100 gives
    // 500.
    const double full = flags & v3::AnDcOn ? double(rec.F32(a + cf::AnPriHigh)) - rec.F32(a + cf::AnPriLow)
                                           : double(rec.F32(a + cf::AnRange)) * rec.F32(a + cf::AnMultip);
    std::string units = CopyAndTrim(rec.Text(a + cf::AnUnitPri, cf::AnUnitLen));
    if (units.empty()) units = CopyAndTrim(rec.Text(a + cf::AnUnit, cf::AnUnitLen));
    // The name follows the channel's place in the record, not a running count: with channels 1 and
    // 3 on, the items are L1 and L3 and the mask is binary 101.
    g->AddTypedFloatSetting("ppFLOAT", "L" + std::to_string(i + 1), rec.Text(a + cf::AnDescr, cf::AnDescrLen), units,
                            -full, full, 4, 0);
    AnalogMask |= 1u << i;
  }
  TSettGroup* digits = nullptr;
  for (size_t k = 0; k < v3::CardCount; ++k) {
    // A fifteenth input of IN15 has no record of its own: the first 14 are looked at.
    const size_t count = std::min(rec.CardInputCount(k), v3::CardInputs);
    if (count == 0) continue;
    if (!digits) digits = tree->AddGroup("DIGITS", v3::V3Text("TXT_T065"));
    std::vector<std::pair<size_t, std::string>> inputs;
    for (size_t e = 0; e < count; ++e) {
      const size_t p = v3::TCfgRecordV3::InputOff(k, e);
      // The input's index is kept beside its text, because inputs that are off leave gaps that the
      // position in this vector would lose.
      if (rec.U16(p + cf::InFlags) & v3::InOn) inputs.emplace_back(e, rec.Text(p + cf::InDescr, cf::InDescrLen));
    }
    CardInputMask[k] = AddMeasureCard(*digits, k, v3::V3Text("TXT_T066") + " " + std::to_string(k + 1), inputs);
  }
  tree->SaveToStr(Strm, true, 0, true);
  return 0;
}

int32_t TDeviceV3Func::GetMeasureData(std::string& Strm) {
  std::array<uint8_t, StatusSize> st{};
  // Nothing is written to Strm unless the status block passed its CRC, so values from a
  // half-written block are not handed out.
  if (const int32_t r = ReadStatusBlock(st); r != 0) return r;
  // Card words at 88, analog values at 108.
  Strm = MeasureBytes(st.data() + 108, v3::AnalogCount, AnalogMask, st.data() + 88, CardInputMask);
  return 0;
}

}  // namespace corvanta
