// Fuzz target of what the Trvk recorders answer about themselves: the device status, the
// software versions, the grouped device information, the measurement definition and
// its values, both event logs and the event definitions, of version 2 ("Trvk") and
// version 3 ("TrvkEV"). The recorder is the simulator's model of its kind, serving on
// 127.0.0.1 the memory and answers the input gives it; the driver's device functions
// reach it through the real TCP module (OrxTcp.cmm), as in the program. Any memory must
// give an answer or a result code, never a crash, in time that grows with the input;
// an answer the driver gives is one the program can read (XML of its kind, measurement
// values of the length their definition announces).
//
// The input: a byte that chooses, bit 0 the version-3 recorder, bit 1 the module's
// protocol level 2 (no file session) instead of 3, bit 2 the checksums the recorder
// keeps mended once the pieces are in (the configuration record's, the status block's
// and those of the event records, where the model keeps them); then the number of the
// last event the program holds (4 bytes, big-endian), from which the event logs are
// read a second time; then pieces, each a kind byte, an address (4 bytes, big-endian),
// a length (2 bytes, big-endian) and as many bytes (the last cut where the input ends):
//   kind 0: the recorder's memory from that address: over the model's own where it lies
//           inside one of its areas, else an area of its own;
//   kind 1: the communication processor's answer to its request numbered by the address
//           (version 2: versions, card, GPS, SNTP);
//   kind 2: the next piece of the event definitions that the recorder's command 7 gives
//           (version 3), in place of the model's own.
// The descriptor's mailbox entry stays the model's, where it runs the commands: one
// moved elsewhere would only wait out the driver's time limit.
//
// Its seeds are the models' own memory and answers in this form (README, "Fuzzing"):
// with CORVANTA_FUZZ_WRITE_SEEDS naming a folder, the target writes them there and ends.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "CommDll.h"
#include "DeviceDef.h"
#include "DeviceV2Func.h"
#include "DeviceV3Func.h"
#include "DriverExports.h"
#include "MbusFrame.h"
#include "OrxSimulator.h"
#include "SettingsTools.h"
#include "TrvkSimDevice.h"
#include "TrvkSimEvDevice.h"
#include "XmlTools.h"

using namespace corvanta;
using sim::SimDevice;
using sim::TrvkEvSimDevice;
using sim::TrvkSimDevice;

namespace {

enum : uint8_t { kMemory = 0, kRequest = 1, kEvDefPiece = 2 };
enum : uint8_t { cVersion3 = 1, cProtocol2 = 2, cMend = 4 };

void Check(bool Holds) {
  if (!Holds) __builtin_trap();
}

uint32_t GetBe32(const uint8_t* P) {
  return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}

// A model whose communication processor answers what the input gives, and whose event
// definitions are the input's when it gives any.
template <class TModel>
class TFuzzRecorder : public TModel {
public:
  std::map<unsigned, std::vector<uint8_t>> Answers;

  SimDevice::DevError RawRequest(int Channel, const uint8_t* Header, const std::vector<uint8_t>& Payload,
                                 uint8_t* AnswerHeader, std::vector<uint8_t>& Answer) override {
    const auto it = Answers.find(unsigned(Header[0] | (Header[1] << 8)));
    if (Channel != 1 || it == Answers.end())
      return TModel::RawRequest(Channel, Header, Payload, AnswerHeader, Answer);
    std::memcpy(AnswerHeader, Header, 16);
    Answer = it->second;
    return SimDevice::DevError::None;
  }
};
using TFuzzV2 = TFuzzRecorder<TrvkSimDevice>;

class TFuzzV3 : public TFuzzRecorder<TrvkEvSimDevice> {
public:
  // The input's event definitions, served from the first piece again whenever they are
  // asked for from code 0 (the model alone serves its pieces once).
  std::vector<std::string> EvDefs;

  DevError WriteMemory(int Channel, uint32_t Adr, const uint8_t* Data, size_t Count) override {
    if (Channel == 0 && Adr == EvDefCodeAdr && Count == 2 && Data[0] == 0 && Data[1] == 0 && !EvDefs.empty())
      SetEvDefPieces(EvDefs);
    return TrvkEvSimDevice::WriteMemory(Channel, Adr, Data, Count);
  }
};

// The input's pieces into the model, as the head of this file says.
template <class TModel>
void Place(TModel& Dev, const uint8_t* Data, size_t Size) {
  for (size_t at = 0; at + 7 <= Size;) {
    const uint8_t kind = Data[at];
    const uint32_t adr = GetBe32(Data + at + 1);
    const size_t len = std::min<size_t>((size_t(Data[at + 5]) << 8) | Data[at + 6], Size - at - 7);
    const uint8_t* p = Data + at + 7;
    at += 7 + len;
    if (kind == kMemory && len > 0) {
      if (Dev.SimDevice::WriteMemory(0, adr, p, len) != SimDevice::DevError::None)
        Dev.AddMemory(0, adr, std::vector<uint8_t>(p, p + len));
    } else if (kind == kRequest) {
      Dev.Answers[adr] = std::vector<uint8_t>(p, p + len);
    } else if constexpr (std::is_same_v<TModel, TFuzzV3>) {
      if (kind == kEvDefPiece) Dev.EvDefs.emplace_back(reinterpret_cast<const char*>(p), len);
    }
  }
  const uint8_t box[4] = {uint8_t(TrvkSimDevice::Mailbox >> 24), uint8_t(TrvkSimDevice::Mailbox >> 16),
                          uint8_t(TrvkSimDevice::Mailbox >> 8), uint8_t(TrvkSimDevice::Mailbox)};
  Dev.SimDevice::WriteMemory(0, TrvkSimDevice::DescrAdr + 4, box, 4);
}

// The CRC-16 of a block into its last two bytes (low byte first), as the recorder keeps it.
void MendCrc(SimDevice& Dev, uint32_t Adr, size_t Size) {
  std::vector<uint8_t> b = Dev.Memory(0, Adr, Size);
  if (b.size() != Size) return;
  const uint16_t crc = mbus::Crc16(b.data(), Size - 2);
  b[Size - 2] = uint8_t(crc);
  b[Size - 1] = uint8_t(crc >> 8);
  Dev.SimDevice::WriteMemory(0, Adr, b.data(), Size);
}

// The configuration record's sum words.
void Mend(TFuzzV2& Dev) {
  std::vector<uint8_t> r = Dev.Memory(0, TrvkSimDevice::CfgRdAdr, TrvkSimDevice::CfgSize);
  TrvkSimDevice::SetCfgChecksum(r);
  Dev.SimDevice::WriteMemory(0, TrvkSimDevice::CfgRdAdr, r.data(), r.size());
}

void Mend(TFuzzV3& Dev) {
  MendCrc(Dev, TrvkEvSimDevice::CfgRdAdr, TrvkEvSimDevice::CfgSize);
  MendCrc(Dev, TrvkEvSimDevice::StatusBlockAdr, TDeviceV3Func::StatusSize);
  // The places of both rings that hold a record (an empty one is all 0xFF).
  for (uint32_t a = TrvkEvSimDevice::EvRingAdr; a < TrvkEvSimDevice::EvRingAdr + 2 * TrvkEvSimDevice::EvRingRoom;
       a += 16) {
    const std::vector<uint8_t> e = Dev.Memory(0, a, 16);
    if (std::any_of(e.begin(), e.end(), [](uint8_t b) { return b != 0xFF; })) MendCrc(Dev, a, 16);
  }
}

// The answer as the program reads it: XML of the kind given.
template <class TList>
void CheckReadable(const std::string& Strm) {
  if (Strm.empty()) return;
  auto list = NewNode<TList>();
  Check(list->LoadFromStr(Strm));
}

void CheckSettings(const std::string& Strm) {
  if (Strm.empty()) return;
  auto tree = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
  Check(tree->LoadFromStr(Strm));
}

// The values' length that the last definition announced: 4 bytes for each analog
// channel, 2 for each card with an input.
template <size_t N>
size_t AnnouncedBytes(uint32_t AnalogMask, const std::array<uint16_t, N>& Cards) {
  return 4 * size_t(std::popcount(AnalogMask)) +
         2 * size_t(std::count_if(Cards.begin(), Cards.end(), [](uint16_t m) { return m != 0; }));
}

TCommDllList& Modules() {
  static TCommDllList list = [] {
    const std::string file = ORXTCP_FILE;
    return TCommDllList(file.substr(0, file.rfind('/') + 1), [] { return std::string("OrxTcp"); });
  }();
  return list;
}

// Everything the program asks a recorder about itself, on a connection to Sim.
void Ask(const sim::OrxSimulator& Sim, const char* Type, int32_t From) {
  TCmmDevice cmm(Type, 0, -1, Sim.ConnStr(), Modules());
  if (cmm.OpenDev() != 0) return;
  std::unique_ptr<TDeviceDef> def = DeviceDevList().FindByType(Type)->CreateFunc(&cmm);
  if (def->OpenDevice() == 0) {
    std::string s;
    def->ReadDeviceStatus(s);
    CheckReadable<TXNameValueList>(s);
    s.clear();
    def->ReadVer(s);
    CheckReadable<TXVerInfoList>(s);
    s.clear();
    def->ReadDevInfo(s);
    CheckReadable<TXStatusItemList>(s);
    s.clear();
    const int32_t defined = def->GetMeasureDef(s);
    CheckSettings(s);
    s.clear();
    if (def->GetMeasureData(s) == 0 && defined == 0) {
      if (auto* v2 = dynamic_cast<TDeviceV2Func*>(def.get()))
        Check(s.size() == AnnouncedBytes(v2->AnalogMask, v2->CardMask));
      if (auto* v3 = dynamic_cast<TDeviceV3Func*>(def.get()))
        Check(s.size() == AnnouncedBytes(v3->AnalogMask, v3->CardInputMask));
    }
    for (const char* kind : {"EVENTS", "SRV_EVENTS"})
      for (int32_t from : {int32_t(-1), From}) {
        s.clear();
        def->GetEvents(s, kind, from);
        CheckReadable<TXEventList>(s);
      }
    s.clear();
    def->GetEvDef(s);
    CheckReadable<TXEvDefList>(s);
  }
  def->CloseDevice();
  cmm.CloseDev();
}

// ---- seeds ------------------------------------------------------------------------------

struct TSeed {
  std::string Bytes;
  TSeed(uint8_t Choice, int32_t From) {
    Bytes += char(Choice);
    Be32(uint32_t(From));
  }
  void Be32(uint32_t V) {
    for (int s = 24; s >= 0; s -= 8) Bytes += char(V >> s);
  }
  void Piece(uint8_t Kind, uint32_t Adr, const std::vector<uint8_t>& B) {
    Bytes += char(Kind);
    Be32(Adr);
    Bytes += char(B.size() >> 8);
    Bytes += char(B.size());
    Bytes.append(B.begin(), B.end());
  }
  void Memory(const SimDevice& Dev, uint32_t Adr, size_t Size) {
    const std::vector<uint8_t> b = Dev.Memory(0, Adr, Size);
    if (b.size() != Size) {
      std::fprintf(stderr, "trvkstatus_fuzz: the model has no %zu bytes at %06X\n", Size, unsigned(Adr));
      std::exit(1);
    }
    Piece(kMemory, Adr, b);
  }
  void Write(const std::string& Folder, const char* Name) const {
    std::ofstream(Folder + "/" + Name, std::ios::binary) << Bytes;
  }
};

// What both versions' functions read from either model.
void CommonMemory(TSeed& S, const TrvkSimDevice& Dev) {
  S.Memory(Dev, 0x41B0, 16);
  S.Memory(Dev, TrvkSimDevice::DescrAdr, 4 * TDeviceV3Func::AddrCount);
  S.Memory(Dev, TrvkSimDevice::CfgRdAdr, TrvkSimDevice::CfgSize);
}

void SeedV2(const std::string& Folder) {
  TrvkSimDevice dev;
  dev.SetStatusByte(0x46);
  dev.SetFlashCard(true);
  const uint8_t cards[4] = {0x0F, 0x0A, 0x00, 0x03};
  dev.SimDevice::WriteMemory(0, TrvkSimDevice::Meas1Adr, cards, sizeof cards);
  const uint8_t analog[4] = {0x42, 0xC8, 0x00, 0x00};  // 100.0
  dev.SimDevice::WriteMemory(0, TrvkSimDevice::Meas2Adr, analog, sizeof analog);
  TSeed s(0, 0);
  CommonMemory(s, dev);
  s.Memory(dev, TrvkSimDevice::StatusAdr, 1);
  s.Memory(dev, TrvkSimDevice::Meas1Adr, 20);
  s.Memory(dev, TrvkSimDevice::Meas2Adr, 72);
  for (uint32_t a : {0x170u, 0x4180u, 0xA00010u}) s.Memory(dev, a, 51);
  // The processor's answers, as the model gives them.
  for (unsigned code : {2u, 6u, 7u, 8u}) {
    uint8_t head[16] = {uint8_t(code)}, answerHead[16] = {};
    std::vector<uint8_t> answer;
    dev.RawRequest(1, head, {}, answerHead, answer);
    s.Piece(kRequest, code, answer);
  }
  s.Write(Folder, "v2");
}

// Version 3 with events in both logs (ring of Records places), read again from From.
TSeed SeedV3(uint8_t Choice, uint32_t Records, int Events, int32_t From) {
  TrvkEvSimDevice dev;
  dev.SetEventLog(0, Records, 20);
  for (int i = 0; i < Events; ++i) dev.AddEvent(0, uint16_t(1 + i % 5));
  dev.AddEvent(1, 3);
  dev.AddEvent(1, 77);  // a code the definitions lack
  dev.SetStatusBlock(0x46, 37);
  dev.SetAnalogValue(0, 63.5f);
  dev.SetAnalogValue(9, -1.25f);
  dev.SetCardWord(0, 0x0005);
  dev.SetCardState(3);
  dev.SetInfoSignature(2, TrvkEvSimDevice::InfoSign);
  TSeed s(Choice, From);
  CommonMemory(s, dev);
  s.Memory(dev, TrvkEvSimDevice::VerAdr, TrvkEvSimDevice::VerSize);
  s.Memory(dev, TrvkEvSimDevice::InfoAdr, TrvkEvSimDevice::InfoSize);
  s.Memory(dev, TrvkEvSimDevice::StatusBlockAdr, TDeviceV3Func::StatusSize);
  s.Memory(dev, TrvkEvSimDevice::EvHeadAdr, 64);
  s.Memory(dev, TrvkEvSimDevice::EvGuardAdr, 2);
  s.Memory(dev, TrvkEvSimDevice::EvRingAdr, 2 * TrvkEvSimDevice::EvRingRoom);
  s.Memory(dev, TrvkEvSimDevice::SntpAdr, 20);
  s.Memory(dev, TrvkEvSimDevice::GpsAdr, 40);
  s.Memory(dev, TrvkEvSimDevice::NetAdr, 24);
  s.Memory(dev, TrvkEvSimDevice::CardStateAdr, 20);
  s.Memory(dev, TrvkEvSimDevice::WriteFaultAdr, 2);
  // The event definitions, piece by piece as the model's command 7 gives them.
  for (uint16_t last = 0;;) {
    const uint8_t code[2] = {uint8_t(last >> 8), uint8_t(last)}, one[2] = {1, 0};
    dev.WriteMemory(0, TrvkEvSimDevice::EvDefCodeAdr, code, 2);
    dev.WriteMemory(0, TrvkSimDevice::Mailbox + 14, one, 2);
    dev.WriteMemory(0, TrvkSimDevice::Mailbox, one, 2);
    const std::vector<uint8_t> t = dev.Memory(0, TrvkEvSimDevice::EvDefTextAdr, TDeviceV3Func::EvDefPiece);
    const size_t n = strnlen(reinterpret_cast<const char*>(t.data()), t.size());
    if (n == 0) break;
    s.Piece(kEvDefPiece, 0, std::vector<uint8_t>(t.begin(), t.begin() + long(n)));
    ++last;
  }
  return s;
}

void WriteSeeds(const std::string& Folder) {
  SeedV2(Folder);
  // The partial reads: the last 3 of 20 events; in a ring of 16 places that 40 events
  // wrapped, the last 10.
  SeedV3(cVersion3, 64, 20, 17).Write(Folder, "v3");
  SeedV3(cVersion3 | cProtocol2, 64, 20, 17).Write(Folder, "v3-protocol2");
  SeedV3(cVersion3, 16, 40, 30).Write(Folder, "v3-wrapped");
}

}  // namespace

// The driver library's start-up and the Trvk driver's own; the module loaded once.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitDriverFramework();
  InitSettingsTexts();
  SetDriverStrCheck(true);
  InitDeviceDefTexts();
  InitDeviceV2Func();
  InitDeviceV3Func();
  if (const char* folder = std::getenv("CORVANTA_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  if (!Modules().FindLib("OTCP")) {
    std::fprintf(stderr, "trvkstatus_fuzz: the TCP module %s does not load\n", ORXTCP_FILE);
    std::exit(1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t choice = data[0];
  const int32_t from = int32_t(GetBe32(data + 1));
  sim::SimOptions options;
  options.ProtocolVersion = choice & cProtocol2 ? 2 : 3;
  if (choice & cVersion3) {
    TFuzzV3 dev;
    Place(dev, data + 5, size - 5);
    if (choice & cMend) Mend(dev);
    sim::OrxSimulator sim(dev, options);
    Ask(sim, "TrvkEV", from);
  } else {
    TFuzzV2 dev;
    Place(dev, data + 5, size - 5);
    if (choice & cMend) Mend(dev);
    sim::OrxSimulator sim(dev, options);
    Ask(sim, "Trvk", from);
  }
  return 0;
}
