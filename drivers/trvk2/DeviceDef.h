#pragma once
// The device functions of the Trvk recorders behind one interface: TDeviceDef answers
// every operation with its default (mostly "not implemented", -613) and one subclass per
// configuration version overrides what its recorders do. One prototype of each
// subclass is registered at start-up in DeviceDevList; a device finds the prototype of
// its type there and asks it for a working object bound to its connection.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CommDll.h"
#include "DateTime.h"
#include "PaneMarkup.h"
#include "PublicCommands.h"
#include "TrvkCommands.h"

namespace corvanta {

class TComtrade;
class TLhXMLNode;
class TXLangGroup;
class TTrvkFtp;
class TYObject;

// Codes of the device functions (texts in the language group "DeviceDefUnit").
namespace trc {
constexpr int32_t NoUserProgram = -600;
constexpr int32_t UnknownDevice = -601;
constexpr int32_t DeviceSoftware = -602;
constexpr int32_t BadCfgData = -603;
constexpr int32_t BadXml = -604;
constexpr int32_t TimeOut = -605;
constexpr int32_t NoText606 = -606;
constexpr int32_t UnknownFile = -607;
constexpr int32_t RecorderData = -608;
constexpr int32_t DataFormat = -609;
constexpr int32_t Busy = -610;
constexpr int32_t NoFtp = -611;
constexpr int32_t NotImplemented = -613;
constexpr int32_t NoPermission = -614;
constexpr int32_t AlreadyAcked = -615;
constexpr int32_t NotTcp = -616;
constexpr int32_t BadCfg = -617;
constexpr int32_t DeleteProtected = -618;
constexpr int32_t CannotDelete = -619;
constexpr int32_t NoCard = -620;
constexpr int32_t NoArchiw = -621;
}  // namespace trc

// A unit's language texts: key and built-in (Polish) text.
struct TTextItem {
  std::string_view Key;
  std::string_view Text;
};
// The group of that name with the unit's texts, registered once per dictionary.
TXLangGroup& TextGroup(std::string_view Group, std::span<const TTextItem> Items);

// The text of a key of the language group "DeviceDefUnit".
std::string DeviceDefText(std::string_view Key);

// The recorder's date and time (12 bytes, big-endian on the device): year, month, day,
// hour, minute, second, a spare byte, millisecond and a further word that the
// conversions leave alone.
struct DevTimeRec {
  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Spare = 0;
  uint16_t MilliSecond = 0;
  uint16_t Extra = 0;

  static constexpr size_t Size = 12;
  // Field by field from / to the device's bytes, in the order the record holds them
  // (no swapping: the words stand as they were read).
  static DevTimeRec FromBytes(const uint8_t* P);
  void ToBytes(uint8_t* P) const;
};

// T := the record's date and time and true; T := 0 and false when a field is invalid.
bool DevTimeToDateTime(const DevTimeRec& Rec, TDateTime& T);
// Writes the seven fields; the spare byte and the last word stay.
void DateTimeToDevTime(DevTimeRec& Rec, TDateTime T);
// Swaps the byte order of the three 16-bit words (device order <-> host order).
void SwapDevTime(DevTimeRec& Rec);
std::string OkErrorText(bool B);  // "Ok" / "Error"

// Numbers of the recorders' memory, big-endian.
inline uint32_t Be32(const uint8_t* P) {
  return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | uint32_t(P[3]);
}
inline uint16_t Be16(const uint8_t* P) { return uint16_t((P[0] << 8) | P[1]); }

class TSettGroup;
// The measurement definition's subgroup "CARD<n>" of card Card (from 0) under Digits,
// described Descr: a bit item "K<n>W<e>" for each enabled input (number from 0, its
// description) with that input's bit, and the hidden word "K<n>" when there is one.
// The mask of those inputs.
uint16_t AddMeasureCard(TSettGroup& Digits, size_t Card, std::string_view Descr,
                        const std::vector<std::pair<size_t, std::string>>& Inputs);
// The measurement reply: the 4 bytes of each analog value in AnalogMask, then the 2
// bytes of each card word whose mask is not 0, in the device's (big-endian) order, as
// the definition's byte order "Motorola" declares.
std::string MeasureBytes(const uint8_t* Analogs, size_t AnalogCount, uint32_t AnalogMask, const uint8_t* Cards,
                         std::span<const uint16_t> CardMask);

// The operations' streams are byte strings: what a stream parameter fills becomes
// the reply's bytes.
class TDeviceDef {
public:
  // Device: the connection the working object uses; nullptr in the prototypes.
  explicit TDeviceDef(TCmmDevice* ADevice);
  virtual ~TDeviceDef();
  TDeviceDef(const TDeviceDef&) = delete;
  TDeviceDef& operator=(const TDeviceDef&) = delete;

  // ---- the interface, in slot order
  virtual void GetDevId(std::string& S);
  virtual void FillServiceDef(TCRV3ServiceDef& Node);
  virtual void GetTypeName(std::string& S);
  virtual int32_t CheckDevice();
  virtual int32_t OpenDevice();
  virtual void CloseDevice();
  virtual std::unique_ptr<TDeviceDef> CreateFunc(TCmmDevice* ADevice);
  virtual int32_t ReadCfg(const std::string& Name, std::string& Strm);
  virtual int32_t WriteCfg(const std::string& Name, const std::string& Txt);
  // The level a write of the configuration Name needs: WriteCfg refuses below it and the
  // service definition names it (NOPERM: the recorder checks none).
  virtual TPermission CfgWriteLevel(const std::string& Name) const;
  // A result of these functions or of the recorder as the host gets it: what means what
  // a code of the drivers' table means (not implemented, refused for the level, nothing
  // to acknowledge) is that code, so that the host knows it from every driver.
  virtual int32_t PublicCode(int32_t Code) const;
  // Why the last configuration write or test refused its tree: the setting's path and
  // the reason, for the answer's text.
  std::string CfgRefusal;
  virtual int32_t TestCfg(const std::string& Name, const std::string& Strm);
  virtual int32_t ReadRecorderList(std::string& Strm);
  virtual int32_t ReadArchiwFolders(std::string& S);
  virtual int32_t ReadArchiwList(const std::string& Folder, std::string& S);
  virtual int32_t ReadDeviceStatus(std::string& Strm);
  virtual int32_t ReadVer(std::string& Strm);
  virtual int32_t ReadDevInfo(std::string& Strm);
  virtual int32_t GetMeasureDef(std::string& Strm);
  virtual int32_t GetMeasureData(std::string& Strm);
  virtual int32_t GetEvents(std::string& Strm, const std::string& Kind, int32_t Count);
  virtual int32_t GetEvDef(std::string& Strm);
  virtual int32_t OffsetCalibration();
  virtual int32_t LoadDefaultCfg();
  virtual int32_t ZeroCfg();
  virtual int32_t RebuildSps();
  virtual int32_t ConvertRecord(std::string& Strm, std::string& FileName, bool Binary);
  // LocalPath: the destination file on entry ("*" as file name asks for a name made
  // from the trigger time), the stored file on return.
  virtual int32_t ReadRecordFile(const std::string& RmtName, std::string& LocalPath, bool Binary,
                                 std::string& ErrStr);
  // A conversion that threw, as the host hears it: a disk that did not take the set
  // (full, read-only) is the local write error naming the folder, so that the host says
  // it once and asks again when there is room; nothing of the set stays behind.
  static int32_t ConversionFailure(const std::exception& E, const std::string& LocalPath, std::string& ErrStr);
  // Stores a converted recording at LocalPath, where "*" as the name asks for the standard
  // name (recordings triggered in the same millisecond keep apart under its free
  // variants), and gives the file stored back in it. Result, the conversion's own code,
  // comes back, or trc::DataFormat for a recording too damaged for a set that reads back,
  // which leaves no files.
  static int32_t StoreConverted(TComtrade& Rec, std::string& LocalPath, bool Binary, int32_t Result);
  // A recording read with Read and converted with Convert, whose Confirm reads it once
  // more when it finds it damaged: the same bytes again are the device's own damage,
  // other bytes a read spoilt on the way. A second read that failed gives its code.
  using TReadImage = std::function<int32_t(std::string& Image)>;
  using TConvertImage = std::function<int32_t(std::string& Image, const std::function<bool()>& Confirm)>;
  int32_t ReadAndConvert(const TReadImage& Read, const TConvertImage& Convert, const std::string& LocalPath,
                         std::string& ErrStr);
  virtual int32_t SuspendHost();
  virtual int32_t ResetHost();
  virtual int32_t SemaforCmd2();
  virtual int32_t SemaforCmd3();
  virtual int32_t GetTime(TDateTime& T);
  virtual int32_t SetTime(TDateTime T);
  virtual int32_t AckRecord(const std::string& Name);
  virtual int32_t DeleteFile(const std::string& Name);
  virtual int32_t ClearPickup();
  virtual int32_t StartRecord();
  virtual int32_t DisableRecorder(bool Value);
  // Level: the permission index, 0 NOPERM to 3 PRODUC.
  virtual int32_t Login(const std::string& Password, uint8_t& Level);
  virtual int32_t GetAccessLevel(uint8_t& Level);
  // The text of 0 or -600..-621; false and S unchanged for other codes.
  virtual bool GetErrStr(int32_t Code, std::string& S);

  // ---- shared by the versions
  // State 1 "H8STR", 2 "H8BOT", 3 "H8USR", else 0 (0 also when ReadS fails); Addr: the
  // address of the user program's descriptor table.
  int32_t ReadBootState(uint8_t& State, int32_t& Addr);
  // 0 when the user program runs, after asking the controller once to start it.
  int32_t CheckUserProgram(uint8_t& State, int32_t& Addr);
  int32_t ResetBeck();
  int32_t FtpGet(const std::string& RmtName, std::string& Strm);
  int32_t FtpPut(const std::string& RmtName, const std::string& Strm);
  static bool IsRecCorruptedCode(int32_t Code);
  static void TimeToFileName(std::string& S, TDateTime T);
  void DoProgress(double Value);
  // The handler a subclass puts on the connection's progress around its own transfers.
  void CmmProgress(double Value) { DoProgress(Value); }
  static bool IsDigitChar(char C) { return C >= '0' && C <= '9'; }
  static TCRV3ServiceDefItem* AddCommand(TCRV3ServiceDefNode& Node, TCommand Cmd, std::string_view Caption);
  static TCRV3ServiceDefItem* AddUserCommand(TCRV3ServiceDefNode& Node, TTrvkUserCommand Cmd,
                                             std::string_view Caption);
  void FillStdInfo(TYObject& Obj);
  // Takes a prototype into DeviceDevList.
  static void RegisterPrototype(std::unique_ptr<TDeviceDef> Prototype);

  TCmmDevice* Device() const { return FDevice; }
  TTrvkFtp& Ftp() { return *FFtp; }

  std::function<void(double)> OnProgress;
  // Lines for the device's message pipe (with their markers "\i", "\e", "\n").
  std::function<void(const std::string&)> OnMessage;
  void AddMsg(const std::string& S) {
    if (OnMessage) OnMessage(S);
  }
  // The message output of a settings tree: each of its reports is a line of the pipe,
  // also one that comes without its line end.
  std::function<void(const std::string&)> LineMsgOut() {
    return [this](const std::string& S) { AddMsg(PaneMessage(S)); };
  }
  int32_t TransferSize = 0;

  // A card the recorder lists by itself is read at every automatic list read: its
  // failure (Failure, a whole pane line) is said once while the connection lasts, and
  // anew only after the card has answered again.
  void CardListed(bool Reached, const std::string& Failure) {
    if (Reached) {
      FCardFailureSaid = false;
    } else if (!FCardFailureSaid) {
      FCardFailureSaid = true;
      AddMsg(Failure);
    }
  }
  // A new connection says a card failure again.
  void ForgetCardFailure() { FCardFailureSaid = false; }

private:
  TCmmDevice* FDevice;
  std::unique_ptr<TTrvkFtp> FFtp;
  bool FCardFailureSaid = false;
};

// The prototypes, one per device type, in registration order.
class TDeviceDevList {
public:
  size_t Count() const { return FItems.size(); }
  TDeviceDef* GetItem(size_t i) const { return FItems.at(i).get(); }
  // The prototype whose type name equals Name exactly; the last one when several do.
  TDeviceDef* FindByType(std::string_view Name) const;
  // Raises when no prototype serves the type.
  void FillServiceDef(std::string_view Name, TCRV3ServiceDef& Node) const;
  void Add(std::unique_ptr<TDeviceDef> Prototype) { FItems.push_back(std::move(Prototype)); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TDeviceDef>> FItems;
};
TDeviceDevList& DeviceDevList();

// A node of the service tree placed right after the node named AfterName (last when
// there is none); device versions put their own menus after "RZK_NODE".
TCRV3ServiceDefNode* AddNodeAfter(TCRV3ServiceDef& ServDef, std::string_view AfterName, std::string_view Caption);

// Start-up: the language group "DeviceDefUnit" (once per dictionary).
void InitDeviceDefTexts();

}  // namespace corvanta
