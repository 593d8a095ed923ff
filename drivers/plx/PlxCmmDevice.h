#pragma once
// The connection object of a relay or detector: a module connection that knows where
// the device keeps things in its memory and how to ask it to act (a command mailbox
// and ready flags in that memory). Every operation is a byte-exact read or write at an
// absolute address on channel 0; results are the module's codes or the driver's own.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "CommDll.h"
#include "PlxMemoryMap.h"

namespace corvanta {

class TComtrade;
class TSettGroup;
class TYObject;

namespace plx {

// The device images the connection caches.
struct TOwnData {
  std::array<uint8_t, DescrSize> Descr{};
  TSettingsImage Settings{};  // read at every OPEN
  std::vector<uint8_t> RecArea = std::vector<uint8_t>(RecAreaSize, 0);
  bool RecLoaded = false;

  TDescr D() const { return TDescr::FromBytes(Descr); }
};

// The clock and the sleep of the waiting loops, so tests of the time-outs need not
// wait them out.
struct TPlxClock {
  std::function<uint32_t()> Tick;          // milliseconds, any start
  std::function<void(uint32_t Ms)> Sleep;
  static TPlxClock Real();
};

// The event log as read: its bytes and the number of entries they hold.
struct TEventLog {
  std::vector<uint8_t> Bytes;
  size_t Count = 0;
  std::span<const uint8_t, EventEntrySize> Entry(size_t i) const {
    return std::span<const uint8_t, EventEntrySize>(Bytes.data() + EventLogHead + EventEntrySize * i,
                                                    EventEntrySize);
  }
};

class TPlxCmmDevice : public TCmmDevice {
public:
  TPlxCmmDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr,
                TCommDllList& Modules = CommDllList());
  ~TPlxCmmDevice() override;

  void SetClock(TPlxClock Clock) { FClock = std::move(Clock); }

  // ---- connection, mailbox, clock, name, status, versions
  int32_t Open();
  int32_t Close();
  int32_t ExecCmd(uint8_t Cmd, uint32_t TimeOut);
  int32_t WaitFlag(uint8_t Index, uint32_t TimeOut);
  int32_t ReadDevKind(TDevKind& Kind);
  int32_t GetTime(TDateTime& T);
  int32_t SetTime(TDateTime T);
  int32_t ReadName(std::string& Name);
  int32_t WriteName(const std::string& Name);
  int32_t GetStatus(std::string& Xml);
  int32_t ReadVersions(std::array<TDevVersion, 2>& V);
  int32_t GetVersions(std::string& Xml);
  int32_t GetDevInfo(std::string& Xml);
  int32_t StartRecorder();
  int32_t ClearPickup();
  void SetDevAttribs(TYObject& Obj) const;

  // ---- settings image, trigger record and the settings trees
  int32_t ReadSettings(TSettingsImage& Image);
  int32_t WriteSettings(TSettingsImage& Image);
  void PrepareSettings(TSettingsImage& Image) const { PrepareSettingsImage(DevKind, Image); }
  static int32_t CheckSettings(const TSettingsImage& Image);
  int32_t ReadTrigSettings(uint8_t& Mask, uint16_t& PreTime);
  int32_t WriteTrigSettings(uint8_t Mask, uint16_t PreTime);
  int32_t ReadCfg(bool Service, std::string& Xml);
  int32_t WriteCfg(bool Service, const std::string& Xml);
  // Why the last write-back refused its tree: the setting's path and the reason.
  std::string CfgRefusal;
  int32_t BuildPlx1Cfg(TSettGroup& Root);
  int32_t BuildQndrCfg(TSettGroup& Root);
  int32_t BuildPlx1Calib(TSettGroup& Root);
  int32_t BuildQndrCalib(TSettGroup& Root);
  int32_t StorePlx1Cfg(TSettGroup& Root);
  int32_t StoreQndrCfg(TSettGroup& Root);
  int32_t StorePlx1Calib(TSettGroup& Root);
  int32_t StoreQndrCalib(TSettGroup& Root);

  // ---- measurements and events
  int32_t GetMeasDef(std::string& Xml);
  int32_t GetMeasData(std::string& Stream);
  int32_t ReadEventLog(uint32_t Adr, TEventLog& Log);
  int32_t GetEvents(std::string& Xml, bool Service);
  int32_t GetEventDefs(std::string& Xml);

  // ---- fault records
  int32_t LoadRecords();
  // rc::BadCrc when a block of a freshly read area fails its checksum and reads
  // otherwise a second time: the line spoilt it.
  int32_t CheckRecBlocks(uint32_t Adr, const std::vector<uint8_t>& Area);
  // A block at Adr that failed its checksum, read once more: rc::Ok when the device gives
  // the same bytes (its own broken block), rc::BadCrc when they differ, or the read's code.
  int32_t ReadAgainSame(uint32_t Adr, std::span<const uint8_t, RecBlockSize> First);
  int32_t GetRecordList(std::string& Xml);
  int32_t ReadRecord(const std::string& RemoteName, std::string& Dest, bool Binary);

  TOwnData& Own() { return *OwnData; }
  bool IsOpened() const { return Opened; }
  const std::string& DevIdText() const { return DevId; }

  std::unique_ptr<TOwnData> OwnData;
  bool Opened = false;
  std::string DevId;
  TDevKind DevKind = dkUnknown;
  std::string DevTypeName;

protected:
  // Device memory on channel 0; a test reaches a device model through these.
  virtual int32_t DevRead(uint32_t Adr, void* Buf, uint32_t Size);
  virtual int32_t DevWrite(uint32_t Adr, const void* Buf, uint32_t Size);

private:
  int32_t ReadByte(uint32_t Adr, uint8_t& B) { return DevRead(Adr, &B, 1); }
  int32_t WriteByte(uint32_t Adr, uint8_t B) { return DevWrite(Adr, &B, 1); }
  // The three message lines of a write-back: Text, the module's text of Code, "\n".
  void WriteBackLine(const std::string& Text, int32_t Code);
  // Collected values of a "CFG" tree into the image and the trigger record; the
  // writes in order with their lines.
  int32_t StoreCfg(TSettGroup& Root, bool Relay);
  int32_t StoreCalib(TSettGroup& Root, bool Relay);
  // What a "CFG" tree shows: the settings image, the name and the trigger record.
  struct TCfgImages {
    std::string Name;
    TSettingsImage W{};
    uint8_t Mask = 0;
    uint16_t PreTime = 0;
  };
  int32_t ReadCfgImages(TCfgImages& I);
  // The "CFG" trees of the images.
  static void FillPlx1Cfg(TSettGroup& Root, const TCfgImages& d);
  static void FillQndrCfg(TSettGroup& Root, const TCfgImages& d);
  bool TakeValues(TSettGroup& Own, TSettGroup& Given);

  TPlxClock FClock = TPlxClock::Real();
};

// Fills a recording from one record block.
void RecordToComtrade(std::span<const uint8_t, RecBlockSize> Rec, TDevKind Kind, TComtrade& C);
// Fills a recording from block Slot of the cached area.
void RecordToComtrade(const TOwnData& Own, TDevKind Kind, TComtrade& C, size_t Slot);

// Registers the settings trees' descriptions (Polish) as the language group "PlxSettings".
void InitPlxSettingsTexts();
// A text of that group in the active language.
std::string PlxText(std::string_view Key);

}  // namespace plx
}  // namespace corvanta
