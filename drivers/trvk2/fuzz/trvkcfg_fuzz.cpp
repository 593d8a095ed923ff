// Fuzz target of what the Trvk recorders answer from their memory besides recordings:
// the configuration records of version 2 (with the CHIP.INI text that its network
// settings come from) and version 3, turned into the settings trees the user edits and
// written back from them, and the version-2 recording headers of the recorder's header
// list. Any bytes must give a tree, a list or a refusal, never a crash, in time that
// grows with the size of the input. The first byte chooses: its value modulo 3 the
// reader (version-2 record, version-3 record, headers); bit 4 mends the record's sum or
// CRC so that the trees are reached; bit 5 the service tree; bit 6 the headers'
// little-endian form. The rest: the record in the device's order (cut or padded to its
// 16,384 bytes), then the CHIP.INI text; or the headers, 196 bytes each.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "CfgRecordV2.h"
#include "CfgRecordV3.h"
#include "DeviceDef.h"
#include "DeviceV2Func.h"
#include "DeviceV3Func.h"
#include "DriverExports.h"
#include "RecHeadV2.h"
#include "SettingsTools.h"
#include "StreamIni.h"
#include "TrvkCfgV2Setting.h"
#include "TrvkCfgV3Setting.h"

using namespace corvanta;

namespace {

void Quiet(const std::string&) {}

template <class TRecord>
void Fill(TRecord& Rec, const uint8_t* Data, size_t Size) {
  std::memcpy(Rec.B.data(), Data, std::min(Size, Rec.B.size()));
}

// As the driver reads the record, shows its tree and writes an edited tree back.
void Version2(const uint8_t* Data, size_t Size, bool Mend, bool Service) {
  v2::TCfgRecordV2 rec;
  Fill(rec, Data, Size);
  if (Mend) {
    uint16_t s = 0, x = 0;
    v2::TCfgRecordV2::Sum(rec.B, true, s, x);
    rec.B[0] = uint8_t(s >> 8), rec.B[1] = uint8_t(s), rec.B[2] = uint8_t(x >> 8), rec.B[3] = uint8_t(x);
  }
  if (!rec.DeviceSumOk()) return;
  rec.SwapNumbers();
  if (v2::CheckTypeWord(rec.Chars(v2::cf::TypeWord, v2::cf::TypeWordLen)) == 0) return;
  TStreamIniFile ini;
  if (Size > v2::CfgSize)
    ini.LoadFromStream(std::string_view(reinterpret_cast<const char*>(Data) + v2::CfgSize, Size - v2::CfgSize));
  auto tree = NewNode<TTrvkCfgV2Setting>(nullptr, "GROUP", Quiet);
  if (Service)
    tree->LoadServiceTree(rec);
  else
    tree->LoadMainTree(rec, ini);
  std::string xml;
  tree->SaveToStr(xml, true, 0, true);
  v2::TCfgRecordV2 back = rec;
  TStreamIniFile newIni;
  newIni.CopyFrom(ini);
  const int32_t r = Service ? tree->StoreServiceTree(back) : tree->StoreMainTree(back, newIni, false);
  if (r == 1 && !Service) (void)TestCfgRecordV2(back, true, Quiet);
}

void Version3(const uint8_t* Data, size_t Size, bool Mend, bool Service) {
  v3::TCfgRecordV3 rec;
  Fill(rec, Data, Size);
  if (Mend) rec.SetCrc();
  const bool intact = rec.CrcOk() && rec.TypeOk();
  rec.SwapNumbers();
  // A damaged record is shown only as the service tree, for the producer to mend.
  if (!intact && !Service) return;
  auto tree = NewNode<TTrvkCfgV3Setting>(nullptr, "GROUP", Quiet);
  tree->RecordToTree(rec, Service);
  std::string xml;
  tree->SaveToStr(xml, true, 0, true);
  v3::TCfgRecordV3 back = rec;
  if (tree->TreeToRecord(back, Service)) (void)v3::TestCfgRecordIf(back, Service, true, Quiet);
}

void Headers(const uint8_t* Data, size_t Size, bool Little) {
  TPcRejHeadList list;
  for (size_t at = 0; at + TPcRejHead::Size <= Size; at += TPcRejHead::Size) {
    TPcRejHead h = TPcRejHead::FromBytes(Data + at, !Little);
    h.Address = uint32_t(at);
    if (!h.Valid()) continue;
    volatile size_t seen = h.ReasonText().size() + h.Station.size();
    (void)seen;
    list.Items.push_back(h);
  }
  (void)list.FindById(1);
}

}  // namespace

// The driver library's start-up and the Trvk driver's own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitDriverFramework();
  InitSettingsTexts();
  SetDriverStrCheck(true);
  InitDeviceDefTexts();
  InitDeviceV2Func();
  InitDeviceV3Func();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const bool mend = choice & 0x10, service = choice & 0x20, little = choice & 0x40;
  switch (choice % 3) {
    case 0: Version2(data + 1, size - 1, mend, service); break;
    case 1: Version3(data + 1, size - 1, mend, service); break;
    case 2: Headers(data + 1, size - 1, little); break;
  }
  return 0;
}
