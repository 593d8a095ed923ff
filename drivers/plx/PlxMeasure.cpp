// Live measurements, the two event logs and the event definitions of the relay and
// the detector.

#include <bit>
#include <cmath>

#include "EventCodeTable.h"
#include "PlxCmmDevice.h"
#include "PublicDef.h"
#include "SettingsTools.h"
#include "XmlTools.h"

namespace corvanta::plx {

namespace {

// The "no value" of Id and Y when Uo is too small to divide by.
constexpr uint32_t QuietNaN = 0xFFC00000;

// One named flag of the status byte. The masks run from 1 to 128, so each fits the low byte that
// PutStatusWord sends.
struct TBitItem {
  const char* Name;
  const char* Descr;
  int32_t Mask;
};
const TBitItem RelayBits[] = {
    {"WYL", "Wyłączenie", 1},        {"TRIG", "Pobudzenie", 2},
    {"BLK", "Blokada", 4},           {"TRIG_U", "Pobudzenie Uo", 8},
    {"TRIG_I", "Pobudzenie Io", 16}, {"TRIG_K", "Pobudzenie czonu kierunkowego", 32},
    {"ARR_UP", "sygnalizacja góra", 64}, {"ARR_DN", "sygnalizacja dół", 128},
};
// The same bit means different things in the two tables: mask 1 is WYL for the relay but ZADZF
// here, so the table must be chosen by device kind.
const TBitItem DetectorBits[] = {
    {"POBF", "Pobudzenia toru rezonansu", 16},  {"ZADZF", "Zadziałania toru rezonansu", 1},
    {"POBU", "Pobudzenia Uo", 2},               {"ZADZU", "Zadziałania toru Uo", 8},
    {"NOFALA", "Uszkodzenia toru U", 32},       {"BLK", "Sygnał blokady", 4},
    {"BLK_W", "Zadziałanie blokady wewnętrznej", 64}, {"BLK_Z", "Zadziałanie blokady zewnętrznej", 128},
};

// The stream holds a single status word after the floats, so the flags and the hidden DIGIT value
// all describe that same word.
void AddBits(TSettGroup& G, std::span<const TBitItem> Bits) {
  for (const TBitItem& b : Bits) G.AddTypedBoolSetting("ppBITWORD", b.Name, b.Descr)->FGetBTool().FSetBitMask(b.Mask);
  G.AddTypedIntSetting("ppWORD", "DIGIT", "Wektor stanu")->Tool().FSetIsVisible(false);
}

// Narrows to a 4-byte float and stores it low byte first, as the "Intel" byte order in GetMeasDef
// announces.
void PutFloat(std::string& S, long double V) {
  uint8_t b[4];
  PutLe32(b, std::bit_cast<uint32_t>(static_cast<float>(V)));
  S.append(reinterpret_cast<const char*>(b), 4);
}

void PutNaN(std::string& S) {
  uint8_t b[4];
  PutLe32(b, QuietNaN);
  S.append(reinterpret_cast<const char*>(b), 4);
}

// The device gives one status byte; the zero after it makes a little-endian 16-bit word.
void PutStatusWord(std::string& S, uint8_t Status) {
  S += static_cast<char>(Status);
  S += '\0';
}

}  // namespace

// Describes the stream of GetMeasData, so order and types of the settings must follow the Put
// calls there. It reads nothing from the device; a kind that is neither relay nor detector gives a
// root without groups.
int32_t TPlxCmmDevice::GetMeasDef(std::string& Xml) {
  auto root = NewNode<TSettGroup>(nullptr, "GROUP", [this](const std::string& S) { WritePipe(S); });
  SetDevAttribs(*root);
  root->SetByteOrder("Intel");
  auto u0 = [](TSettGroup& G) { G.AddTypedFloatSetting("ppFLOAT", "U0", "Uo", "V", 0, 120, 3, 0); };
  if (DevKind == dkPlx1) {
    TSettGroup* g = root->AddGroup("Plx", "Plx1");
    u0(*g);
    g->AddTypedFloatSetting("ppFLOAT", "I0", "Io", "A", 0, 0.9, 4, 0);
    g->AddTypedFloatSetting("ppFLOAT", "S", "So", "VA", 0, 20, 3, 0);
    g->AddTypedFloatSetting("ppFLOAT", "Id", "Id", "A", 0, 0.9, 3, 0);
    g->AddTypedFloatSetting("ppFLOAT", "Y", "Y", "S", 0, 100, 3, 0);
    AddBits(*g, RelayBits);
  } else if (DevKind == dkQndr) {
    TSettGroup* g = root->AddGroup("Qndr", "Qndr");
    u0(*g);
    AddBits(*g, DetectorBits);
  }
  root->SaveToStr(Xml, true, 0, true);
  return rc::Ok;
}

// Appends to Stream without clearing it. Both reads are done before the first Put, so a failure
// leaves Stream as it was.
int32_t TPlxCmmDevice::GetMeasData(std::string& Stream) {
  if (!Opened) return rc::CmmNotOpen;
  const TDescr d = OwnData->D();
  uint8_t raw[MeasBlockSize] = {};
  uint8_t status = 0;
  int32_t r = DevRead(d.MeasAdr, raw, MeasBlockSize);
  if (r == rc::Ok) r = ReadByte(d.StatusAdr, status);
  if (r != rc::Ok) return r;
  const TSettingsImage& w = OwnData->Settings;  // the gains of the last OPEN
  // A gain word of 32768 stands for 1, so 16384 halves the value.
  const long double ku = w[16] / 32768.0L, ki = w[17] / 32768.0L;
  // The block starts with a signed 32-bit power, followed by unsigned 16-bit voltage and current.
  const long double sRaw = static_cast<int32_t>(GetLe32(raw)), u = GetLe16(raw + 4), i = GetLe16(raw + 6);
  // With gain 1 a raw 1000 gives 1000 * 614 / 65536, about 9.37. The operands are long double, so
  // nothing is cut or overflows on the way.
  const long double u0 = u * 614 / 65536 * ku;
  if (DevKind == dkPlx1) {
    const long double i0 = i * 2.994L / 65536 * ki;
    const long double s = sRaw * 4708 / 167772160 * ku * ki;
    PutFloat(Stream, u0);
    PutFloat(Stream, i0);
    PutFloat(Stream, s);
    // At gain 1 a raw voltage of 320 gives about 2.998 and two NaNs, 321 gives about 3.007 and is
    // divided. Both branches append two floats, which keeps the status word at its place.
    if (u0 > 3) {
      PutFloat(Stream, s / u0);
      PutFloat(Stream, s / (u0 * u0));
    } else {
      PutNaN(Stream);
      PutNaN(Stream);
    }
    PutStatusWord(Stream, status);
  } else if (DevKind == dkQndr) {
    PutFloat(Stream, u0);
    PutStatusWord(Stream, status);
  }
  return rc::Ok;
}

// Reads twice: first the head with a few bytes more to learn the count, then the head again with
// exactly that many entries.
int32_t TPlxCmmDevice::ReadEventLog(uint32_t Adr, TEventLog& Log) {
  if (!Opened) return rc::CmmNotOpen;
  Log.Bytes.assign(EventLogHead + 4, 0);
  int32_t r = DevRead(Adr, Log.Bytes.data(), static_cast<uint32_t>(Log.Bytes.size()));
  if (r != rc::Ok) return r;
  Log.Count = EventLogCount(Log.Bytes);
  Log.Bytes.assign(EventLogHead + EventEntrySize * Log.Count, 0);
  r = DevRead(Adr, Log.Bytes.data(), static_cast<uint32_t>(Log.Bytes.size()));
  // The entries were not read, so the log must not offer any.
  if (r != rc::Ok) Log.Count = 0;
  return r;
}

int32_t TPlxCmmDevice::GetEvents(std::string& Xml, bool Service) {
  const TDescr d = OwnData->D();
  TEventLog log;
  // On a closed connection ReadEventLog refuses before the cached address is used.
  const int32_t r = ReadEventLog(Service ? d.SrvEvAdr : d.EvAdr, log);
  if (r != rc::Ok) return r;
  auto list = NewNode<TXEventList>();
  for (size_t i = 0; i < log.Count; ++i) {
    const auto entry = log.Entry(i);
    if (!IsEventValid(entry)) continue;
    TXEvent* e = list->AddItem();
    // The ID is the place in the log, not in the list: if entry 1 is skipped, the IDs run 0, 2.
    e->FSetID(static_cast<int32_t>(i));
    e->Code = entry[0];
    // A date that looks valid but does not exist (30 February) keeps time 0.
    if (!DevTimeToDateTime(UnpackRecTime(entry.subspan<1, 6>()), e->Time)) e->Time = 0;
  }
  list->SaveToStr(Xml, true, 0, true);
  return rc::Ok;
}

int32_t TPlxCmmDevice::GetEventDefs(std::string& Xml) {
  auto list = NewNode<TXEvDefList>();
  SetDevAttribs(*list);
  // Lists every code below EventCodeCount without asking the device; the code is the number
  // GetEvents takes from an entry's first byte.
  for (size_t code = 0; code < EventCodeCount; ++code) {
    const TEvDscr text = EventCodeText(code);
    TXEvDef* e = list->AddItem();
    e->FSetCode(static_cast<int32_t>(code));
    e->Txt = text.EvText;
    e->Status = text.StateText;
    e->Priority = 0;
  }
  list->SaveToStr(Xml, true, 0, true);
  return rc::Ok;
}

}  // namespace corvanta::plx
