#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "SimDevice.h"

namespace corvanta::sim {

// What a Mrln recorder keeps besides its recordings, attached to a simulated device:
// - the main configuration "A:\CFG.XML", rebuilt by "BILD_CF_XML" and changed by
//   "WRCFG", which applies "A:\CFG_WR.TXT" and reports in "M:ST" like every long command;
// - the event ring "A:\EVENTS\EVENTS1..3.DAT" with the counters of "EVENTSTATUS", and
//   the maintenance log "F:\SYS_REC" with those of "REGSTATUS" (16-byte records with the
//   Modbus CRC, low byte first);
// - "RENAME=<from>;<file name>" of the firmware folder (within the folder of <from>).
// The words are registered on the device when this is made; the device must outlive it.
class MrlnSimService {
public:
  explicit MrlnSimService(SimDevice& device);
  MrlnSimService(const MrlnSimService&) = delete;
  MrlnSimService& operator=(const MrlnSimService&) = delete;

  // ---- configuration
  // The working configuration the device writes into "A:\CFG.XML" on "BILD_CF_XML".
  void SetConfiguration(std::string xml);
  std::string Configuration() const;
  // The device's work on "WRCFG": the configuration text changed by the differences
  // file. Without it the differences are kept but change nothing.
  std::function<std::string(const std::string& config, const std::string& differences)> ApplyDifferences;
  // The recorder's work on "WRCFG" as devsim does it: each "\GROUP\ITEM=value" line of
  // the differences (code page 1250) sets one item of the settings tree; the tree keeps
  // its encoding. Needs the settings node classes registered (InitXObject,
  // InitSettingsTools). A configuration that does not load is returned unchanged.
  static std::string ApplySettingsDifferences(const std::string& config, const std::string& differences);
  // A recorder's configuration as a fresh device holds it (UTF-8 with its mark).
  static std::string BuiltInConfiguration();
  // "WRCFG" ends with "*ERROR*".
  void SetWriteCfgFails(bool fails);
  int Rebuilds() const;
  int ConfigWrites() const;

  // ---- events
  // The ring's shape; clears both logs.
  void SetRing(uint32_t perFile, uint32_t files);
  // Appends one event to the main ring or to the maintenance log, numbered on; the
  // time is "YYYY-MM-DD HH:MM:SS.mmm".
  void AddEvent(uint16_t code, std::string_view time, bool service = false);
  // Appends the codes as events that happened before now (the recorder's local time):
  // oldest first, hours apart, each at a second and millisecond of its own.
  void AddPastEvents(const std::vector<uint16_t>& codes, TDateTime now, bool service = false);
  // Spoils the stored CRC of an event still held in the files.
  bool DamageEvent(uint32_t nr, bool service = false);
  // A status answer to send in place of the counters ("" sends the counters).
  void SetEventStatusAnswer(std::string text);

  static std::string EventRecord(uint32_t nr, uint16_t code, std::string_view time);

  // ---- event definitions and measurements
  // "A:\EVENT.TXT" (one "code|priority|text|status" line per event code, code page
  // 1250), the measurement definition "A:\MEAS.XML" and its data block "M:MEAS": each
  // taken from seedFolder when it holds "EVENT.TXT", "MEAS.XML" or "MEAS", else built in.
  // The built-in block lays out the built-in definition (Motorola byte order).
  void SeedEventsAndMeasurements(const std::string& seedFolder = {});
  static std::string BuiltInEventDefinitions();  // UTF-8
  static std::string BuiltInMeasureDefinition();  // UTF-8
  static std::string BuiltInMeasureData();

private:
  struct Log {
    uint32_t Nr = 0;       // the number the next event gets
    uint32_t FileNr = 0;   // file being written
    uint32_t Pos = 0;      // record position of the next event in it
  };
  std::string RingFile(uint32_t file) const;
  void Register();

  SimDevice& FDevice;
  std::string FConfig;
  bool FWriteFails = false;
  int FRebuilds = 0;
  int FConfigWrites = 0;
  uint32_t FPerFile = 100;
  uint32_t FFiles = 3;
  Log FMain, FService;
  std::string FStatusAnswer;
};

}  // namespace corvanta::sim
