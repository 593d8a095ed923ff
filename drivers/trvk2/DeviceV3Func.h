#pragma once
// The device functions of the recorders with configuration version 3 (device type
// "TrvkEV", disturbance and event recorder): a memory image reached through the
// communication module, an address table that publishes every block, a mailbox of
// numbered commands polled by its busy word, and a configuration record closed by a
// CRC-16.

#include <array>

#include "CfgRecordV3.h"
#include "DeviceDef.h"
#include "TrvkFtp.h"

namespace corvanta {

class TDeviceV3Func : public TDeviceDef {
public:
  explicit TDeviceV3Func(TCmmDevice* ADevice) : TDeviceDef(ADevice) {
    // The version-3 recorder's own FTP account.
    Ftp().UserName = "OuinXW";
    Ftp().Password = "K482";
  }
  void GetTypeName(std::string& S) override { S = "TrvkEV"; }
  std::unique_ptr<TDeviceDef> CreateFunc(TCmmDevice* ADevice) override {
    return std::make_unique<TDeviceV3Func>(ADevice);
  }
  void GetDevId(std::string& S) override;
  void FillServiceDef(TCRV3ServiceDef& Node) override;
  int32_t CheckDevice() override;
  int32_t OpenDevice() override;
  void CloseDevice() override;
  int32_t GetTime(TDateTime& T) override;
  int32_t SetTime(TDateTime T) override;
  int32_t ClearPickup() override { return ForceWorkResult(4, 2000); }
  int32_t StartRecord() override { return ForceWorkResult(6, 2000); }
  int32_t LoadDefaultCfg() override { return ForceWorkResult(9, 20000); }
  int32_t ZeroCfg() override { return ForceWorkResult(10, 20000); }
  int32_t DisableRecorder(bool Value) override;
  int32_t Login(const std::string& Password, uint8_t& Level) override;
  int32_t GetAccessLevel(uint8_t& Level) override;
  int32_t OffsetCalibration() override;
  int32_t ReadCfg(const std::string& Name, std::string& Strm) override;
  int32_t WriteCfg(const std::string& Name, const std::string& Txt) override;
  int32_t TestCfg(const std::string& Name, const std::string& Strm) override;
  bool GetErrStr(int32_t Code, std::string& S) override;

  // The recorder acts on Command: -605 when its busy word does not clear within
  // TimeLimit ms (up to four failed reads of it in a row are survived).
  int32_t ForceWork(uint8_t Command, uint32_t TimeLimit);
  // ForceWork, then the result dword: r gives 500 + r.
  int32_t ForceWorkResult(uint8_t Command, uint32_t TimeLimit);
  // The record in host order; -603 for a wrong CRC or type text (Rec then holds what was
  // read, swapped).
  int32_t ReadCfgRecord(v3::TCfgRecordV3& Rec);
  // The whole record (Len 0) or its bytes [Off, Off + Len) with the CRC, into the write
  // area, then command 2.
  int32_t WriteCfgRecord(const v3::TCfgRecordV3& Rec, size_t Off = 0, size_t Len = 0);
  // The blocked and write-fault bytes exist from minor version 305 of the second record.
  bool HasBlockedByte() const;

  // Entries of the address table.
  enum : uint8_t {
    aeSign = 0, aeMailbox = 1, aeCfg = 2, aeCfgWrite = 3, aeResult = 4, aeClockRead = 7, aeClockWrite = 8,
    aeInfo = 20, aeVersions = 21, aePassword = 25, aeLevel = 26, aeWriteFault = 35, aeBlocked = 36
  };
  static constexpr size_t AddrCount = 39, InfoSize = 600, VerSize = 216;
  static constexpr uint32_t TableSign = 0x12345678, InfoSign = 0x11678933;
  // Answer of operations that address memory before OPEN succeeded.
  static constexpr int32_t NotOpen = 5;

  std::array<uint32_t, AddrCount> AddrTable{};
  std::array<uint8_t, InfoSize> InfoBlock{};  // as read (device order)
  std::array<uint8_t, VerSize> VerBlock{};    // as read (device order)
  v3::TCfgRecordV3 CfgImage;
  bool FileSessionMode = false;
  bool ExtendedInfo = false;

private:
  int32_t Read(uint8_t Entry, void* Buf, size_t Size, uint32_t Offset = 0);
  int32_t Write(uint8_t Entry, const void* Buf, size_t Size, uint32_t Offset = 0);
  int32_t ReadTypeText(std::string& S);
  void Info(std::string_view Key) { AddMsg(v3::V3Text(Key) + "\\i\\n"); }
  bool FOpened = false;
};

// Start-up of the unit: its texts and its prototype into DeviceDevList.
void InitDeviceV3Func();

}  // namespace corvanta
