#pragma once
// What the main program exchanges with the fault locator Ranvel: its launch settings
// (kept in the program settings and beside a recording in "faultloc.ini"), the
// line-parameter file of one power line, and the locator's result file.

#include <array>
#include <cstdint>
#include <string>

#include "DateTime.h"
#include "IniFile.h"
#include "VkBase.h"

namespace corvanta {

struct TFaultLocCfg {
  bool LocExeVisible = true;
  bool ParamsVisible = true;
  bool SetWinTime = false;
  double WinTime = 20.0;  // ms, width of the measuring window
  bool ForceNumPeriods = false;
  int32_t NumPeriods = 1;
  bool ForceTF = false;
  TDateTime TF = 0;  // fault point
  bool ForceTH = false;
  TDateTime TH = 0;  // healthy (pre-fault) point
  bool ForceFn = false;
  double Fn = 50.0;  // Hz
  std::string IniFileName;  // settings file this record belongs to
  std::string Prefix;       // section name prefix (empty: "_FAULT_LOC")
  std::string Params;       // locator command-line options
  std::string LineName;     // line file last chosen in the fault-location window
  std::string ExeName;      // locator program
  std::string LineConfDir;  // folder of the line-parameter files
  std::string RecFileName;  // the recording the fault-location window opens (not stored)
};

struct TLocResults {
  int32_t RetCode = 0;  // also the locator's exit code
  std::string RetText;
  int32_t FaultType = 0;
  bool ThValid = false;
  TDateTime Th = 0;
  bool TfValid = false;
  TDateTime Tf = 0;
};

// The six fault loops, in the order of the fault-type list.
extern const std::array<const char*, 6> FaultTypeNames;

// Numbers in the locator's files use "." whatever the user's locale.
TFormatSettings DotFormatSettings();

std::string FaultLocSection(const TFaultLocCfg& Cfg);
// Resets the options; ExeName, LineConfDir, IniFileName, Prefix and LineName stay.
void DefaultFaultLocCfg(TFaultLocCfg& Cfg);
// Defaults first, then the keys of the section. EXE_NAME and LINE_CONF_DIR default to
// what the record holds; TF and TH are read but never written.
void ReadFaultLocCfg(const TMemIniFile& Ini, TFaultLocCfg& Cfg);
// Writes the section's keys (PARAMS_VISIBLE always "1"); the caller saves the file.
void WriteFaultLocCfg(TMemIniFile& Ini, const TFaultLocCfg& Cfg,
                      const TFormatSettings& Fs = DotFormatSettings());

// A COMTRADE stamp "dd/mm/yyyy,hh:mm:ss.ffffff", or a time "hh:mm:ss[.ffffff]" alone.
bool TryCmtrStrToDateTime(const std::string& Text, TDateTime& Value, std::string& ErrText);
TDateTime CmtrStrToDateTimeOr0(const std::string& Text);

// Reads section "LOC_RESULTS" of the locator's result file; a missing file reads as
// empty, an existing file that cannot be read throws.
bool LoadLocResultsFromFile(const std::string& FileName, TLocResults& Results, std::string& ErrText);

// A line of the locator's console as text: UTF-8, as the locator writes it, or code page
// 1250 from a locator of an earlier installation named in the settings.
std::string LocatorConsoleText(const std::string& Bytes);

// The line-parameter file (section "SETTINGS"; other sections stay on save).
class TLineObj {
public:
  TLineObj() = default;
  TLineObj(const std::string& FileName, const TFormatSettings& Fs);

  // Whether the file could be opened; Valid says whether its settings were read whole.
  bool LoadFromFile(const std::string& FileName, const TFormatSettings& Fs, std::string& ErrText);
  bool SaveToFile(const std::string& FileName, const TFormatSettings& Fs);

  std::string FileName;
  bool Valid = false;
  std::string Name;
  std::string Descr;
  double R1 = -1, X1 = -1, R0 = -1, X0 = -1, RM = -1, XM = -1;  // ohm per km
  double Dl = -1;      // km
  double Range = 150;  // percent
  int32_t IR = -1, IS = -1, IT = -1, UR = -1, US = -1, UT = -1, I0 = -1, U0 = -1;
};

}  // namespace corvanta
