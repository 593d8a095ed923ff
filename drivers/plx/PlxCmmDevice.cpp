// Device access of the relay and the detector: opening, the command mailbox and the
// ready flags, the clock, the name, the status byte, versions and device information.

#include "PlxCmmDevice.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "DateTime.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "PublicDef.h"
#include "XmlTools.h"

namespace corvanta::plx {

namespace {

constexpr uint8_t RequestByte = 119;
constexpr uint8_t CmdSetTime = 1;

std::string XmlOf(TXObject& X) {
  std::string s;
  X.SaveToStr(s, true, 0, true);
  return s;
}

// In the order of the addresses in ReadVersions, since both are indexed together.
const char* const ProgramNames[2] = {"HOST-START", "HOST-MAIN"};

}  // namespace

TPlxClock TPlxClock::Real() {
  // The tick is cut to 32 bits and wraps after about 49.7 days. The waits subtract ticks as
  // unsigned numbers, so the elapsed time stays right across the wrap: from 0xFFFFFFF0 to 0x10 is
  // 32 ms.
  return {[] {
            using namespace std::chrono;
            return static_cast<uint32_t>(
                duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
          },
          [](uint32_t Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }};
}

TPlxCmmDevice::TPlxCmmDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                             const std::string& AConnectStr, TCommDllList& Modules)
    : TCmmDevice(ADevType, AOwnerH, AMsgPipe, AConnectStr, Modules), OwnData(std::make_unique<TOwnData>()) {
  SetDrvParam("PLX_POWER", "1");  // the module's business; its answer is not looked at
  DevTypeName = ADevType;
  // The kind the caller expects; Open compares it with what the device reports.
  DevKind = DevKindOfType(ADevType);
}

TPlxCmmDevice::~TPlxCmmDevice() = default;

int32_t TPlxCmmDevice::DevRead(uint32_t Adr, void* Buf, uint32_t Size) {
  return ReadMem(chHOST, Buf, static_cast<int32_t>(Adr), static_cast<int32_t>(Size));
}

int32_t TPlxCmmDevice::DevWrite(uint32_t Adr, const void* Buf, uint32_t Size) {
  return WriteMem(chHOST, Buf, static_cast<int32_t>(Adr), static_cast<int32_t>(Size));
}

// ---- mailbox and flags -----------------------------------------------------------------------

int32_t TPlxCmmDevice::ExecCmd(uint8_t Cmd, uint32_t TimeOut) {
  const uint32_t cmdAdr = OwnData->D().CmdAdr;
  // The command's own slot is filled before the go byte at the mailbox start is set, so the
  // request is complete when the device sees the go byte. Command 1 writes 119 to CmdAdr + 1 and
  // then 1 to CmdAdr. Command 0 would fall on the go byte itself.
  int32_t r = WriteByte(cmdAdr + Cmd, RequestByte);
  if (r == rc::Ok) r = WriteByte(cmdAdr, 1);
  if (r != rc::Ok) return r;
  const uint32_t start = FClock.Tick();
  for (;;) {
    FClock.Sleep(10);
    uint8_t go = 0;
    r = ReadByte(cmdAdr, go);
    if (r != rc::Ok) return r;
    // The go byte back at 0 is the sign of completion. It is tested before the time-out, so a
    // command found finished on the last read still succeeds.
    if (go == 0) return rc::Ok;
    if (FClock.Tick() - start > TimeOut) return rc::CmmTimeError;
  }
}

// Waits until the flag byte is anything but 0. The flag is only read here, not reset.
int32_t TPlxCmmDevice::WaitFlag(uint8_t Index, uint32_t TimeOut) {
  const uint32_t flagAdr = OwnData->D().FlagAdr + Index;
  const uint32_t start = FClock.Tick();
  uint8_t flag = 0;
  int32_t r;
  bool late;
  for (;;) {
    r = ReadByte(flagAdr, flag);
    if (r == rc::Ok && flag == 0) FClock.Sleep(10);
    // Measured after the read, so the flag is read at least once even with a time-out of 0.
    late = FClock.Tick() - start > TimeOut;
    if (flag != 0 || r != rc::Ok || late) break;
  }
  if (r != rc::Ok) return r;
  // A flag that is set wins over an expired time: the data is ready, however late it was noticed.
  return late && flag == 0 ? rc::CmmTimeError : rc::Ok;
}

// ---- opening --------------------------------------------------------------------------------

int32_t TPlxCmmDevice::ReadDevKind(TDevKind& Kind) {
  const TDescr d = OwnData->D();
  // A device without the descriptor's magic number counts as a Plx1, and its KindAdr is not used.
  // With a valid descriptor only the letter U makes it a Qndr.
  Kind = dkPlx1;
  if (d.Magic != DescrMagic) return rc::Ok;
  uint8_t b = 0;
  const int32_t r = ReadByte(d.KindAdr, b);
  if (r == rc::Ok && b == 'U') Kind = dkQndr;
  return r;
}

// Each step runs only if those before it succeeded, and the first error is returned. The order
// matters: ReadDevKind takes its address from the descriptor, and the device name comes from the
// settings. A failure after OpenDev does not close the link here.
int32_t TPlxCmmDevice::Open() {
  int32_t r = OpenDev();
  if (r == rc::Ok) {
    uint8_t ptr[4] = {};
    r = DevRead(DescrPtrAdr, ptr, 4);
    // The fixed address holds only a little-endian pointer; the descriptor lies where it points,
    // and the mailbox, flag, clock and name addresses used below come from it.
    if (r == rc::Ok) r = DevRead(GetLe32(ptr), OwnData->Descr.data(), DescrSize);
  }
  TDevKind kind = dkUnknown;
  if (r == rc::Ok) r = ReadDevKind(kind);
  if (r == rc::Ok && kind != DevKind) r = rc::BadDeviceType;
  if (r == rc::Ok) r = ReadSettings(OwnData->Settings);
  // The identification is built from settings entry 21: a value of 123 gives NS123.
  if (r == rc::Ok) DevId = "NS" + std::to_string(OwnData->Settings[21]);
  Opened = r == rc::Ok;
  return r;
}

int32_t TPlxCmmDevice::Close() {
  CloseDev();
  return rc::Ok;
}

// ---- clock and name -----------------------------------------------------------------------

int32_t TPlxCmmDevice::GetTime(TDateTime& T) {
  if (!Opened) return rc::CmmNotOpen;
  std::array<uint8_t, DevTimeSize> b{};
  const int32_t r = DevRead(OwnData->D().TimeRdAdr, b.data(), DevTimeSize);
  if (r != rc::Ok) return r;
  // A device time that is no valid date is reported with the same code as an expired wait.
  return DevTimeToDateTime(TDevTime::FromBytes(b), T) ? rc::Ok : rc::CmmTimeError;
}

int32_t TPlxCmmDevice::SetTime(TDateTime T) {
  if (!Opened) return rc::CmmNotOpen;
  const auto b = DateTimeToDevTime(T).ToBytes();
  const int32_t r = DevWrite(OwnData->D().TimeWrAdr, b.data(), DevTimeSize);
  // The new time lies in a separate write area until command 1 tells the device to take it over,
  // so the block must be written in full first. The device has 800 ms to finish.
  return r == rc::Ok ? ExecCmd(CmdSetTime, 800) : r;
}

int32_t TPlxCmmDevice::ReadName(std::string& Name) {
  std::array<uint8_t, DevNameSize> b{};
  const int32_t r = DevRead(OwnData->D().NameAdr, b.data(), DevNameSize);
  // On a failed read Name keeps its former value.
  if (r == rc::Ok) Name = DevNameToStr(b);
  return r;
}

int32_t TPlxCmmDevice::WriteName(const std::string& Name) {
  const auto b = StrToDevName(Name);
  return DevWrite(OwnData->D().NameAdr, b.data(), DevNameSize);
}

// ---- status, versions, information -----------------------------------------------------------

int32_t TPlxCmmDevice::GetStatus(std::string& Xml) {
  if (!Opened) return rc::CmmNotOpen;
  uint8_t status = 0;
  const int32_t r = ReadByte(OwnData->D().StatusAdr, status);
  if (r != rc::Ok) return r;
  auto list = NewNode<TXNameValueList>();
  // A status of 0x12 sets both values, 0x10 only FERR; the other bits are ignored.
  list->Add("FERR", (status & 0x10) != 0);
  list->Add("U0", (status & 0x02) != 0);
  Xml = XmlOf(*list);
  return rc::Ok;
}

int32_t TPlxCmmDevice::ReadVersions(std::array<TDevVersion, 2>& V) {
  // Clearing first leaves version 0 for a program whose text could not be read, and the callers
  // skip such entries.
  V = {};
  const uint32_t adrs[2] = {VerStartAdr, VerMainAdr};
  int32_t r = rc::Ok;
  for (int i = 0; i < 2; ++i) {
    std::array<uint8_t, VersionTextSize> text{};
    r = DevRead(adrs[i], text.data(), VersionTextSize);
    if (r == rc::Ok) V[i] = ParseVersionText(text);
  }
  return r;
}

int32_t TPlxCmmDevice::GetVersions(std::string& Xml) {
  std::array<TDevVersion, 2> v;
  const int32_t r = ReadVersions(v);
  if (r != rc::Ok) return r;
  auto list = NewNode<TXVerInfoList>();
  for (int i = 0; i < 2; ++i) {
    TDateTime t = 0;
    // A program without a version or with an invalid build time is left out of the list and is no
    // error.
    if (v[i].Version == 0 || !DevTimeToDateTime(v[i].Time, t)) continue;
    auto* item = list->ChildAdd<TXVerInfo>();
    item->FSetXName(ProgramNames[i]);
    item->Ver = v[i].Version;
    item->Rev = v[i].Revision;
    item->ReleaseTm = t;
  }
  Xml = XmlOf(*list);
  return rc::Ok;
}

int32_t TPlxCmmDevice::GetDevInfo(std::string& Xml) {
  if (!Opened) return rc::CmmNotOpen;
  auto tree = NewNode<TXStatusItemList>();
  SetDevAttribs(*tree);
  TXStatusItemList* mainG = tree->AddGroup("MAIN", PlxText("INFO_MAIN"));
  std::string name;
  // A failed name read leaves the main group without entries, but the report goes on with the
  // versions.
  if (ReadName(name) == rc::Ok) {
    mainG->AddItem(PlxText("INFO_TYPE"), DevTypeName);
    mainG->AddItem(PlxText("INFO_NAME"), name);
  }
  std::array<TDevVersion, 2> v;
  const int32_t r = ReadVersions(v);
  if (r == rc::Ok) {
    TXStatusItemList* soft = tree->AddGroup("SOFT", PlxText("INFO_SOFT"));
    for (int i = 0; i < 2; ++i) {
      TDateTime t = 0;
      if (v[i].Version == 0 || !DevTimeToDateTime(v[i].Time, t)) continue;
      char rev[8];
      // The revision is padded to three digits: version 2, revision 7 reads 2.007.
      std::snprintf(rev, sizeof rev, "%03u", unsigned(v[i].Revision));
      soft->AddItem(ProgramNames[i], std::to_string(v[i].Version) + "." + rev + " (" + HxDateTimeToStr(t) + ")");
    }
  }
  // The document is filled in even when the version read failed; the result then carries that
  // error beside the partial report.
  Xml = XmlOf(*tree);
  return r;
}

int32_t TPlxCmmDevice::StartRecorder() { return WriteByte(OwnData->D().RecStartAdr, 1); }

int32_t TPlxCmmDevice::ClearPickup() {
  const TDescr d = OwnData->D();
  // Descriptors before version 2 give no usable ClrPickupAdr, so nothing is written for them.
  if (d.OwnDataVersion() < 2) return rc::NotInFirmware;
  return WriteByte(d.ClrPickupAdr, 1);
}

void TPlxCmmDevice::SetDevAttribs(TYObject& Obj) const {
  Obj.FSetDevType("Plx-1");
  // DevId is set by a successful Open. The read time below is the host's, not the device clock's.
  Obj.FSetDevId(DevId);
  Obj.FSetRdTime(LocalNow());
  Obj.FSetLanguage(GlobDictionary().CurrentLanguage());
}

}  // namespace corvanta::plx
