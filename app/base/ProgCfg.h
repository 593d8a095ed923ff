#pragma once
// The program-wide settings: one object every window reads, filled from the settings
// file at the main window's first activation and saved when the settings change and
// when the main window goes. Also the chart settings of the viewers and the device
// description the main window hands to a new device object.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppFont.h"
#include "DeviceSettings.h"
#include "ExtIniFile.h"
#include "FaultLoc.h"
#include "ReopenList.h"

namespace corvanta {

class TGraphCfg {
public:
  bool ShowAnalog = true;
  double AnalogLevel = 0.5;  // percent of range
  bool ShowDigit = true;
  bool ConnectByLine = true;
  bool ShowPoint = true;
  bool EquFragment = true;
  double EquLength = 20.0;  // ms, one period
  bool ZoomLimitOn = false;
  double MaxZoom = 0.0;

  // [GRAPH] keys default to the current values; a missing [VIEWER_V2] gives the
  // viewer's own defaults (limit on, 1000).
  void LoadFromIni(const TExtIniFile& Ini);
  void SaveToIni(TExtIniFile& Ini) const;
};

// One device as the main window describes it to a new device object.
class TDevInfo {
public:
  std::string Name;     // DEV_ID: device folder name and tree caption
  std::string DevType;  // DEV_TYPE
  std::string ConnStr;  // DEV_STR
  bool OnLine = false;  // ON_LINE

  void Assign(const TDevInfo& Other) { *this = Other; }
  void LoadFromIni(const TExtIniFile& Ini, const std::string& Section);
};

// The device list that older versions kept in the settings file as "DEV_1", "DEV_2", ...
class TDevInfoList {
public:
  size_t Count() const { return FItems.size(); }
  TDevInfo& GetItem(size_t Index) { return *FItems.at(Index); }
  TDevInfo& Add();
  static std::string SectionName(size_t Index);
  // Sections from "DEV_1" up to the first missing one.
  void LoadFromIni(const TExtIniFile& Ini);

private:
  std::vector<std::unique_ptr<TDevInfo>> FItems;
};

class TProgCfg {
public:
  using TIniEvent = std::function<void(TExtIniFile& Ini)>;

  TProgCfg();

  TIniEvent OnLoad;  // at the end of Load, with the open file
  TIniEvent OnSave;  // at the start of Save

  TGraphCfg GraphCfg;
  TReopenList ReopenList{10};
  bool SysTray = false;
  bool DeviceMonitor = true;
  bool ShowStatusBar = true;
  bool ScanFlag = false;
  double ScanTime = 10.0;     // s
  double MeasureTime = 0.5;   // s
  int32_t ShowEventCnt = 500;
  bool ShowRecord = true;
  bool PlaySnd = false;
  std::string PlayFile;
  bool AckRzkFile = false;
  bool ComtradeMode = false;
  std::string Language;
  // The language while none is stored (the key missing: the first start); the
  // program's start puts the user's own here.
  std::string FirstStartLanguage = "Polish";
  bool ServiceMode = false;
  std::string ServicePassword = "QUILT";
  bool ProducerMode = false;
  bool BuildLanguage = false;
  double SystemFreq = 50.0;  // Hz
  TAppFont Fonts;
  bool LoadDevListFromIni = true;
  bool ShowDevType = true;
  bool ShowDevStr = false;
  bool ShowDevPath = false;
  bool ShowStatusFrame = true;
  bool TaskOnFrame = false;
  bool QvViewer = true;
  // "DEL_TO_TRASH": a recording deleted in the file view goes to the desktop's trash, as
  // a deleted device does (off: deleted for good).
  bool DelToTrash = true;
  TFaultLocCfg FaultLoc;  // section "_FAULT_LOC"
  bool ReadOnly = false;

  // Where the seeding copy of a missing settings file comes from: the folder of the
  // program (trailing separator). Tests point it elsewhere.
  std::string ProgramFolder;

  // $XDG_CONFIG_HOME/Vorntek/CorvantaV3.ini (~/.config without the variable); makes
  // the folder (0700) and seeds a missing file from "CorvantaV3.ini" in ProgramFolder,
  // never over an existing one, else makes it empty (0600). Runs every step on every
  // call; makes nothing when SettingsFolderProblem says why not.
  std::string GetCfgFileName() const;
  std::string GetWorkDir() const;  // with a trailing separator
  // Keeps Folder with a trailing separator and creates it with its parents (unless
  // Create is false: the settings dialog only checks what it would set).
  void SetWorkDir(const std::string& Folder, bool Create = true);
  // What a device object decides by, as these settings say now.
  TDeviceSettings DeviceSettings() const;
  // The chart settings with the period length of SystemFreq (when not 0).
  TGraphCfg& GetGraphCfg();

  void Load();
  // What a recording named on the command line needs before Load runs: the viewer
  // chosen and the chart settings it opens with (Load reads them again).
  void LoadViewerSettings();
  // Only the language of the settings file (read before the rest at start-up).
  std::string ReadLanguage();
  // Writes the file even when a step failed, then passes the error on.
  void Save();

private:
  // GetCfgFileName, or "" (nothing read) without a settings folder of the user's own.
  std::string SettingsFile() const;
  std::string FWorkDir;
};

// The program's configuration folder: $XDG_CONFIG_HOME/Vorntek (~/.config without the
// variable), without a trailing "/".
std::string ConfigFolder();

// Why the settings folder cannot be used: $XDG_CONFIG_HOME relative, the folder not to be
// made, another user's or not writable. Empty when it can; it is then made (0700), or
// closed to others when it was open, as the settings and the log are the user's alone.
// Without it the program runs without settings file and log.
std::string SettingsFolderProblem();

// Name, a regular file of this user, made (0600) when missing and closed to others when
// open to them. A link or another user's file is left as it is.
void MakeOwnFile(const std::string& Name);

// Folder with a trailing "/" (an empty text gives "/").
std::string WithPathDelimiter(std::string Folder);

// The program's settings object.
TProgCfg& ProgCfg();

// Start-up of the unit: its version line.
void InitProgCfg();

}  // namespace corvanta
