#pragma once
// The version-3 recorder's configuration record: 16,384 bytes closed by a CRC-16. The
// device holds its numbers big-endian; the driver keeps the record in host order and
// converts it at the device's edge by the record's swap map.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "CfgImage.h"
#include "SettingsTools.h"

namespace corvanta::v3 {

constexpr size_t CfgSize = CfgImageSize;
constexpr size_t AnalogCount = 18;
constexpr size_t CardCount = 10;
constexpr size_t CardInputs = 14;  // input records in a card record
constexpr std::string_view TypeText = "TrvkEV";

// Offsets of the fields the driver interprets.
namespace cf {
constexpr size_t TypeWord = 14, TypeWordLen = 16, Id = 30, IdLen = 16, Station = 46, StationLen = 64, Ver = 110,
                 Serial = 112, AutClr = 116, RateIdx = 118, PreTrig = 120, PostTrig = 122, PassOper = 124,
                 PassAdm = 130, PassLen = 6, PassOn = 136, PozWzwLev = 138, SterOut = 140, TimeSynch = 142,
                 DistOn = 144, EvFlags = 146;
constexpr size_t Analog0 = 148, AnalogSize = 128, Calib0 = 2452, CalibSize = 24, Card0 = 2884, CardSize = 1264,
                 InputSize = 90;
// Within an analog record.
constexpr size_t AnFlags = 0, AnRange = 8, AnMultip = 12, AnSecLow = 16, AnSecHigh = 20, AnPriLow = 24,
                 AnPriHigh = 28, AnValUp = 32, AnValDn = 36, AnName = 44, AnNameLen = 6, AnDescr = 50,
                 AnDescrLen = 64, AnUnit = 114, AnUnitPri = 120, AnUnitLen = 6;
// Within a binary input record.
constexpr size_t InFlags = 0, InFiltr = 2, InDescr = 6, InDescrLen = 64, InStatUp = 70, InStatDn = 80,
                 InStatLen = 10;
constexpr size_t WatchTime = 15524, FiltrMaxCnt = 15526, FiltrTimeLen = 15528, FiltrTimeRelease = 15530,
                 DefStatus0 = 15532, DefStatusLen = 10;
constexpr size_t Dhcp = 15732, Ip = 15736, Mask = 15740, Gateway = 15744, SntpOn = 15748, SntpInterval = 15750,
                 SntpIp = 15752, SntpIpRes = 15756, SntpPort = 15760, SntpPortRes = 15762, GpsOn = 15764,
                 SntpSvr = 15766, ShiftToGmt = 15768, SummerTime = 15770, EgdFast = 15772, EgdIp0 = 15780,
                 FriendsSygn = 15796, FriendsIp0 = 15800;
constexpr size_t PrinterOn = 15840, PrinterCode = 15841, PrinterXon = 15842, PrinterXoff = 15843,
                 PrinterPort = 15844, InfoField = 15845, PrnMaxCol = 15846, PrinterCfg = 15848, PrinterCfgLen = 20;
constexpr size_t ModbusOn = 15868, ModbusStac = 15869, ModbusSpeed = 15870, ModbusPort = 15871, GpsPort = 15872,
                 GpsOut485 = 15873, GpsPower232 = 15874, GpsPower485 = 15875, ModbusTcpStac = 15876;
constexpr size_t SetInDevTime = 15908, BildTime = 15920, Descr = 15932, DescrLen = 64;
constexpr size_t PppOn = 15996, PppModemOn = 15997, PppAuth = 15998, PppBaud = 15999, PppAdvCfg = 16000,
                 PppIp = 16004, PppRemoteIp = 16008, PppMask = 16012, PppGateway = 16016, PppUser = 16020,
                 PppPassword = 16036, PppTextLen = 16, PppInit0 = 16084, PppInitSize = 52, PppConnect0 = 16190,
                 PppConnectSize = 52, PppCmdLen = 24;
constexpr size_t Crc = 16382;
}  // namespace cf

// Analog flag bits and binary input flag bits.
constexpr uint32_t AnOn = 1u << 0, AnLevUpOn = 1u << 1, AnValUpOn = 1u << 3, AnValDnOn = 1u << 4, AnDcOn = 1u << 7;
constexpr uint16_t InOn = 1u << 0, InTrigUp = 1u << 1, InTrigDn = 1u << 2, InEvUp = 1u << 8, InEvDn = 1u << 9,
                   InEvUpGr = 1u << 12, InEvDnGr = 1u << 13;
// Ports of the serial services.
constexpr uint8_t PortRs485 = 0, PortRs232 = 1;

class TCfgRecordV3 : public TCfgImage {
public:
  static size_t AnalogOff(size_t i) { return cf::Analog0 + cf::AnalogSize * i; }
  static size_t CalibOff(size_t i) { return cf::Calib0 + cf::CalibSize * i; }
  static size_t CardOff(size_t k) { return cf::Card0 + cf::CardSize * k; }
  static size_t InputOff(size_t k, size_t e) { return CardOff(k) + 4 + cf::InputSize * e; }

  // Inputs of card k by its type (1 IN8: 8, 2 IN12: 12, 3 IN14: 14, 4 IN15: 15), 0 for OFF
  // and unknown codes.
  size_t CardInputCount(size_t k) const;
  uint32_t Rate() const;  // Hz of the rate index, 0 when out of the table

  // Swaps every numeric field between device order and host order (the CRC stays).
  void SwapNumbers();
  // The record in device order is intact: the CRC over all its bytes is 0.
  bool CrcOk() const;
  // The CRC over the first 16,382 bytes of the record in device order, stored at 16,382
  // low byte first.
  void SetCrc();
  // The type text at 14 reads "TrvkEV".
  bool TypeOk() const;
};

// The configuration test of a record in host order; lines go to Out. Verbose adds the
// counts and sizes.
bool TestCfgRecord(const TCfgRecordV3& Rec, bool Verbose, const TMsgOutEvent& Out);
// The service configuration is not tested.
inline bool TestCfgRecordIf(const TCfgRecordV3& Rec, bool Service, bool Verbose, const TMsgOutEvent& Out) {
  return Service || TestCfgRecord(Rec, Verbose, Out);
}

// The text of a key of the language group "DeviceV3DefUnit" (registered at start-up).
std::string V3Text(std::string_view Key);
void InitV3Texts();

}  // namespace corvanta::v3
