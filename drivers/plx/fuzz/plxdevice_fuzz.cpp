// Fuzz target of what the relay and the detector answer from their memory besides fault
// records: the descriptor and the addresses it publishes, the settings image and the
// trigger record as the configuration and calibration trees show them, the clock, name,
// status, version texts, measurements and both event logs. Any memory must give an
// answer or a result code, never a crash, in time that grows with the size of the
// input. A device of this memory answers every command at once and takes no write.
//
// The first byte chooses the kind of device (bit 0: the detector). The rest is the
// device's memory as pieces: a little-endian address (4 bytes) and length (2 bytes),
// then that many bytes; a later piece covers an earlier one, memory no piece covers
// reads as zeros.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "DriverExports.h"
#include "EventCodeTable.h"
#include "PlxCmmDevice.h"
#include "SettingsTools.h"

using namespace corvanta;
using namespace corvanta::plx;

namespace {

struct TPiece {
  uint32_t Adr;
  const uint8_t* Bytes;
  size_t Size;
};

class TFuzzDevice : public TPlxCmmDevice {
public:
  TFuzzDevice(const std::string& Type, TCommDllList& Modules, std::vector<TPiece> Memory)
      : TPlxCmmDevice(Type, 0, -1, "None;1", Modules), FMemory(std::move(Memory)) {
    // The waits pass at once.
    SetClock({[this] { return FNow; }, [this](uint32_t Ms) { FNow += Ms; }});
  }

  // The steps of Open past the module's own opening, which this device has none of.
  int32_t OpenMemory() {
    uint8_t ptr[4] = {};
    int32_t r = DevRead(DescrPtrAdr, ptr, 4);
    if (r == rc::Ok) r = DevRead(GetLe32(ptr), OwnData->Descr.data(), DescrSize);
    TDevKind kind = dkUnknown;
    if (r == rc::Ok) r = ReadDevKind(kind);
    if (r == rc::Ok && kind != DevKind) r = rc::BadDeviceType;
    if (r == rc::Ok) r = ReadSettings(OwnData->Settings);
    Opened = r == rc::Ok;
    return r;
  }

protected:
  int32_t DevRead(uint32_t Adr, void* Buf, uint32_t Size) override {
    auto* out = static_cast<uint8_t*>(Buf);
    std::memset(out, 0, Size);
    for (const TPiece& p : FMemory) {
      // The overlap of [Adr, Adr + Size) and the piece, in 64-bit arithmetic.
      const uint64_t from = std::max<uint64_t>(Adr, p.Adr);
      const uint64_t to = std::min<uint64_t>(uint64_t(Adr) + Size, uint64_t(p.Adr) + p.Size);
      if (from < to) std::memcpy(out + (from - Adr), p.Bytes + (from - p.Adr), size_t(to - from));
    }
    return rc::Ok;
  }
  int32_t DevWrite(uint32_t, const void*, uint32_t) override { return rc::Ok; }

private:
  std::vector<TPiece> FMemory;
  uint32_t FNow = 0;
};

std::vector<TPiece> Pieces(const uint8_t* Data, size_t Size) {
  std::vector<TPiece> out;
  for (size_t at = 0; at + 6 <= Size;) {
    const uint32_t adr = GetLe32(Data + at);
    const size_t len = std::min<size_t>(GetLe16(Data + at + 4), Size - at - 6);
    out.push_back({adr, Data + at + 6, len});
    at += 6 + len;
  }
  return out;
}

}  // namespace

// The driver library's start-up and the relay driver's own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitDriverFramework();
  InitSettingsTexts();
  SetDriverStrCheck(true);
  InitEventCodeTable();
  InitPlxSettingsTexts();
  return 0;
}

// As the driver's command layer, which answers an exception with its code and text.
template <class Fn>
void Command(Fn F) {
  try {
    (void)F();
  } catch (const std::exception&) {
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static TCommDllList none("/nonexistent", [] { return std::string("None"); });
  TFuzzDevice dev(data[0] & 1 ? "Qndr" : "Plx1", none, Pieces(data + 1, size - 1));
  int32_t opened = rc::BadDeviceType;
  Command([&] { return opened = dev.OpenMemory(); });
  if (opened != rc::Ok) return 0;
  std::string out;
  TDateTime t = 0;
  Command([&] { return dev.GetTime(t); });
  Command([&] { return dev.ReadName(out); });
  for (auto read : {&TPlxCmmDevice::GetStatus, &TPlxCmmDevice::GetVersions, &TPlxCmmDevice::GetDevInfo,
                    &TPlxCmmDevice::GetMeasDef, &TPlxCmmDevice::GetMeasData, &TPlxCmmDevice::GetEventDefs}) {
    out.clear();
    Command([&] { return (dev.*read)(out); });
  }
  for (bool service : {false, true}) {
    out.clear();
    Command([&] { return dev.ReadCfg(service, out); });
    out.clear();
    Command([&] { return dev.GetEvents(out, service); });
  }
  return 0;
}
