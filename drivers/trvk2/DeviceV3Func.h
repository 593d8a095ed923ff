#pragma once
// The device functions of the recorders with configuration version 3 (device type
// "TrvkEV", disturbance and event recorder): a memory image reached through the
// communication module, an address table that publishes every block, a mailbox of
// numbered commands polled by its busy word, and a configuration record closed by a
// CRC-16.

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "CfgRecordV3.h"
#include "DeviceDef.h"
#include "PaneMarkup.h"
#include "TrvkFtp.h"

namespace corvanta {

class TRecorderInfoList;
class TXEvDefList;
class TXEventList;

// Every character of S is a decimal (or hexadecimal) digit; any byte may be given.
inline bool AllDigits(std::string_view S, bool Hex = false) {
  return std::all_of(S.begin(), S.end(), [Hex](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return Hex ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
  });
}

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
  // The administrator's for the configuration, the producer's for the service one.
  TPermission CfgWriteLevel(const std::string& Name) const override { return Name == "SVCFG" ? prmPRODUC : prmADMIN; }
  int32_t TestCfg(const std::string& Name, const std::string& Strm) override;
  bool GetErrStr(int32_t Code, std::string& S) override;
  int32_t ReadRecorderList(std::string& Strm) override;
  // AWARIA, PICKUP, NEW_DATA and FILLING; BLOCKED and FAULT_WR past the firmware gate.
  int32_t ReadDeviceStatus(std::string& Strm) override;
  // The event log ("SRV_EVENTS": the service log) from the event after From (-1: the
  // whole ring); no list when nothing was read. 124 for a wrong header, -610 when the
  // recorder wrote during three reads. An event whose code the recorder's definitions
  // lack says so in its text.
  int32_t GetEvents(std::string& Strm, const std::string& Kind, int32_t From) override;
  // The definitions in pieces through command 7; -608 for a piece that is not the last
  // and adds nothing (the definitions read so far are still answered).
  int32_t GetEvDef(std::string& Strm) override;
  static constexpr size_t EvDefPiece = 16384;
  // The lines "code|priority|text[|status]" of a piece into List; Last: the last code.
  static bool AddEvDefLines(const std::string& Text, TXEvDefList& List, uint16_t& Last);
  // The definitions read into List; the code of the first failed step.
  int32_t ReadEvDefs(TXEvDefList& List);
  void NameUnknownCodes(TXEventList& Events);
  struct TEvLogHead {
    uint32_t Buffer = 0;
    uint16_t PartLimit = 0, WriteIndex = 0;
    uint32_t Written = 0, Size = 0, Guard = 0;
  };
  // The records From lacks (or the whole ring, oldest first) as read.
  int32_t ReadEventRecords(const TEvLogHead& H, int64_t From, std::string& Data);
  // The records of the version block marked present, by their names.
  int32_t ReadVer(std::string& Strm) override;
  // One present record of the version block, in host order.
  struct TVersionRecord {
    std::string Name;
    uint16_t Major = 0, Minor = 0;
    TDateTime Built = 0;  // 0 when the block's date is not valid
  };
  // Reads the version block again into VerBlock; Each for every present record.
  int32_t ForVersions(const std::function<void(const TVersionRecord&)>& Each);
  // Reads the information block again into InfoBlock: 124 for a wrong signature.
  int32_t ReadInfoBlock();
  // The groups MAIN, STATUS, SOFT, NETINFO (file session only), SNTP, GPS and
  // "Flash card"; a group whose block cannot be read is left out. The answer is that
  // of the last group.
  int32_t ReadDevInfo(std::string& Strm) override;
  // The enabled analog channels and binary inputs as typed items (byte order
  // "Motorola"); sets AnalogMask and CardInputMask.
  int32_t GetMeasureDef(std::string& Strm) override;
  // The status block's values that the last definition announced, as the device holds
  // them (big-endian); nothing before a definition.
  int32_t GetMeasureData(std::string& Strm) override;
  uint32_t AnalogMask = 0;                                  // bit i: analog channel i + 1
  std::array<uint16_t, v3::CardCount> CardInputMask{};      // bit e - 1: input e of the card
  static constexpr size_t StatusSize = 196;
  // The status block as read (device order) once its CRC holds; 203 after five reads.
  int32_t ReadStatusBlock(std::array<uint8_t, StatusSize>& Block);
  static constexpr int32_t kBadStatus = 203;
  // Day folders of the card archive; -616 not TCP, -620 card not in order, -621 without
  // extended information.
  int32_t ReadArchiwFolders(std::string& S) override;
  // The recordings of one archive folder; -621 without the file session.
  int32_t ReadArchiwList(const std::string& Folder, std::string& S) override;
  // "H:n" written at entry 32, then command 3; -615 for another prefix or an acknowledged
  // recording, -607 for a non-number.
  int32_t AckRecord(const std::string& Name) override;
  // With the file session the shell's "DELFILE=", after the checks of the FTP deletion.
  int32_t DeleteFile(const std::string& Name) override;
  // With the file session the shell's "LOAD_FILE_TAB"; -613 without.
  int32_t RebuildSps() override;
  int32_t ArchiwReady();
  int32_t ConvertRecord(std::string& Strm, std::string& FileName, bool Binary) override;
  // "H:n" from memory, "B..." from the card, converted.
  int32_t ReadRecordFile(const std::string& RmtName, std::string& LocalPath, bool Binary,
                         std::string& ErrStr) override;

  // One used entry of the recording table, in host order.
  struct TRecEntry {
    bool Ack = false;
    uint32_t Number = 0, Address = 0, Size = 0, Param = 0;
    TDateTime Trig = 0, AckTime = 0;
    uint16_t Cause = 0, PreMs = 0;
  };
  // The used entries; -605 when the recorder still fills the table after five reads.
  int32_t ReadRecTable(std::vector<TRecEntry>& Table);
  // The image of "H:n" read while the recorder leaves its guard byte alone: -607 unknown
  // or another number in the image, -608 above 1 MiB, -610 guard set five rounds.
  int32_t ReadMemoryRecording(const std::string& RmtName, std::string& Strm);
  // The channel names of a recording being converted, by channel number.
  struct TChannelNames {
    std::map<uint32_t, std::string> Analog, Binary;
  };
  // The text of a trigger cause; channel names from the configuration record, or from
  // the recording's channels when Rec is given.
  std::string TriggerCauseText(uint16_t Code, uint32_t Param, const TChannelNames* Rec = nullptr) const;
  // The image (with the card files' text header when HasTextHeader) as the COMTRADE set
  // FileName ("*" as file name: the trigger time's name, returned). -609 for a damaged
  // image; the channels read before a damaged block are still saved.
  int32_t ConvertV3Recording(std::string_view Strm, std::string& FileName, bool HasTextHeader, bool Binary,
                             const std::function<bool()>& Confirm = nullptr);
  // A card file whole: file session, or FTP without one. The module's words on a
  // failure that left the link up go to ErrStr when given, else to the pipe.
  int32_t ReadCardFile(const std::string& Name, std::string& Strm, std::string* ErrStr = nullptr);
  // The recordings of a card folder: its list file with extended information, else the
  // folder's listing.
  int32_t ReadCardList(const std::string& Folder, bool Archive, TRecorderInfoList& List);
  void AddSpsLine(const std::string& Folder, const std::string& Line, TRecorderInfoList& List);
  static void AddDirLine(const std::string& Folder, const std::string& Line, bool Archive, TRecorderInfoList& List);
  bool CardInOrder();
  std::string CardFolder() const;  // "B:\RZ_nnnn" of the serial number
  static constexpr size_t RecEntries = 64, RecEntrySize = 48;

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
    aeRecTable = 6, aeCardState = 12, aeStatus = 14, aeGuard = 17, aeGps = 22, aeSntp = 23, aeEvDefText = 28, aeEvDefCode = 29, aeNetInfo = 30, aeAck = 32, aeEventLog = 33, aeServiceLog = 34, aeInfo = 20, aeVersions = 21, aePassword = 25, aeLevel = 26, aeWriteFault = 35, aeBlocked = 36
  };
  static constexpr size_t AddrCount = 39, InfoSize = 600, VerSize = 216;
  static constexpr uint32_t TableSign = 0x12345678, InfoSign = 0x11678933;
  // Answer of operations that address memory before OPEN succeeded.
  static constexpr int32_t NotOpen = 5;

  std::array<uint32_t, AddrCount> AddrTable{};
  std::array<uint8_t, InfoSize> InfoBlock{};  // as read (device order)
  std::array<uint8_t, VerSize> VerBlock{};    // as read (device order)
  TLazyCfgRecord<v3::TCfgRecordV3> CfgImage;
  bool FileSessionMode = false;
  bool ExtendedInfo = false;

private:
  int32_t Read(uint8_t Entry, void* Buf, size_t Size, uint32_t Offset = 0);
  int32_t Write(uint8_t Entry, const void* Buf, size_t Size, uint32_t Offset = 0);
  int32_t ReadTypeText(std::string& S);
  void Info(std::string_view Key) { AddMsg(PaneLine(TSeverity::Info, v3::V3Text(Key))); }
  bool FOpened = false;
};

// Start-up of the unit: its texts and its prototype into DeviceDevList.
void InitDeviceV3Func();

}  // namespace corvanta
