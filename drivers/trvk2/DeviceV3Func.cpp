/*
 * Drives the version-3 recorders through an address table that OpenDevice reads and checks by its
 * signature. OpenDevice also loads the version and info blocks and the configuration, and opens a
 * session on chBECK when the protocol version is above 2; CloseDevice ends that session. Commands
 * run through ForceWork, and ForceWorkResult adds the recorder's result, whose text GetErrStr
 * finds. A configuration is checked in device order, edited in host order as a tree, and written
 * by WriteCfgRecord. OffsetCalibration uses the same path with temporary settings and then puts
 * the original ones back.
 */
#include "DeviceV3Func.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "AsciiText.h"
#include "DotNumber.h"
#include "HxStrUtils.h"
#include "PaneMarkup.h"
#include "TrvkCfgV3Setting.h"
#include "XmlTools.h"

namespace corvanta {

namespace {

// A fixed text field up to its first zero, blanks trimmed.
std::string FieldText(const uint8_t* P, size_t Len) {
  return std::string(TrimText(StrFromFixed(reinterpret_cast<const char*>(P), int32_t(Len))));
}

constexpr uint32_t kTypeTextAdr = 0x41B0;
constexpr int32_t kBadSignature = 124;

}  // namespace

void InitDeviceV3Func() {
  v3::InitV3Texts();
  InitCfgV3Texts();
  TDeviceDef::RegisterPrototype(std::make_unique<TDeviceV3Func>(nullptr));
}

// Offset allows a part of an area to be read, as OffsetCalibration does for the calibration values
// alone.
int32_t TDeviceV3Func::Read(uint8_t Entry, void* Buf, size_t Size, uint32_t Offset) {
  if (!FOpened) return NotOpen;
  return Device()->ReadMem(chHOST, Buf, int32_t(AddrTable[Entry] + Offset), int32_t(Size));
}

int32_t TDeviceV3Func::Write(uint8_t Entry, const void* Buf, size_t Size, uint32_t Offset) {
  if (!FOpened) return NotOpen;
  return Device()->WriteMem(chHOST, Buf, int32_t(AddrTable[Entry] + Offset), int32_t(Size));
}

// Goes to the device directly and not through Read, because it is needed before the table is
// loaded and FOpened is set. S is left alone when the read fails.
int32_t TDeviceV3Func::ReadTypeText(std::string& S) {
  uint8_t t[16] = {};
  const int32_t r = Device()->ReadMem(chHOST, t, int32_t(kTypeTextAdr), 16);
  if (r == 0) S = FieldText(t, 16);
  return r;
}

// Taken from the info block that OpenDevice loaded, so there is no transfer here and the text is
// only meaningful after opening.
void TDeviceV3Func::GetDevId(std::string& S) { S = FieldText(InfoBlock.data() + 204, 16); }

int32_t TDeviceV3Func::CheckDevice() {
  if (!Device()) return trc::UnknownDevice;
  uint8_t state = 0;
  int32_t addr = 0;
  if (const int32_t r = CheckUserProgram(state, addr); r != 0) return r;
  std::string type;
  if (const int32_t r = ReadTypeText(type); r != 0) return r;
  return type == v3::TypeText ? 0 : trc::UnknownDevice;
}

int32_t TDeviceV3Func::OpenDevice() {
  FOpened = false;
  if (!Device()) return trc::UnknownDevice;
  uint8_t state = 0;
  int32_t addr = 0;
  if (const int32_t r = ReadBootState(state, addr); r != 0) return r;
  std::string type;
  if (const int32_t r = ReadTypeText(type); r != 0) return r;
  if (type != v3::TypeText) return trc::UnknownDevice;
  uint8_t table[4 * AddrCount] = {};
  if (const int32_t r = Device()->ReadMem(chHOST, table, addr, int32_t(sizeof table)); r != 0) return r;
  for (size_t i = 0; i < AddrCount; ++i) AddrTable[i] = Be32(table + 4 * i);
  // The signature is tested before any other entry is used; a wrong table address would otherwise
  // send later writes to arbitrary places.
  if (AddrTable[aeSign] != TableSign) return kBadSignature;
  // Set early because Read refuses to work without it. The assignment at the end takes it back if
  // one of the following steps fails.
  FOpened = true;
  int32_t r = Read(aeVersions, VerBlock.data(), VerSize);
  if (r == 0) r = ReadInfoBlock();
  // The type is compared a second time, now in the info block reached through the table, which
  // also confirms that the table points to the right data.
  if (r == 0 && FieldText(InfoBlock.data() + 188, 16) != v3::TypeText) r = trc::UnknownDevice;
  if (r == 0) r = ReadCfgRecord(CfgImage);
  if (r == 0) {
    std::string ver;
    int64_t level = 0;
    // The status must be available, numeric and above 2: "3" opens a session, "2" or an unreadable
    // answer does without.
    FileSessionMode = Device()->GetDrvStatus("PROTOCOL_VER", ver) == 0 && TextToInt(TrimText(ver), level) && level > 2;
    if (FileSessionMode) r = Device()->OpenSesion(chBECK);
  }
  FOpened = r == 0;
  return r;
}

void TDeviceV3Func::CloseDevice() {
  // The session is closed before the mode is cleared, since the mode is the only record that one
  // was asked for.
  if (FileSessionMode && Device()) Device()->CloseSesion(chBECK);
  FileSessionMode = false;
  FOpened = false;
}

int32_t TDeviceV3Func::ForceWork(uint8_t Command, uint32_t TimeLimit) {
  if (!FOpened) return NotOpen;
  const uint8_t one[2] = {0x01, 0x00};
  const int32_t box = int32_t(AddrTable[aeMailbox]);
  // The command's own word comes before the common word at the start of the box: command 5 is
  // marked at box + 10. The common word is the one polled below.
  int32_t r = Device()->WriteMem(chHOST, one, box + 2 * Command, 2);
  if (r == 0) r = Device()->WriteMem(chHOST, one, box, 2);
  if (r != 0) return r;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeLimit);
  int failed = 0;
  uint16_t busy = 1;
  while (busy != 0 && std::chrono::steady_clock::now() < end) {
    uint8_t w[2] = {};
    if ((r = Device()->ReadMem(chHOST, w, box, 2)) != 0) {
      AddMsg(PaneLine(TSeverity::Normal, "ForceWork-TimeOut."));
      // Single failed reads are tolerated while the recorder is working; the fifth in a row ends
      // the wait with the link's error.
      if (++failed >= 5) return r;
      busy = 1;
    } else {
      // A good read starts the count again, so only failures in direct succession add up.
      failed = 0;
      busy = uint16_t(w[0] | (w[1] << 8));
    }
    // The recorder takes a command within a few of its cycles.
    if (busy != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The loop also ends when the time is up. Only a cleared word means that the command was taken.
  if (busy == 0) return 0;
  AddMsg(PaneLine(TSeverity::Normal, v3::V3Text("TXT_T127")));
  return trc::TimeOut;
}

int32_t TDeviceV3Func::ForceWorkResult(uint8_t Command, uint32_t TimeLimit) {
  int32_t r = ForceWork(Command, TimeLimit);
  if (r != 0) return r;
  uint8_t w[4] = {};
  if ((r = Read(aeResult, w, 4)) != 0) return r;
  const uint32_t result = Be32(w);
  // The recorder's result 21 becomes 521, the range in which GetErrStr looks up its texts.
  return result == 0 ? 0 : int32_t(500 + result);
}

int32_t TDeviceV3Func::GetTime(TDateTime& T) {
  uint8_t b[DevTimeRec::Size] = {};
  if (const int32_t r = Read(aeClockRead, b, DevTimeRec::Size); r != 0) return r;
  DevTimeRec rec = DevTimeRec::FromBytes(b);
  SwapDevTime(rec);
  return DevTimeToDateTime(rec, T) ? 0 : 202;
}

int32_t TDeviceV3Func::SetTime(TDateTime T) {
  DevTimeRec rec;  // reserved bytes 0
  DateTimeToDevTime(rec, T);
  SwapDevTime(rec);
  uint8_t b[DevTimeRec::Size] = {};
  rec.ToBytes(b);
  if (const int32_t r = Write(aeClockWrite, b, DevTimeRec::Size); r != 0) return r;
  // Command 1 makes the recorder take the time just written. Only the taking is awaited, no result
  // is read.
  return ForceWork(1, 1000);
}

int32_t TDeviceV3Func::Login(const std::string& Password, uint8_t& Level) {
  char p[6] = {};
  Password.copy(p, 6);
  // Six bytes are sent whatever the length, with zeros after a shorter password. Whether it was
  // accepted shows in Level, not in the return code.
  if (const int32_t r = Write(aePassword, p, 6); r != 0) return r;
  if (const int32_t r = ForceWork(5, 2000); r != 0) return r;
  return GetAccessLevel(Level);
}

int32_t TDeviceV3Func::GetAccessLevel(uint8_t& Level) {
  Level = 0;
  uint8_t w[2] = {};
  const int32_t r = Read(aeLevel, w, 2);
  const int v = Be16(w);
  if (r == 0 && v >= 1 && v <= 3) Level = uint8_t(v);
  return r;
}

// Compares a big-endian word at byte 58 of the version block that OpenDevice loaded: 305 has the
// blocked byte, 304 does not.
bool TDeviceV3Func::HasBlockedByte() const { return Be16(VerBlock.data() + 36 + 22) > 304; }

int32_t TDeviceV3Func::DisableRecorder(bool Value) {
  if (!FOpened) return NotOpen;
  if (!HasBlockedByte()) return trc::NotImplemented;
  const uint8_t b = Value ? 1 : 0;
  // The byte is written straight into memory and takes no mailbox command.
  return Write(aeBlocked, &b, 1);
}

int32_t TDeviceV3Func::ReadCfgRecord(v3::TCfgRecordV3& Rec) {
  // The transfer's progress reaches the host through the connection's own handler.
  const int32_t r = Read(aeCfg, Rec.B.data(), v3::CfgSize);
  if (r != 0) return r;
  // Both tests need the bytes as received, so they precede the swap. The swap is done even for a
  // damaged record, because ReadCfg in service mode and WriteCfg go on with it and expect host
  // order.
  const bool intact = Rec.CrcOk() && Rec.TypeOk();
  Rec.SwapNumbers();
  return intact ? 0 : trc::BadCfgData;
}

int32_t TDeviceV3Func::WriteCfgRecord(const v3::TCfgRecordV3& Rec, size_t Off, size_t Len) {
  // Works on a copy, so the caller's record stays in host order. The CRC is formed after the swap
  // because it covers the bytes as the recorder sees them.
  v3::TCfgRecordV3 dev = Rec;
  dev.SwapNumbers();
  dev.SetCrc();
  int32_t r = 0;
  if (Len == 0) {
    r = Write(aeCfgWrite, dev.B.data(), v3::CfgSize);
  } else {
    // The CRC goes with the bytes, so the write area never holds a stale one.
    r = Write(aeCfgWrite, dev.B.data() + Off, Len, uint32_t(Off));
    if (r == 0) r = Write(aeCfgWrite, dev.B.data() + v3::cf::Crc, 2, uint32_t(v3::cf::Crc));
  }
  // Until command 2 the data only lies in the write area; the result tells whether the recorder
  // accepted it.
  return r != 0 ? r : ForceWorkResult(2, 20000);
}

int32_t TDeviceV3Func::OffsetCalibration() {
  uint8_t level = 0;
  const int32_t lr = GetAccessLevel(level);
  if (lr == 0 && level < prmADMIN) {
    Info("TXT_T003");
    return trc::NoPermission;
  }
  Info("TXT_T001");
  if (lr != 0) return lr;
  v3::TCfgRecordV3 a;
  if (const int32_t r = ReadCfgRecord(a); r != 0) return r;
  // Keeps the user's settings, as the other copy is changed for the measurement.
  v3::TCfgRecordV3 b = a;
  for (size_t i = 0; i < v3::AnalogCount; ++i) {
    const size_t f = v3::TCfgRecordV3::AnalogOff(i) + v3::cf::AnFlags;
    // Switches every analog channel on, so that channels the user has disabled are calibrated as
    // well.
    a.SetU32(f, a.U32(f) | v3::AnOn);
  }
  int32_t r = 0;
  for (uint16_t index : {9, 11, 10, 12}) {
    a.SetU16(v3::cf::RateIdx, index);
    AddMsg(PaneLine(TSeverity::Info, v3::V3Text("TXT_T093") + " " + std::to_string(a.Rate()) + " Hz"));
    a.SetU16(v3::cf::PreTrig, 100);
    a.SetU16(v3::cf::PostTrig, 100);
    // The first pass sends the whole record, because the channel flags have changed too. Later
    // passes need only the 6 bytes from RateIdx, besides the CRC.
    r = index == 9 ? WriteCfgRecord(a) : WriteCfgRecord(a, v3::cf::RateIdx, 6);
    if (r != 0) break;
    Info("TXT_T095");
    if ((r = ForceWorkResult(8, 5000)) != 0) break;
    v3::TCfgRecordV3 dev;
    const size_t calib = v3::cf::Calib0, size = v3::cf::CalibSize * v3::AnalogCount;
    // The values are fetched from the write area, where command 8 has left them, not from the
    // active configuration.
    if ((r = Read(aeCfgWrite, dev.B.data() + calib, size, uint32_t(calib))) != 0) break;
    dev.SwapNumbers();
    // The copy has to follow the recorder's new values: the next partial write sends a CRC over
    // the whole record, which would not match with the old calibration.
    std::memcpy(a.B.data() + calib, dev.B.data() + calib, size);
    AddMsg(PaneLine(TSeverity::Info, v3::V3Text("TXT_T094")));
  }
  std::memcpy(b.B.data() + v3::cf::Calib0, a.B.data() + v3::cf::Calib0, v3::cf::CalibSize * v3::AnalogCount);
  Info("TXT_T096");
  // Done even after a failed pass, since the recorder would otherwise keep the temporary rate,
  // trigger lengths and channel flags. The first error takes precedence over the result of this
  // write.
  const int32_t w = WriteCfgRecord(b);
  return r != 0 ? r : w;
}

int32_t TDeviceV3Func::ReadCfg(const std::string& Name, std::string& Strm) {
  const bool service = Name == "SVCFG";
  Info("TXT_T001");
  v3::TCfgRecordV3 rec;
  const int32_t r = ReadCfgRecord(rec);
  // Only the service view continues with a damaged record, after saying so in the pane; for the
  // ordinary view it is an error.
  if (r == trc::BadCfgData && service) {
    // The calibration and card types are what the producer comes to mend.
    std::string text;
    GetErrStr(r, text);
    AddMsg(PaneLine(TSeverity::Error, text));
  } else if (r != 0) {
    return r;
  }
  Info("TXT_T002");
  auto tree = NewNode<TTrvkCfgV3Setting>(nullptr, "GROUP", LineMsgOut());
  tree->RecordToTree(rec, service);
  FillStdInfo(*tree);
  tree->SaveToStr(Strm, true, 0, true);
  return 0;
}

int32_t TDeviceV3Func::WriteCfg(const std::string& Name, const std::string& Txt) {
  CfgRefusal.clear();
  const bool service = Name == "SVCFG";
  uint8_t level = 0;
  if (const int32_t r = GetAccessLevel(level); r != 0) return r;
  // Tested before anything is read or parsed, so a user without the level gets the refusal at
  // once.
  if (level < CfgWriteLevel(Name)) {
    Info(service ? "TXT_T004" : "TXT_T003");
    return trc::NoPermission;
  }
  const TMsgOutEvent out = LineMsgOut();
  std::string normal;
  {
    auto host = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
    // Loaded and saved once without message output, to bring the host's text into this program's
    // own form before it is applied.
    if (!host->LoadFromStr(Txt)) return trc::BadXml;
    host->SaveToStr(normal, true, 0, true);
  }
  Info("TXT_T006");
  v3::TCfgRecordV3 rec;
  int32_t r = ReadCfgRecord(rec);
  if (r == trc::BadCfgData)
    Info("TXT_T007");  // written over with the edited tree
  else if (r != 0)
    return r;
  Info("TXT_T008");
  auto tree = NewNode<TTrvkCfgV3Setting>(nullptr, "GROUP", out);
  tree->RecordToTree(rec, service);
  // Set after the recorder's values are in the tree, so that only the user's changes are reported
  // and not the loading itself.
  tree->ReportChanges = true;
  if (!tree->LoadValuesFromStr(normal) || !tree->TreeToRecord(rec, service)) {
    CfgRefusal = tree->FWrongReason;
    return trc::BadXml;
  }
  // The finished record is tested before the transfer; a configuration with faults does not reach
  // the recorder.
  if (!v3::TestCfgRecordIf(rec, service, false, out)) return trc::BadCfg;
  Info("TXT_T009");
  if ((r = WriteCfgRecord(rec)) != 0) return r;
  Info("TXT_T009A");
  return 0;
}

int32_t TDeviceV3Func::TestCfg(const std::string& Name, const std::string& Strm) {
  const bool service = Name == "SVCFG";
  const TMsgOutEvent out = LineMsgOut();
  auto tree = NewNode<TTrvkCfgV3Setting>(nullptr, "GROUP", out);
  if (!tree->LoadFromStr(Strm)) return trc::BadXml;
  v3::TCfgRecordV3 rec;
  // Starts from a fresh record and not from the recorder's, so the text can be tested without a
  // connection.
  if (!tree->TreeToRecord(rec, service)) return trc::BadXml;
  return v3::TestCfgRecordIf(rec, service, true, out) ? 0 : trc::BadCfg;
}

void TDeviceV3Func::FillServiceDef(TCRV3ServiceDef& Node) {
  // The base definition comes first, so that the loop below can find the FAULT container among the
  // children.
  TDeviceDef::FillServiceDef(Node);
  Node.AddContener("EVENTS", contEVENTS)->Caption = v3::V3Text("TXT_T121");
  for (size_t i = 0; i < Node.ChildCount(); ++i)
    if (Node.IsContener(i) && Node.CItems(i)->ContenerName() == "FAULT") {
      TCRV3ContenerDef* fault = Node.CItems(i);
      fault->CanAckAll = fault->CanDisable = fault->ArchiwExists = true;
    }
  TCRV3StatusItemDef* filling = Node.AddStatusItem("FILLING", v3::V3Text("TXT_T122"), sitTEXT);
  filling->Width = 3;
  TCRV3ServiceDefNode* ev = AddNodeAfter(Node, "RZK_NODE", v3::V3Text("TXT_T123"));
  // Both fetch entries use the same command; the container name alone decides which list is read.
  AddCommand(*ev, cmEVENTS_GET, v3::V3Text("TXT_T124"))->ContenerName = "EVENTS";
  AddCommand(*ev, cmEVENTS_GET, v3::V3Text("TXT_T125"))->ContenerName = "SRV_EVENTS";
  AddCommand(*ev, cmEVENTS_GETDEF, v3::V3Text("TXT_T126"));
}

bool TDeviceV3Func::GetErrStr(int32_t Code, std::string& S) {
  // The common texts have priority; the table below is consulted only for codes that the base
  // class does not know.
  if (TDeviceDef::GetErrStr(Code, S)) return true;
  struct TRange {
    int32_t From, To;
    std::string_view Key;
    int32_t Base;  // the number after the text is Code - Base; 0: none
  };
  static constexpr TRange Ranges[] = {
      {521, 521, "TXT_T074", 0}, {522, 522, "TXT_T075", 0}, {523, 523, "TXT_T076", 0}, {550, 550, "TXT_T076", 0},
      {524, 527, "TXT_T077", 0}, {528, 528, "TXT_T078", 0}, {529, 529, "TXT_T079", 0}, {530, 530, "TXT_T080", 0},
      {540, 549, "TXT_T081", 539}, {561, 561, "TXT_T082", 0}, {562, 562, "TXT_T083", 0},
      {570, 570, "TXT_T084", 0}, {571, 571, "TXT_T085", 0}, {600, 629, "TXT_T086", 599},
      {630, 659, "TXT_T087", 629}, {660, 689, "TXT_T088", 659}, {690, 719, "TXT_T089", 689},
      {500, 755, "TXT_T090", 500}};  // the rest of the range
  // The first matching range wins, so the wide last entry must stay last or it would hide the
  // specific ones. Code 545 gives its text with 545 - 539 = 6, code 510 falls through to the last
  // entry with 10, and 756 is not known here.
  for (const TRange& r : Ranges)
    if (Code >= r.From && Code <= r.To) {
      S = v3::V3Text(r.Key);
      if (r.Base != 0) S += " " + std::to_string(Code - r.Base);
      return true;
    }
  return false;
}

}  // namespace corvanta
