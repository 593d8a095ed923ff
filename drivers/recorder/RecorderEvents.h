#pragma once
// Events and measurements of a recorder: the 16-byte event records with their
// CRC in the three-file ring ("EVENTS") and in the maintenance log ("SRV_EVENTS"),
// read whole or as a window around an event number; the event definitions; the
// measurement definition tree and the block of current values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "RecorderLink.h"
#include "PublicCommands.h"
#include "XmlTools.h"

namespace corvanta {

// CRC of Modbus RTU: start FFFF, reflected polynomial A001.
uint16_t MakeCRC(const uint8_t* P, size_t Count);
// True when the CRC over the bytes (the stored CRC, low byte first, included) is 0.
bool CheckCRC(const uint8_t* P, size_t Count);

constexpr size_t EventRecordSize = 16;

// One event record in host order.
struct THDEVENT {
  uint32_t EvNr = 0;
  uint8_t rk = 0, ms = 0, dz = 0, gd = 0, mn = 0, sc = 0;
  uint16_t ml = 0;
  uint16_t Code = 0;
  uint16_t Suma = 0;
};
// The fields of 16 stored bytes (big-endian numbers; the CRC as stored, low byte first).
THDEVENT RzSwap(const uint8_t* P);
// A record as the device stores it, with its CRC.
std::string MakeEventRecord(uint32_t EvNr, const TDateTimeParts& T, uint16_t Code);

// Event numbers a reply may hold, both ends included.
struct TEvRange {
  int64_t First = 0;
  int64_t Last = INT64_MAX;
  bool Holds(int64_t Nr) const { return Nr >= First && Nr <= Last; }
};

// Adds the valid records of Strm to XEV, the last record first, at most MaxEvCnt of
// them (0: no limit) and only those numbered within Range. Returns how many records
// failed their CRC.
size_t BinEventToXml(TXEventList& XEV, std::string_view Strm, size_t MaxEvCnt, const TEvRange& Range = {});

// The counters of "EVENTSTATUS" / "REGSTATUS" ("NAME=VALUE" pieces, decimal).
struct TEventStatus {
  int64_t NR = -1, FILENR = -1, POS = -1, EVPERFILE = -1, MAXFILENR = -1;
  // From an answer; false when a counter the log needs is missing or out of range.
  bool LoadMain(std::string_view Answer);
  bool LoadService(std::string_view Answer);
};

// A run of records to read: Count records from record Start of file File (for the
// maintenance log File is 0), numbered Range.
struct TEvWindow {
  int64_t File = 0;
  int64_t Start = 0;
  int64_t Count = 0;
  TEvRange Range;
};
// Windows around ID (-1: the newest event); Cx > 0: up to |Cx| events after ID, else
// |Cx| events ending with ID. Count 0 when nothing is to be read. The main log's
// window may lie in an older file of the ring; it never reaches back past the file
// being written.
TEvWindow MainEventWindow(const TEventStatus& St, int64_t ID, int64_t Cx);
TEvWindow ServiceEventWindow(const TEventStatus& St, int64_t ID, int64_t Cx);

// The ring's files, numbered 0 to 2.
extern const char* const RmtEventFiles[3];
constexpr const char* SrvEventFile = "F:\\SYS_REC";

// Event definition line "code|priority|text[|status]"; false when it is malformed.
bool StrToEvent(TXEvDefList& XL, std::string_view S);

// Measurement commands keep a little state between them.
struct TMeasState {
  // The recorder stamps its measurement file, so a changed definition shows (122).
  bool WatchDefinition = true;
  bool FirstTimeData = false;
  TSeGuid MeasGuid{};
};

// "EVENTS_GET", "EVENTS_GETDEF", "MEASURE_GETDEF", "MEASURE_GETDATA".
class TRecorderEvents {
public:
  TRecorderEvents(const TRecorderLink& Link, TMeasState& Meas) : L(Link), M(Meas) {}

  int32_t GetEvents(TCmdParser& Cmd);
  int32_t GetEvents_MAIN(TXEventList& XEV, int64_t ID, int64_t Cx);
  int32_t GetEvents_SERVICE(TXEventList& XEV, int64_t ID, int64_t Cx);
  int32_t GetEvDef(TCmdParser& Cmd);
  int32_t GetMeasureDef(TCmdParser& Cmd);
  int32_t GetMeasureData(TCmdParser& Cmd);

private:
  // Reads a run of records and adds its events; false when the read failed (R set).
  bool ReadRun(TXEventList& XEV, const std::string& File, int64_t Start, int64_t Count, size_t N,
               const TEvRange& Range, int32_t& R);
  void ReportBadRecords(size_t Bad);
  // An event whose code the device's definitions lack says so in its text, so that no
  // event is listed without a description.
  void NameUnknownCodes(TXEventList& XEV);

  const TRecorderLink& L;
  TMeasState& M;
};

}  // namespace corvanta
