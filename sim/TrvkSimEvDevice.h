#pragma once
// A version-3 Trvk recorder ("TrvkEV", disturbance and event recorder) on the memory
// model and mailbox engine of the version-2 one: the 39-dword address table, the
// software version block, the information block with its signatures, the
// configuration record closed by its CRC, and the mailbox commands 1 to 10. Numbers in
// its memory are big-endian.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "DateTime.h"
#include "TrvkSimDevice.h"

namespace corvanta::sim {

class TrvkEvSimDevice : public TrvkSimDevice {
public:
  static constexpr uint32_t InfoAdr = WorkAdr + 0x200, InfoSize = 600, VerAdr = WorkAdr + 0x500, VerSize = 216,
                            WriteFaultAdr = WorkAdr + 0x600, BlockedAdr = WorkAdr + 0x601,
                            CalibOffset = 2452;  // the calibration records within a record
  static constexpr uint32_t InfoSign = 0x11678933;

  TrvkEvSimDevice();

  // The type text at 0x41B0 and in the information block.
  void SetTypeText(const std::string& text);
  void SetInfoTypeText(const std::string& text);
  // The information block's signatures at 0, 296 and 596 (the third: the extended
  // information).
  void SetInfoSignature(int which, uint32_t value);
  // The minor version of the software version block's second record.
  void SetMinorVersion(uint16_t minor);
  // The device identifier text in the information block and the record.
  void SetDeviceId(const std::string& id);
  // Command 8 answers 605 (offset out of range in channel 6) at this rate index.
  void SetCalibrationFailsAt(int rateIndex);
  // The record the recorder uses, in device order as given (its CRC as it stands).
  void SetRecord(const std::vector<uint8_t>& deviceOrder);
  // One byte of the record the recorder uses changed, its CRC left as it was.
  void DamageRecord();

  // A fresh recorder's record (device order, CRC set) of record version Ver.
  static std::vector<uint8_t> DefaultRecord(uint16_t Ver);
  // The zero record: type text, version and CRC only.
  static std::vector<uint8_t> ZeroRecord();
  // The CRC-16 over the first 16,382 bytes, stored low byte first at 16,382.
  static void SetRecordCrc(std::vector<uint8_t>& deviceOrder);

  // ---- recordings: the table at entry 6 (64 entries of 48 bytes), images from RecArea
  static constexpr uint32_t RecTableAdr = WorkAdr + 0xA000, CardStateAdr = WorkAdr + 0xAC00;
  // The image into memory and its entry into the first free place of the table; the
  // entry's pre-trigger milliseconds from the image's samples before the trigger.
  // False (nothing changed) when the image does not fit the recording memory.
  bool AddRecordingV3(const std::vector<uint8_t>& image, bool ack);
  // The next k reads of the table find its last entry not yet filled.
  void SetTableIncompleteReads(int k);
  // The compact-flash status block's state byte (3: in order; 0 at start).
  void SetCardState(uint8_t state);

  // The compact-flash status block's counts: files, newest and oldest file, disk size
  // and free bytes.
  void SetCardInfo(uint16_t files, uint32_t newest, uint32_t oldest, uint32_t size, uint32_t free);

  // The status block (196 bytes, CRC in its last two): state flags, filling percent,
  // copies of both event log headers, the input words of the binary cards and the
  // analog values (floats).
  static constexpr uint32_t StatusBlockAdr = RecTableAdr + 0xD00;
  void SetStatusBlock(uint8_t flags, uint8_t filling);
  void SetAnalogValue(size_t channel, float value);  // channel from 0
  void SetCardWord(size_t card, uint16_t word);     // card position from 0

  // ---- synchronisation and network: the SNTP block (entry 23), the GPS block (22),
  // the network information block (30).
  static constexpr uint32_t SntpAdr = RecTableAdr + 0xE80, GpsAdr = RecTableAdr + 0xEA0,
                            NetAdr = RecTableAdr + 0xED0;
  struct Stamp {  // all zero: not valid
    uint16_t Year = 0;
    uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    uint16_t Ms = 0;
  };
  struct SntpBlock {
    uint8_t State = 3;
    uint16_t Answers = 0;
    Stamp Last{};
    uint32_t Server = 0;  // first octet in the lowest byte
  };
  struct GpsBlock {
    bool On = false;
    uint8_t FrameOk = 0, PulseOk = 0;
    uint16_t Frames = 0, Pulses = 0;
    Stamp Last;
    uint8_t Quality = 0, Satellites = 0;
  };
  struct NetBlock {
    int16_t Ppp = 1;
    uint16_t Flags = 0;  // bit 0 DHCP on, bit 1 DHCP state good
    std::array<uint8_t, 6> Mac{};
    uint32_t Ip = 0, Mask = 0, Gateway = 0;
  };
  void SetSntp(const SntpBlock& b);
  void SetGps(const GpsBlock& b);
  void SetNet(const NetBlock& b);
  // The address table's entry points where no memory answers.
  void UnmapEntry(int entry);

  // Card position k of a record (device order) holds a card of type (1 IN8, 2 IN12,
  // 3 IN14, 4 IN15, 0 none) with the inputs of enabled switched on; the CRC is set.
  static void SetRecordCard(std::vector<uint8_t>& deviceOrder, size_t k, uint32_t type, uint16_t enabled);
  // The next k reads of the status block find its CRC wrong.
  void SetStatusBadReads(int k);

  // ---- event logs: 0 the event log (entry 33), 1 the service log (entry 34); rings of
  // 16-byte records with their CRC behind a 32-byte header.
  static constexpr uint32_t EvHeadAdr = RecTableAdr + 0xE00, EvGuardAdr = RecTableAdr + 0xE40,
                            EvRingAdr = WorkAdr + 0xB000, EvRingRoom = 0x800;
  // The ring of log holds Records records (at most 128); a partial read may ask for at
  // most PartLimit events. Empties the ring.
  void SetEventLog(int log, uint32_t Records, uint16_t PartLimit);
  // An event at the write index; the count and the write index move on.
  void AddEvent(int log, uint16_t code);
  // The same at a time of its own (years 2000 to 2255).
  void AddEvent(int log, uint16_t code, const TDateTimeParts& when);
  // The count of events written and the write index, as tests set them.
  void SetEventCounters(int log, uint32_t written, uint16_t writeIndex);
  // The record at place index of the ring gets a wrong CRC.
  void DamageEvent(int log, uint32_t index);
  // The guard byte reads 1 for the next k reads.
  void SetEventGuardReads(int k);

  // ---- event definitions: command 7 serves the next of these pieces (each ending in its
  // marker) at entry 28, the caller's last code at entry 29; an empty one past the end.
  static constexpr uint32_t EvDefTextAdr = WorkAdr + 0xC000, EvDefCodeAdr = EvDefTextAdr + 0x4000;
  void SetEvDefPieces(std::vector<std::string> pieces);
  // The last codes the caller sent, one per command 7.
  std::vector<uint16_t> EvDefCodes() const;

  DevError ReadMemory(int channel, uint32_t address, uint32_t count, std::vector<uint8_t>& out) override;

protected:
  uint32_t Execute(uint8_t cmd) override;
  // The operator password of the record in use grants OPER, the administrator's ADMIN;
  // both are texts of six bytes, zero-padded, as a login writes them.
  uint16_t PasswordLevel(const std::string& given) const override;

private:
  uint32_t TakeRecord();
  uint32_t Calibrate();
  // Command 3: the recording whose number stands at entry 32 is acknowledged.
  uint32_t Acknowledge();
  int FCalibFailRate = -1;
  int FIncompleteReads = 0;
  int FStatusBadReads = 0;
  int FEvGuardReads = 0;
  std::vector<std::string> FEvDefPieces;
  size_t FEvDefNext = 0;
  std::vector<uint16_t> FEvDefCodes;
  std::array<uint32_t, 2> FEvRecords{}, FEvWritten{};
  std::array<uint16_t, 2> FEvIndex{};
  void WriteEventHead(int log, uint16_t partLimit);
  void WriteStatusBlock();
  uint8_t FStatusFlags = 0, FFilling = 0;
  std::array<float, 18> FAnalog{};
  std::array<uint16_t, 10> FCardWords{};
  size_t FRecEntries = 0;
  uint32_t FRecEnd = RecArea;
};

}  // namespace corvanta::sim
