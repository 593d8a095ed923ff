#pragma once
// The device functions of the recorders with configuration version 2 (device type
// "Trvk"): a memory image reached through the communication module, with a mailbox of
// numbered commands and a descriptor table that publishes every other address.

#include <array>
#include <functional>

#include "CfgRecordV2.h"
#include "DeviceDef.h"
#include "RecHeadV2.h"

namespace corvanta {

class TDeviceV2Func : public TDeviceDef {
public:
  using TDeviceDef::TDeviceDef;
  void GetTypeName(std::string& S) override { S = "Trvk"; }
  std::unique_ptr<TDeviceDef> CreateFunc(TCmmDevice* ADevice) override {
    return std::make_unique<TDeviceV2Func>(ADevice);
  }

  int32_t CheckDevice() override;
  int32_t OpenDevice() override;
  int32_t ReadCfg(const std::string& Name, std::string& Strm) override;
  int32_t WriteCfg(const std::string& Name, const std::string& Txt) override;
  int32_t TestCfg(const std::string& Name, const std::string& Strm) override;
  int32_t ReadDeviceStatus(std::string& Strm) override;
  int32_t GetMeasureDef(std::string& Strm) override;
  int32_t GetMeasureData(std::string& Strm) override;
  int32_t GetEvDef(std::string& Strm) override;
  int32_t ReadRecorderList(std::string& Strm) override;
  int32_t ReadVer(std::string& Strm) override;
  int32_t ReadDevInfo(std::string& Strm) override;
  int32_t AckRecord(const std::string& Name) override;
  // The recorder's command results 2 (the operation refused for the level) and 4 (a
  // change of its calibration refused) are refusals for the level; the version-3
  // recorder's results are its configuration's faults and stay as they are.
  int32_t PublicCode(int32_t Code) const override;

  // The memory chain, newest first; a chain that loops ends at the first repeated address.
  int32_t ReadHeaderList(TPcRejHeadList& List);

  struct TVersion {
    uint32_t Ver = 0, Build = 0;
    TDateTime Time = 0;
    bool Valid = false;  // a real date and time
  };
  enum { vBeckMain, vBeckXilinx, vHostStart, vHostXilinx, vHostMain, vReserved };
  // The six records from the communication processor; without its request (101) the
  // host's from their texts in memory.
  int32_t ReadVersions(std::array<TVersion, 6>& Vers);
  // The image of "H:n" from memory (header and blocks), read again while the recorder
  // marks its memory busy; -607 unknown, -608 too large or smaller than its header,
  // -610 still busy after five attempts.
  int32_t ReadHostRecord(const std::string& RmtName, std::string& Strm);
  // The image (with the disk files' format text in front when HasText) as the COMTRADE
  // set LocalPath ("*" as file name: the trigger time's name, returned). -609 for a
  // wrong format text, header or block; a damaged block after a good header still
  // leaves the set as far as it was read.
  int32_t ConvertImage(std::string_view Strm, std::string& LocalPath, bool HasText, bool Binary,
                       const std::function<bool()>& Confirm = nullptr);
  int32_t ConvertRecord(std::string& Strm, std::string& FileName, bool Binary) override;
  // "H:n" from memory, "B..." from the disk, converted.
  int32_t ReadRecordFile(const std::string& RmtName, std::string& LocalPath, bool Binary,
                         std::string& ErrStr) override;
  int32_t GetTime(TDateTime& T) override;
  int32_t SetTime(TDateTime T) override;
  int32_t ClearPickup() override;
  int32_t StartRecord() override;
  int32_t Login(const std::string& Password, uint8_t& Level) override;
  int32_t GetAccessLevel(uint8_t& Level) override;

  int32_t ExecMailbox(uint8_t Cmd, uint32_t TimeOut);
  int32_t ExecCommand(uint8_t Cmd, uint32_t TimeOut);
  // The record in host order; -603 on a checksum mismatch, -601 for another type word.
  int32_t ReadCfgRecord(v2::TCfgRecordV2& Rec);

  // Entries of the descriptor table.
  enum : uint8_t {
    deCheck = 0, deMailbox = 1, deCfgRead = 2, deCfgWrite = 3, deResult = 4, deNewest = 6, deClockRead = 7,
    deClockWrite = 8, deAck = 12, deStatus = 14, deMeas1 = 15, deMeas2 = 16, deBusy = 17, dePassword = 25,
    deLevel = 26
  };
  // Answer of operations that need the descriptor before OPEN succeeded.
  static constexpr int32_t NotOpen = 5;

  uint8_t Variant = 0;
  std::array<uint32_t, 32> Descriptor{};
  // What the last measurement definition held: analog channels, inputs per card.
  uint32_t AnalogMask = 0;
  std::array<uint16_t, v2::CardCount> CardMask{};

private:
  int32_t Identify(int32_t& Addr);
  // Request Code of the communication processor on channel 1, Len answer bytes.
  int32_t Request(uint8_t Code, uint8_t* Buf, int32_t Len);
  int32_t Read(uint8_t Entry, void* Buf, int32_t Size, uint32_t Offset = 0);
  int32_t Write(uint8_t Entry, const void* Buf, int32_t Size);
  bool FOpened = false;
};

// Start-up of the unit: its prototype into DeviceDevList.
void InitDeviceV2Func();

}  // namespace corvanta
