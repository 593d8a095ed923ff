#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "MrlnSimDevice.h"
#include "MrlnSimService.h"

namespace corvanta::sim {

// The OP recorder, an older Mrln: the same drives, lists, event logs and configuration
// files, with its own information and version files, recordings that carry a ".hdr",
// the three key files, its shell and user words and its slower configuration write:
// "BILD_CF_XML" makes "A:\CFG.XML" appear only after some reads (-28 meanwhile) and
// "WRCFG" applies "A:\CFG_WR.TXT" and answers in "M:ST" as set: "*DONE*", "*ERROR*",
// the marker split across two reads, or nothing at all.
class OpSimDevice : public MrlnSimDevice {
public:
  enum class WriteCfgEnd { Done, Error, Split, Silent };

  OpSimDevice();

  MrlnSimService& Service() { return FService; }

  // A recording with its header file (empty: none) in a container's main or test list.
  bool AddOpRecording(std::string_view container, Recording r, const std::string& hdr, bool test = false);

  void SetWriteCfgEnd(WriteCfgEnd end);
  // Reads of "A:\CFG.XML" answered -28 after "BILD_CF_XML" before the file is there.
  void SetRebuildReads(int reads);
  // The differences of the last "WRCFG" ("" before the first).
  std::string LastDifferences() const;
  int WriteCfgCount() const;
  // Every shell line received, in order.
  std::vector<std::string> ShellLines() const;
  void ClearShellLines();

  ShellAnswer Shell(uint32_t session, std::string_view commandLine) override;
  int16_t OpenFile(uint32_t session, std::string_view name, char mode, uint8_t& fileNr) override;

private:
  void RegisterOpWords();

  MrlnSimService FService{*this};
  WriteCfgEnd FWriteEnd = WriteCfgEnd::Done;
  int FRebuildReads = 0;
  int FPendingReads = -1;  // reads still answered -28; -1: no rebuild running
  std::string FLastDiff;
  int FWriteCount = 0;
  std::vector<std::string> FShellLines;
};

}  // namespace corvanta::sim
