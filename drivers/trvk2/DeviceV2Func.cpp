/*
 * Drives the version-2 recorders through their memory image, at addresses taken mostly from a
 * descriptor table. OpenDevice must succeed first: it identifies the recorder, fills Descriptor
 * and sets FOpened, without which Read, Write and ExecMailbox answer NotOpen. A command goes out
 * through ExecMailbox, and ExecCommand adds the recorder's result word. Configuration travels from
 * record to setting tree to XML text and back, with ReadCfgRecord checking what the device
 * delivers. Requests on chBECK and FTP supply versions, clock sources, CHIP.INI and card
 * recordings. GetMeasureDef leaves the channel masks that GetMeasureData later needs.
 */
#include "DeviceV2Func.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "CfgRecordV3.h"
#include "DotNumber.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "PaneMarkup.h"
#include "TrvkCfgV2Setting.h"
#include "ToolUnit.h"
#include "TrvkFtp.h"
#include "XmlTools.h"

namespace corvanta {

namespace {

std::string U(std::string_view Key) { return V2UnitText(Key); }

// A fixed address, so the type can be read before the descriptor table is known.
constexpr uint32_t kTypeWordAdr = 0x41B0;
// Expected in entry deCheck once the table is decoded big-endian, so the bytes 12 34 56 78 in this
// order in the recorder's memory.
constexpr uint32_t kDescrCheck = 0x12345678;

}  // namespace

void InitDeviceV2Func() {
  InitCfgV2Texts();
  // The prototype has no device behind it; its CreateFunc makes the instances bound to a
  // connection. Identify answers UnknownDevice when the device is null.
  TDeviceDef::RegisterPrototype(std::make_unique<TDeviceV2Func>(nullptr));
}

// Offset counts bytes from the start of the entry's area. Until OpenDevice has succeeded the
// table's addresses mean nothing, so the call ends before it touches the link.
int32_t TDeviceV2Func::Read(uint8_t Entry, void* Buf, int32_t Size, uint32_t Offset) {
  if (!FOpened) return NotOpen;
  return Device()->ReadMem(chHOST, Buf, int32_t(Descriptor[Entry] + Offset), Size);
}

int32_t TDeviceV2Func::Write(uint8_t Entry, const void* Buf, int32_t Size) {
  if (!FOpened) return NotOpen;
  return Device()->WriteMem(chHOST, Buf, int32_t(Descriptor[Entry]), Size);
}

// The user program runs and the type word names a version-2 recorder; Addr: the
// descriptor table's address.
int32_t TDeviceV2Func::Identify(int32_t& Addr) {
  if (!Device()) return trc::UnknownDevice;
  uint8_t state = 0;
  // One call does two jobs: it confirms that the user program runs, and it delivers the table
  // address that OpenDevice reads from.
  if (const int32_t r = CheckUserProgram(state, Addr); r != 0) return r;
  char type[16] = {};
  if (const int32_t r = Device()->ReadMem(chHOST, type, int32_t(kTypeWordAdr), 16); r != 0) return r;
  // Variant stays in the object because WriteCfg later accepts variant 1 only; 0 means that the
  // type word belongs to no version-2 recorder.
  Variant = v2::CheckTypeWord(type);
  return Variant == 0 ? trc::UnknownDevice : 0;
}

// Drops the table address and leaves Descriptor and FOpened alone, so a check does not open or
// close the device. It does refresh Variant.
int32_t TDeviceV2Func::CheckDevice() {
  int32_t addr = 0;
  return Identify(addr);
}

int32_t TDeviceV2Func::OpenDevice() {
  // Cleared first, so that a failed reopening leaves the object closed instead of working on with
  // the former table.
  FOpened = false;
  int32_t addr = 0;
  if (const int32_t r = Identify(addr); r != 0) return r;
  uint8_t table[128] = {};
  if (const int32_t r = Device()->ReadMem(chHOST, table, addr, 128); r != 0) return r;
  // The 32 entries of 4 bytes fill the 128 bytes exactly. Entry deCfgRead, number 2, comes from
  // bytes 8 to 11.
  for (size_t i = 0; i < Descriptor.size(); ++i) Descriptor[i] = Be32(table + 4 * i);
  // A wrong check word means that the address did not lead to a valid table. FOpened then stays
  // false, so none of these addresses is used.
  if (Descriptor[deCheck] != kDescrCheck) return trc::DeviceSoftware;
  FOpened = true;
  return 0;
}

int32_t TDeviceV2Func::ExecMailbox(uint8_t Cmd, uint32_t TimeOut) {
  if (!FOpened) return NotOpen;
  const uint8_t one[2] = {0x01, 0x00};
  const int32_t box = int32_t(Descriptor[deMailbox]);
  // Each command has its own 16-bit word behind the common one: command 3 is marked at box + 6. It
  // is written before the common word at box, since the other order could announce a command that
  // is not marked yet.
  int32_t r = Device()->WriteMem(chHOST, one, box + 2 * Cmd, 2);
  if (r == 0) r = Device()->WriteMem(chHOST, one, box, 2);
  if (r != 0) return r;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOut);
  for (;;) {
    uint8_t flag[2] = {};
    if ((r = Device()->ReadMem(chHOST, flag, box, 2)) != 0) return r;
    // The recorder clears the common word when it has taken the command. Both bytes must be zero,
    // so the byte order does not matter here.
    if (flag[0] == 0 && flag[1] == 0) return 0;
    // The time is tested after the read, so the word is polled at least once even with a TimeOut
    // of 0.
    if (std::chrono::steady_clock::now() >= end) return trc::TimeOut;
    // The recorder takes a command within milliseconds; poll at its own pace.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The result word is read only after the mailbox has been cleared, because before that it could
// still belong to an earlier command. A result of 2 is returned as 502, while mailbox and link
// errors pass through unchanged.
int32_t TDeviceV2Func::ExecCommand(uint8_t Cmd, uint32_t TimeOut) {
  int32_t r = ExecMailbox(Cmd, TimeOut);
  if (r != 0) return r;
  uint8_t w[4] = {};
  if ((r = Read(deResult, w, 4)) != 0) return r;
  const uint32_t result = Be32(w);
  return result == 0 ? 0 : int32_t(500 + result);
}

int32_t TDeviceV2Func::GetTime(TDateTime& T) {
  uint8_t b[DevTimeRec::Size] = {};
  if (const int32_t r = Read(deClockRead, b, DevTimeRec::Size); r != 0) return r;
  DevTimeRec rec = DevTimeRec::FromBytes(b);
  SwapDevTime(rec);
  // A record that does not convert to a real date and time gives 202, although the transfer itself
  // worked.
  return DevTimeToDateTime(rec, T) ? 0 : 202;
}

int32_t TDeviceV2Func::SetTime(TDateTime T) {
  DevTimeRec rec;
  DateTimeToDevTime(rec, T);
  SwapDevTime(rec);
  uint8_t b[DevTimeRec::Size] = {};
  rec.ToBytes(b);
  // This only puts the time into the clock's write area; mailbox command 3 makes the recorder take
  // it. No result word is read, so 0 means that the command was taken.
  if (const int32_t r = Write(deClockWrite, b, DevTimeRec::Size); r != 0) return r;
  return ExecMailbox(3, 1000);
}

int32_t TDeviceV2Func::ClearPickup() { return ExecCommand(4, 2000); }
int32_t TDeviceV2Func::StartRecord() { return ExecCommand(7, 2000); }

int32_t TDeviceV2Func::Login(const std::string& Password, uint8_t& Level) {
  // The field always goes out as six bytes. A three-character password is followed by three zeros,
  // and characters after the sixth are not sent.
  char p[6] = {};
  Password.copy(p, 6);
  if (const int32_t r = Write(dePassword, p, 6); r != 0) return r;
  if (const int32_t r = ExecMailbox(6, 2000); r != 0) return r;
  // The return code only says whether the exchange worked. What the password opened is seen in
  // Level, which the recorder is asked for afterwards.
  return GetAccessLevel(Level);
}

int32_t TDeviceV2Func::GetAccessLevel(uint8_t& Level) {
  Level = 0;
  uint8_t w[2] = {};
  const int32_t r = Read(deLevel, w, 2);
  // The level is a big-endian word: the bytes 00 02 give 2. A failed read or a value outside 1 to
  // 3 leaves Level at 0.
  const int v = (w[0] << 8) | w[1];
  if (r == 0 && v >= 1 && v <= 3) Level = uint8_t(v);
  return r;
}

int32_t TDeviceV2Func::ReadDeviceStatus(std::string& Strm) {
  uint8_t s = 0;
  if (const int32_t r = Read(deStatus, &s, 1); r != 0) return r;
  auto list = NewNode<TXNameValueList>();
  FillStdInfo(*list);
  // The flags are independent bits of one byte: a status of 0x46 sets all three, 0x40 only
  // NEW_DATA.
  list->Add("AWARIA", (s & 0x02) != 0);
  list->Add("PICKUP", (s & 0x04) != 0);
  list->Add("NEW_DATA", (s & 0x40) != 0);
  list->SaveToStr(Strm, true, 0, true);
  return 0;
}

int32_t TDeviceV2Func::GetMeasureDef(std::string& Strm) {
  v2::TCfgRecordV2 rec;
  if (const int32_t r = ReadCfgRecord(rec); r != 0) return r;
  namespace cf = v2::cf;
  auto tree = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
  FillStdInfo(*tree);
  tree->SetByteOrder("Motorola");
  // The masks are rebuilt only once the record has been read, so a failed call keeps those of the
  // previous definition.
  AnalogMask = 0;
  CardMask.fill(0);
  TSettGroup* g = tree->AddGroup("ANALOGS", U("TXT_T064"));
  for (size_t i = 0; i < v2::AnalogCount; ++i) {
    const size_t a = v2::TCfgRecordV2::AnalogOff(i);
    if (!(rec.U32(a + cf::AnFlags) & v2::AnOn)) continue;
    // The limits are symmetrical around zero: a range of 5 with a multiplier of 20 gives -100 to
    // 100.
    const double range = double(rec.F32(a + cf::AnRange)) * rec.F32(a + cf::AnMultip);
    g->AddTypedFloatSetting("ppFLOAT", "L" + std::to_string(i + 1), rec.Text(a + cf::AnDescr, cf::AnDescrLen),
                            CopyAndTrim(rec.Text(a + cf::AnUnit, cf::AnUnitLen)), -range, range, 4, 0);
    // Bit i stands for channel i, whose name counts from 1: with only L1 and L3 switched on the
    // mask is 5.
    AnalogMask |= 1u << i;
  }
  TSettGroup* digits = nullptr;
  for (size_t k = 0; k < v2::CardCount; ++k) {
    const size_t count = rec.CardInputCount(k);
    if (count == 0) continue;
    // The group is created at the first card that has inputs, so a recorder without such cards
    // gets no empty DIGITS group.
    if (!digits) digits = tree->AddGroup("DIGITS", U("TXT_T065"));
    std::vector<std::pair<size_t, std::string>> inputs;
    for (size_t e = 0; e < count; ++e) {
      const size_t p = v2::TCfgRecordV2::InputOff(k, e);
      // The input's position on the card is kept beside its text, because inputs that are switched
      // off leave gaps and the list index alone would name the wrong one.
      if (rec.U32(p + cf::InFlags) & v2::InOn) inputs.emplace_back(e, rec.Text(p + cf::InDescr, cf::InDescrLen));
    }
    CardMask[k] = AddMeasureCard(*digits, k, "Karta nr " + std::to_string(k + 1), inputs);
  }
  tree->SaveToStr(Strm, true, 0, true);
  return 0;
}

// Reads the raw areas and lets the masks of the last GetMeasureDef pick the channels. Before any
// definition the masks are zero, and after a configuration change the definition has to be fetched
// again for them to fit.
int32_t TDeviceV2Func::GetMeasureData(std::string& Strm) {
  uint8_t cards[20] = {}, analogs[72] = {};
  int32_t r = Read(deMeas1, cards, sizeof cards);
  if (r == 0) r = Read(deMeas2, analogs, sizeof analogs);
  if (r != 0) return r;
  Strm = MeasureBytes(analogs, v2::AnalogCount, AnalogMask, cards, CardMask);
  return 0;
}

int32_t TDeviceV2Func::GetEvDef(std::string& Strm) {
  v2::TCfgRecordV2 rec;
  if (const int32_t r = ReadCfgRecord(rec); r != 0) {
    // Only a damaged configuration is explained in the pane here; other errors go back to the
    // caller as a bare code.
    if (r == trc::BadCfgData) {
      std::string text;
      GetErrStr(r, text);
      AddMsg(PaneLine(TSeverity::Error, text));
    }
    return r;
  }
  auto list = NewNode<TXEvDefList>();
  FillStdInfo(*list);
  static constexpr std::pair<std::string_view, int32_t> Kinds[] = {
      {"TXT_E004", 0}, {"TXT_E005", 0}, {"TXT_E006", 20}, {"TXT_E007", 20}};
  // Every input of a card gets its four events, whether it is switched on or not, unlike in
  // GetMeasureDef.
  for (size_t k = 0; k < v2::CardCount; ++k)
    for (size_t i = 0; i < rec.CardInputCount(k); ++i)
      for (int j = 0; j < 4; ++j) {
        TXEvDef* d = list->AddItem();
        // Each card has a block of 64 codes and each input four of them: card index 1, input index
        // 2, kind 3 gives 768 + 64 + 8 + 3 = 843. Sixteen inputs fill a block; more would run into
        // the next card's codes.
        d->FSetCode(int32_t(768 + 64 * k + 4 * i + size_t(j)));
        d->Txt = rec.Text(v2::TCfgRecordV2::InputOff(k, i) + v2::cf::InDescr, v2::cf::InDescrLen);
        d->Status = U(Kinds[j].first);
        d->Priority = Kinds[j].second;
      }
  list->SaveToStr(Strm, true, 0, true);
  return 0;
}

namespace {

// An impossible date is no error here: the result is 0 and Valid tells the caller to disregard it.
TDateTime VersionTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MSec, bool& Valid) {
  TDateTime t = 0;
  Valid = TryEncodeDateTime({Year, Month, Day, Hour, Minute, Second, MSec}, t);
  return Valid ? t : 0;
}

// The versions that lists show, in their order, with their names.
constexpr std::pair<int, std::string_view> VersionOrder[] = {{TDeviceV2Func::vHostStart, "HOST-START"},
                                                             {TDeviceV2Func::vHostMain, "HOST-MAIN"},
                                                             {TDeviceV2Func::vHostXilinx, "HOST-XILINX"},
                                                             {TDeviceV2Func::vBeckXilinx, "BECK-XILINX"},
                                                             {TDeviceV2Func::vBeckMain, "BECK-MAIN"}};

// Digits of a version text at Pos; -1 when they are not all digits.
int Digits(const char* P, int Pos, int Count) {
  int v = 0;
  for (int i = 0; i < Count; ++i) {
    if (P[Pos + i] < '0' || P[Pos + i] > '9') return -1;
    v = v * 10 + (P[Pos + i] - '0');
  }
  return v;
}

}  // namespace

int32_t TDeviceV2Func::ReadVersions(std::array<TVersion, 6>& Vers) {
  // Cleared before anything can fail, so slots that are not filled below stay at version 0 with
  // Valid false.
  Vers = {};
  if (!FOpened) return NotOpen;
  const uint8_t id[16] = {2, 0};
  uint8_t b[72] = {};
  int32_t len = sizeof b;
  int32_t r = Device()->OwnKonwers(chBECK, id, b, len, 0);
  if (r == 0) {
    // Six records of 12 bytes make up the 72-byte answer, in the order of the version enum, so the
    // loop index is also the slot number.
    for (size_t i = 0; i < Vers.size(); ++i) {
      const uint8_t* p = b + 12 * i;
      // The communication processor sends little-endian, unlike the big-endian host memory: the
      // bytes 2C 01 are 300. The last byte of a record holds hundredths, hence the factor 10 to
      // milliseconds.
      Vers[i].Ver = uint32_t(p[0] | (p[1] << 8));
      Vers[i].Build = uint32_t(p[2] | (p[3] << 8));
      Vers[i].Time = VersionTime(p[4] | (p[5] << 8), p[6], p[7], p[8], p[9], p[10], p[11] * 10, Vers[i].Valid);
    }
    return 0;
  }
  // Only 101 leads to the texts in host memory. Any other failure is returned, since it says
  // nothing about whether the request exists.
  if (r != 101) return r;
  static constexpr std::pair<int, uint32_t> Texts[] = {
      {vHostStart, 0x170}, {vHostMain, 0x4180}, {vHostXilinx, 0xA00010}};
  for (auto [i, adr] : Texts) {
    char t[51] = {};
    if ((r = Device()->ReadMem(chHOST, t, int32_t(adr), 51)) != 0) return r;
    const int ver = Digits(t, 36, 3), build = Digits(t, 44, 3);
    // A text without numbers at these places leaves its slot empty and does not spoil the other
    // versions.
    if (ver < 0 || build < 0) continue;
    Vers[size_t(i)].Ver = uint32_t(ver);
    Vers[size_t(i)].Build = uint32_t(build);
    // The text has a two-digit year, so "07" becomes 2007. Milliseconds are given as 0 because the
    // text is read only down to seconds.
    Vers[size_t(i)].Time = VersionTime(2000 + Digits(t, 7, 2), Digits(t, 10, 2), Digits(t, 13, 2), Digits(t, 23, 2),
                                       Digits(t, 26, 2), Digits(t, 29, 2), 0, Vers[size_t(i)].Valid);
  }
  return 0;
}

int32_t TDeviceV2Func::ReadVer(std::string& Strm) {
  std::array<TVersion, 6> vers;
  if (const int32_t r = ReadVersions(vers); r != 0) return r;
  auto list = NewNode<TXVerInfoList>();
  FillStdInfo(*list);
  for (auto [i, name] : VersionOrder) {
    const TVersion& v = vers[size_t(i)];
    // Slots that were not delivered still have version 0 and drop out here, as do records without
    // a real date. The reserved slot is not in VersionOrder and so is not listed.
    if (v.Ver == 0 || !v.Valid) continue;
    auto* item = list->ChildAdd<TXVerInfo>();
    item->FSetXName(name);
    item->Ver = int32_t(v.Ver);
    item->Rev = int32_t(v.Build);
    item->ReleaseTm = v.Time;
  }
  list->SaveToStr(Strm, true, 0, true);
  return 0;
}

int32_t TDeviceV2Func::Request(uint8_t Code, uint8_t* Buf, int32_t Len) {
  if (!FOpened) return NotOpen;
  const uint8_t id[16] = {Code, 0};
  return Device()->OwnKonwers(chBECK, id, Buf, Len, 0);
}

namespace {

// The processor's 8-byte time record (little-endian year, then month to hundredths).
bool ProcTime(const uint8_t* P, std::string& S) {
  bool valid = false;
  const TDateTime t = VersionTime(P[0] | (P[1] << 8), P[2], P[3], P[4], P[5], P[6], P[7] * 10, valid);
  // S is written only for a real date; callers add their line only when the result is true.
  if (valid) S = HxDateTimeToStr(t);
  return valid;
}

// The bytes are widened before the shift, because shifting a high byte as a plain int would reach
// the sign bit. The bytes 01 02 00 00 give 513.
uint32_t Le32(const uint8_t* P) { return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24); }

}  // namespace

int32_t TDeviceV2Func::ReadDevInfo(std::string& Strm) {
  if (!FOpened) return NotOpen;
  auto list = NewNode<TXStatusItemList>();
  FillStdInfo(*list);
  int32_t r = 0;

  TXStatusItemList* g = list->AddGroup("MAIN", U("TXT_T025"));
  v2::TCfgRecordV2 rec;
  r = ReadCfgRecord(rec);
  g->AddItem(U("TXT_T027"), "Trvk");
  // Serial number and station name need an intact record. The type line above is shown in any
  // case, and a failed read does not stop the groups that follow.
  if (r == 0) {
    g->AddItem(U("TXT_T028"), std::to_string(rec.U32(v2::cf::Serial)));
    g->AddItem(U("TXT_T029"), rec.Text(v2::cf::Station, v2::cf::StationLen));
  }

  g = list->AddGroup("SOFT", U("TXT_T030"));
  std::array<TVersion, 6> vers;
  r = ReadVersions(vers);
  if (r == 0) {
    for (auto [i, name] : VersionOrder) {
      const TVersion& v = vers[size_t(i)];
      if (!v.Valid) continue;
      char b[32];
      // The build is padded to three digits: version 2 with build 7 is shown as "2.007".
      std::snprintf(b, sizeof b, "%u.%.03u", unsigned(v.Ver), unsigned(v.Build));
      g->AddItem(name, std::string(b) + " (" + HxDateTimeToStr(v.Time) + ")");
    }
  }

  g = list->AddGroup("SNTP", "SNTP");
  uint8_t a[48] = {};
  if ((r = Request(8, a, 28)) == 0) {
    g->AddItem(U("TXT_T037"), U(a[0] ? "TXT_T032" : "TXT_T031"));
    std::string t;
    // The first byte says whether the service is on. The server number and time are listed only
    // when the second byte is zero.
    if (a[0] && a[1])
      g->AddItem(U("TXT_T033"), U("TXT_T032"));
    else if (a[0]) {
      g->AddItem(U("TXT_T038"), std::to_string(a[4] | (a[5] << 8)));
      if (ProcTime(a + 6, t)) g->AddItem(U("TXT_T039"), t);
    }
  }

  g = list->AddGroup("GPS", "GPS");
  std::fill(std::begin(a), std::end(a), 0);
  if ((r = Request(7, a, 36)) == 0) {
    g->AddItem(U("TXT_T041"), TakNieLang(a[0] != 0));
    std::string t;
    if (a[0]) {
      g->AddItem(U("TXT_T042"), OkErrorText(a[1] != 0));
      g->AddItem(U("TXT_T043"), OkErrorText(a[2] != 0));
      if (ProcTime(a + 8, t)) g->AddItem(U("TXT_T044"), t);
      g->AddItem(U("TXT_T045"), std::to_string(a[6] | (a[7] << 8)));
      g->AddItem(U("TXT_T046"), std::to_string(a[4] | (a[5] << 8)));
      g->AddItem(U("TXT_T047"), std::to_string(a[26]));
      g->AddItem(U("TXT_T048"), std::to_string(a[27]));
    }
  }

  g = list->AddGroup("Flash card", U("TXT_T049"));
  // The buffer is shared by three requests of different length. Without this, bytes 28 to 35 of
  // the GPS answer would turn up in the card's figures.
  std::fill(std::begin(a), std::end(a), 0);
  if ((r = Request(6, a, 24)) == 0) {
    if (a[0] == 0) {
      g->AddItem(U("TXT_T058"), U("TXT_T050"));
    } else {
      // Several flags may be set at once; the first hit counts, in the order byte 2, byte 1, byte
      // 3.
      g->AddItem(U("TXT_T058"), U(a[2] ? "TXT_T051" : a[1] ? "TXT_T052" : a[3] ? "TXT_T053" : "TXT_T054"));
      // Bytes 28 to 47 lie past the answer's 24 bytes: they read as the zeros they start as.
      g->AddItem(U("TXT_T059"), std::to_string(a[36] | (a[37] << 8)));
      g->AddItem(U("TXT_T060"), std::to_string(Le32(a + 28)));
      g->AddItem(U("TXT_T061"), std::to_string(Le32(a + 32)));
      g->AddItem(U("TXT_T062"), SizeToMBStr(Le32(a + 40)));
      g->AddItem(U("TXT_T063"), SizeToMBStr(Le32(a + 44)));
    }
  }
  list->SaveToStr(Strm, true, 0, true);
  return r;
}

int32_t TDeviceV2Func::ReadHeaderList(TPcRejHeadList& List) {
  List.Items.clear();
  uint8_t w[4] = {};
  if (const int32_t r = Read(deNewest, w, 4); r != 0) return r;
  uint32_t adr = Be32(w);
  // Ends at an address outside the recording memory, at one already listed, or after 200 reads.
  // Reads are counted, not headers, because a header with a wrong second marker is read again at
  // the same address and would otherwise hold the loop forever.
  for (int reads = 0; reads < 200 && adr >= 0xD00000 && adr <= 0xDFFFFF && !List.FindByAddress(adr); ++reads) {
    uint8_t b[TPcRejHead::Size] = {};
    if (const int32_t r = Device()->ReadMem(chHOST, b, int32_t(adr), int32_t(sizeof b)); r != 0) return r;
    TPcRejHead h = TPcRejHead::FromBytes(b, true);
    // Without the first marker there is no header here: the chain ends, and what was collected so
    // far counts as a complete list.
    if (h.Marker1 != RecMarker1) break;
    if (h.Marker2 != RecMarker2) continue;  // not listed, and the chain stays where it is
    h.Address = adr;
    List.Items.push_back(h);
    adr = h.Next;
  }
  return 0;
}

int32_t TDeviceV2Func::ReadRecorderList(std::string& Strm) {
  if (!FOpened) return NotOpen;
  TPcRejHeadList heads;
  // The error is kept, not returned at once: headers read before the failure are still listed, and
  // the code goes out with them at the end.
  int32_t r = ReadHeaderList(heads);
  auto list = NewNode<TRecorderInfoList>();
  FillStdInfo(*list);
  for (const TPcRejHead& h : heads.Items) {
    TRecorderInfoItem* it = list->AddItem();
    it->ID = int32_t(h.Number);
    // This is the name that ReadHostRecord and AckRecord take apart again, so the prefix and the
    // decimal number must stay as they are.
    it->RmtName = "H:" + std::to_string(h.Number);
    it->FileSize = int32_t(h.TotalSize);
    TDateTime wzw = 0;
    DevTimeToDateTime(h.TrigTime, wzw);
    it->WzwTime = wzw;
    // The first sample's time, as the conversion stamps it.
    it->StartTime = h.Rate == 0 ? wzw : wzw - std::round(double(h.Pre) * 1000.0 / h.Rate) / 86400000.0;
    std::string name;
    TimeToFileName(name, wzw);
    it->PcFileName = name;
    it->Ack = h.Ack == 1;
    TDateTime ack = 0;
    DevTimeToDateTime(h.AckTime, ack);
    it->AckTime = ack;
    // Samples divided by the rate give seconds: 500 before and 1500 after the trigger at 1000 per
    // second last 2. With a rate of 0 the field keeps its default.
    if (h.Rate != 0) it->TimeRej = (double(h.Pre) + h.Post) / h.Rate;
    it->Reason = h.ReasonText();
    it->ReasonCode = h.Cause;
  }
  // The disk's recordings, in the folder of the recorder's serial number. A card that
  // cannot be reached leaves the memory's list standing and is said in the pane.
  if (Device()->IsNet()) {
    const uint8_t id[16] = {6, 0};
    uint8_t card[48] = {};
    int32_t len = 24;
    uint8_t head[128] = {};
    if (Device()->OwnKonwers(chBECK, id, card, len, 0) == 0 && card[3] != 0 && Read(deCfgRead, head, 126) == 0) {
      // The serial number is decoded directly from big-endian, since these bytes do not pass
      // through SwapNumbers. The card's recordings are appended to the same list, behind those
      // from memory.
      const int32_t c = Ftp().ReadRecDir(int32_t(Be32(head + v2::cf::Serial)), *list);
      // A stalled server is a lost link, not a card without recordings: the list fails with it.
      if (r == 0 && c != 0 && Ftp().Stalled()) return c;
      CardListed(c == 0, PaneLine(TSeverity::Error, Ftp().Address(), v3::V3Text("TXT_T128")));
    }
  }
  list->SaveToStr(Strm, true, 0, true);
  return r;
}

int32_t TDeviceV2Func::ReadHostRecord(const std::string& RmtName, std::string& Strm) {
  if (RmtName.size() < 3 || RmtName.compare(0, 2, "H:") != 0) return trc::UnknownFile;
  int64_t id = 0;
  if (!TextToInt(RmtName.substr(2), id) || id < 0) return trc::UnknownFile;
  TPcRejHeadList heads;
  // The chain is read anew for each request, because the recorder may have replaced recordings
  // since the list was shown.
  if (const int32_t r = ReadHeaderList(heads); r != 0) return r;
  const TPcRejHead* h = heads.FindById(uint32_t(id));
  if (!h) return trc::UnknownFile;
  // The size comes from the device and decides the allocation and the read. The upper limit equals
  // the whole window from 0xD00000 to 0xDFFFFF, and the lower one makes sure that a full header
  // can be decoded below.
  if (h->TotalSize > 0x100000 || h->TotalSize < TPcRejHead::Size) return trc::RecorderData;
  const int32_t size = int32_t(h->TotalSize);
  for (int attempt = 0; attempt < 5; ++attempt) {
    const uint8_t idle = 0;
    // The flag is cleared before the transfer and read after it. If the recorder has set it
    // meanwhile, the memory may have changed under the read and the image is fetched again.
    if (const int32_t r = Write(deBusy, &idle, 1); r != 0) return r;
    Strm.assign(size_t(size), '\0');
    TransferSize = size;
    const int32_t r = Device()->ReadMem(chHOST, Strm.data(), int32_t(h->Address), size);
    // Reset before the result is tested, so that a failed transfer does not leave a size behind.
    TransferSize = 0;
    if (r != 0) return r;
    uint8_t busy = 0;
    if (const int32_t rb = Read(deBusy, &busy, 1); rb != 0) return rb;
    if (busy != 0) continue;
    const TPcRejHead got = TPcRejHead::FromBytes(reinterpret_cast<const uint8_t*>(Strm.data()), true);
    if (got.Number == uint32_t(id)) return 0;
    // Another number: the device's own when it gives it again, else spoilt on the way.
    std::string again(TPcRejHead::Size, '\0');
    if (const int32_t ra = Device()->ReadMem(chHOST, again.data(), int32_t(h->Address), int32_t(again.size())); ra != 0)
      return ra;
    return Strm.compare(0, again.size(), again) == 0 ? trc::UnknownFile : int32_t(rc::BadCrc);
  }
  return trc::Busy;
}

int32_t TDeviceV2Func::AckRecord(const std::string& Name) {
  if (Name.size() < 3 || Name.compare(0, 2, "H:") != 0) return trc::AlreadyAcked;
  int64_t id = 0;
  if (!TextToInt(Name.substr(2), id) || id < 0) return trc::AlreadyAcked;
  TPcRejHeadList heads;
  if (ReadHeaderList(heads) != 0) return trc::AlreadyAcked;
  const TPcRejHead* h = heads.FindById(uint32_t(id));
  if (!h) return trc::UnknownFile;
  // An acknowledged recording is reported as done without a command to the recorder.
  if (h->Ack == 1) return 0;
  // The recorder is told the header's address, not its number, as a big-endian word: 0xD01234 goes
  // out as 00 D0 12 34. Command 2 then acts on it.
  const uint8_t a[4] = {uint8_t(h->Address >> 24), uint8_t(h->Address >> 16), uint8_t(h->Address >> 8),
                        uint8_t(h->Address)};
  if (const int32_t r = Write(deAck, a, 4); r != 0) return r;
  return ExecCommand(2, 2000);
}

int32_t TDeviceV2Func::ReadCfgRecord(v2::TCfgRecordV2& Rec) {
  if (const int32_t r = Read(deCfgRead, Rec.B.data(), int32_t(v2::CfgSize)); r != 0) return r;
  // The sum is tested on the bytes as received, so this has to come before SwapNumbers. After a
  // mismatch Rec is still in device order and must not be evaluated.
  if (!Rec.DeviceSumOk()) return trc::BadCfgData;
  Rec.SwapNumbers();
  if (v2::CheckTypeWord(Rec.Chars(v2::cf::TypeWord, v2::cf::TypeWordLen)) == 0) return trc::UnknownDevice;
  return 0;
}

int32_t TDeviceV2Func::ReadCfg(const std::string& Name, std::string& Strm) {
  AddMsg(PaneLine(TSeverity::Info, U("TXT_T001") + " ..."));
  v2::TCfgRecordV2 rec;
  if (const int32_t r = ReadCfgRecord(rec); r != 0) return r;
  TStreamIniFile ini;
  // For display a missing CHIP.INI is replaced by an empty one. WriteCfg is stricter and stops,
  // because there the file is the base of what gets written back.
  if (Device()->IsNet() && Ftp().GetIni("A:\\CHIP.INI", ini) != 0) ini = TStreamIniFile();
  AddMsg(PaneLine(TSeverity::Info, U("TXT_T002") + " ..."));
  auto tree = NewNode<TTrvkCfgV2Setting>(nullptr, "GROUP", LineMsgOut());
  if (Name == "SVCFG")
    tree->LoadServiceTree(rec);
  else
    tree->LoadMainTree(rec, ini);
  tree->SaveToStr(Strm, true, 0, true);
  return 0;
}

int32_t TDeviceV2Func::WriteCfg(const std::string& Name, const std::string& Txt) {
  CfgRefusal.clear();
  if (!FOpened) return NotOpen;
  // The trees carry the variant-1 layout, which would overwrite a variant-2 card section.
  if (Variant != 1) return trc::NotImplemented;
  const bool service = Name == "SVCFG";
  const TMsgOutEvent out = LineMsgOut();
  std::string normal;
  {
    auto host = NewNode<TTrvkCfgV2Setting>(nullptr, "GROUP", TMsgOutEvent{});
    // The host's text goes through a tree without message output and is saved again, so the real
    // tree further down gets it in the form this program writes itself.
    if (!host->LoadFromStr(Txt)) return trc::BadXml;
    host->SaveToStr(normal, true, 0, true);
  }
  AddMsg(PaneLine(TSeverity::Info, U("TXT_T001") + " ..."));
  v2::TCfgRecordV2 rec;
  // The recorder's present record is the base for the edited values, so what the tree does not
  // carry keeps its value.
  int32_t r = ReadCfgRecord(rec);
  if (r != 0) return r;
  TStreamIniFile ini;
  if (!service && Device()->IsNet() && (r = Ftp().GetIni("A:\\CHIP.INI", ini)) != 0) return r;

  AddMsg(PaneLine(TSeverity::Info, U("TXT_T002") + " ..."));
  auto tree = NewNode<TTrvkCfgV2Setting>(nullptr, "GROUP", out);
  if (service)
    tree->LoadServiceTree(rec);
  else
    tree->LoadMainTree(rec, ini);
  // Switched on after the present values are loaded, so that only differences brought in by the
  // edited text are reported.
  tree->ReportChanges = true;
  if (!tree->LoadValuesFromStr(normal)) {
    CfgRefusal = tree->FWrongReason;
    return trc::BadXml;
  }

  TStreamIniFile newIni;
  // The original stays untouched so that it can be compared later; without a change the module is
  // neither written nor reset.
  newIni.CopyFrom(ini);
  r = service ? tree->StoreServiceTree(rec) : tree->StoreMainTree(rec, newIni, false);
  // The store methods answer 1 for success, unlike the device calls with their 0.
  if (r != 1) {
    CfgRefusal = tree->FWrongReason;
    return r;
  }
  if (!service && !TestCfgRecordV2(rec, false, out)) return trc::BadCfg;

  AddMsg(PaneLine(TSeverity::Info, U("TXT_T004") + " ..."));
  // The sum is formed in host order and then swapped along with the other numbers, so these two
  // calls must not change places.
  rec.SetHostSum();
  rec.SwapNumbers();
  if ((r = Write(deCfgWrite, rec.B.data(), int32_t(v2::CfgSize))) != 0) return r;
  // Until command 1 the record only lies in the write area. CHIP.INI follows after a good result,
  // so a refused record leaves the file as it was.
  if ((r = ExecCommand(1, 10000)) != 0) return r;

  if (!service && Device()->IsNet() && !(newIni.SameAs(ini) && ini.SameAs(newIni))) {
    AddMsg(PaneLine(TSeverity::Info, U("TXT_T005") + " ..."));
    if ((r = Ftp().PutIni("A:\\CHIP.INI", newIni)) != 0) return r;
    AddMsg(PaneLine(TSeverity::Info, U("TXT_T006") + " ..."));
    if ((r = ResetBeck()) != 0) return r;
  }
  AddMsg(PaneLine(TSeverity::Info, U("TXT_T007")));
  return 0;
}

int32_t TDeviceV2Func::TestCfg(const std::string& Name, const std::string& Strm) {
  if (Name == "SVCFG") return 0;
  auto tree = NewNode<TTrvkCfgV2Setting>(nullptr, "GROUP", LineMsgOut());
  if (!tree->LoadFromStr(Strm)) return trc::BadXml;
  v2::TCfgRecordV2 rec;
  TStreamIniFile ini;
  // Works without the recorder, on a fresh record and an empty INI. A result of 1 is success here
  // too; any other is handed on as the error.
  if (const int32_t r = tree->StoreMainTree(rec, ini, true); r != 1) return r;
  return TestCfgRecordV2(rec, true, LineMsgOut()) ? 0 : trc::BadCfg;
}

}  // namespace corvanta
