/*
 * Holds the program settings in one shared object and moves them between memory and an ini file in
 * the user's configuration folder. SettingsFolderProblem decides whether that folder may be used:
 * the loading methods go through SettingsFile, which gives an empty name when it may not, while
 * Save throws. GetCfgFileName also prepares the file, copying the one from the program folder on
 * first use. Load and Save must name the same sections and keys, or a setting will not survive a
 * restart.
 */
#include "ProgCfg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ModulePath.h"
#include "ModuleVersions.h"
#include "PrivateFiles.h"
#include "SafeFile.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kProgCfg = "PROG_CFG";
constexpr std::string_view kGraph = "GRAPH";
constexpr std::string_view kViewer2 = "VIEWER_V2";
constexpr std::string_view kCfgName = "CorvantaV3.ini";

// An unset and an empty HOME are treated alike: both give the root folder.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}

// A function-local static is made on the first call, so it can be used whatever the order in which
// other static objects are set up.
std::unique_ptr<TProgCfg>& Instance() {
  static std::unique_ptr<TProgCfg> cfg;
  return cfg;
}
}  // namespace

// Adds "/" only where it is missing: "/a" becomes "/a/", "/a/" stays, and an empty folder becomes
// "/".
std::string WithPathDelimiter(std::string Folder) {
  if (Folder.empty() || Folder.back() != '/') Folder += '/';
  return Folder;
}

// ---- TGraphCfg --------------------------------------------------------------------

void TGraphCfg::LoadFromIni(const TExtIniFile& Ini) {
  ShowAnalog = Ini.ReadBool(kGraph, "SHOW_ANALOG", ShowAnalog);
  AnalogLevel = Ini.ReadFloat(kGraph, "ANALOG_LEVEL", AnalogLevel);
  ShowDigit = Ini.ReadBool(kGraph, "SHOW_DIGIT", ShowDigit);
  ConnectByLine = Ini.ReadBool(kGraph, "CONNECT_BY_LINE", ConnectByLine);
  ShowPoint = Ini.ReadBool(kGraph, "SHOW_POINT", ShowPoint);
  EquFragment = Ini.ReadBool(kGraph, "EQU_FRAGMENT", EquFragment);
  EquLength = Ini.ReadFloat(kGraph, "EQU_LENGTH", EquLength);
  // The two viewer keys fall back to fixed values, whereas the graph keys above keep their present
  // value when the ini lacks them.
  ZoomLimitOn = Ini.ReadBool(kViewer2, "ZoomLimitOn", true);
  MaxZoom = Ini.ReadFloat(kViewer2, "MaxZoom", 1000.0);
}

void TGraphCfg::SaveToIni(TExtIniFile& Ini) const {
  Ini.WriteBool(kGraph, "SHOW_ANALOG", ShowAnalog);
  Ini.WriteFloat(kGraph, "ANALOG_LEVEL", AnalogLevel);
  Ini.WriteBool(kGraph, "SHOW_DIGIT", ShowDigit);
  Ini.WriteBool(kGraph, "CONNECT_BY_LINE", ConnectByLine);
  Ini.WriteBool(kGraph, "SHOW_POINT", ShowPoint);
  Ini.WriteBool(kGraph, "EQU_FRAGMENT", EquFragment);
  Ini.WriteFloat(kGraph, "EQU_LENGTH", EquLength);
  Ini.WriteBool(kViewer2, "ZoomLimitOn", ZoomLimitOn);
  Ini.WriteFloat(kViewer2, "MaxZoom", MaxZoom);
}

// ---- TDevInfo, TDevInfoList ---------------------------------------------------------

void TDevInfo::LoadFromIni(const TExtIniFile& Ini, const std::string& Section) {
  DevType = Ini.ReadString(Section, "DEV_TYPE", "");
  ConnStr = Ini.ReadString(Section, "DEV_STR", "");
  Name = Ini.ReadString(Section, "DEV_ID", Name);
  OnLine = Ini.ReadBool(Section, "ON_LINE", OnLine);
}

TDevInfo& TDevInfoList::Add() {
  FItems.push_back(std::make_unique<TDevInfo>());
  return *FItems.back();
}

// Sections are numbered from 1, so index 0 is "DEV_1".
std::string TDevInfoList::SectionName(size_t Index) { return "DEV_" + std::to_string(Index + 1); }

void TDevInfoList::LoadFromIni(const TExtIniFile& Ini) {
  // Stops at the first missing number: with DEV_1, DEV_2 and DEV_4 in the ini, two devices are
  // read. The entries are added to those already in the list.
  for (size_t i = 0; Ini.SectionExists(SectionName(i)); ++i) Add().LoadFromIni(Ini, SectionName(i));
}

// ---- TProgCfg -------------------------------------------------------------------------

TProgCfg::TProgCfg() : ProgramFolder(ModulePath()), FWorkDir(HomeFolder() + "/CORVANTA/") {}

// The result has no "/" at its end, so callers add one before a file name.
std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base = xdg && *xdg ? xdg : HomeFolder() + "/.config";
  return WithPathDelimiter(base) + "Vorntek";
}

// Returns an empty string when the folder can be used, else the reason as text. It is more than a
// test: it creates a missing folder and takes group and other rights off an existing one, so that
// 0755 becomes 0700.
std::string SettingsFolderProblem() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg && *xdg != '/') return "XDG_CONFIG_HOME (" + std::string(xdg) + ") is no absolute path";
  const std::string folder = ConfigFolder();
  std::error_code ec;
  // Only the parents are made here; the folder itself is left to mkdir, which gives it mode 0700
  // from the start. An error here is not looked at, because mkdir then fails too and reports it.
  fs::create_directories(fs::path(folder).parent_path(), ec);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return folder + ": " + ErrnoText(errno);
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return folder + ": " + ErrnoText(errno);
  if (!S_ISDIR(st.st_mode)) return folder + ": " + ErrnoText(ENOTDIR);
  // Must come before the change of mode below: root could otherwise alter the rights of a folder
  // that belongs to another user.
  if (st.st_uid != geteuid()) return FolderRefusal(folder, EACCES);
  // Settings and log say what the user works on: a folder made open by an older version
  // is closed to others.
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), st.st_mode & 0700) != 0) return folder + ": " + ErrnoText(errno);
  // Creating or replacing a file in a folder takes both write and search permission on it.
  if (access(folder.c_str(), W_OK | X_OK) != 0) return folder + ": " + ErrnoText(errno);
  return "";
}

// Creates the file for its owner alone, or closes an existing one to others. Failures are silent,
// so callers must not take the file for granted.
void MakeOwnFile(const std::string& Name) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the name, and O_NONBLOCK keeps open
  // from waiting on a FIFO without a writer. The mode 0600 applies only to a file made by this
  // call.
  int fd = open(Name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat st {};
  // Checks the opened descriptor rather than the name, so the file tested is the one changed. Only
  // a regular file of the effective user is touched; 0644 becomes 0600.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
    fchmod(fd, st.st_mode & 0700);
  close(fd);
}

// Returns the same name whether or not the file could be prepared, so a result does not mean that
// the file exists.
std::string TProgCfg::GetCfgFileName() const {
  std::string folder = ConfigFolder();
  std::string name = folder + "/" + std::string(kCfgName);
  // Without a folder of the user's own nothing is made; the start says why.
  if (!SettingsFolderProblem().empty()) return name;
  std::error_code ec;
  if (!fs::exists(name, ec)) {
    // A failed copy leaves the defaults; copy_options::none never replaces a file.
    fs::copy_file(WithPathDelimiter(ProgramFolder) + std::string(kCfgName), name, fs::copy_options::none, ec);
  }
  // Made here, 0600, when there was nothing to copy: a file replaced later keeps its mode.
  MakeOwnFile(name);
  return name;
}

std::string TProgCfg::GetWorkDir() const { return WithPathDelimiter(FWorkDir); }

// The folder is remembered even if it cannot be created; the error code is not passed on. Without
// Create the disk is not touched.
void TProgCfg::SetWorkDir(const std::string& Folder, bool Create) {
  FWorkDir = WithPathDelimiter(Folder);
  if (!Create) return;
  std::error_code ec;
  fs::create_directories(FWorkDir, ec);
}

// Copies field by field, so a field added to TDeviceSettings must be added here too, or devices
// will see its default whatever the user has set.
TDeviceSettings TProgCfg::DeviceSettings() const {
  TDeviceSettings s;
  s.ScanFlag = ScanFlag;
  s.ScanTime = ScanTime;
  s.DeviceMonitor = DeviceMonitor;
  s.ShowStatusFrame = ShowStatusFrame;
  s.ShowRecord = ShowRecord;
  s.AckRzkFile = AckRzkFile;
  s.ComtradeMode = ComtradeMode;
  s.ServiceMode = ServiceMode;
  s.ShowDevType = ShowDevType;
  s.ShowDevStr = ShowDevStr;
  s.ShowDevPath = ShowDevPath;
  s.ShowEventCnt = ShowEventCnt;
  s.MeasureTime = MeasureTime;
  return s;
}

TGraphCfg& TProgCfg::GetGraphCfg() {
  // A SystemFreq of 50 gives a length of 20. The value is stored in GraphCfg, replacing the one
  // loaded from the ini, and a later Save writes it. Zero leaves the loaded length and avoids
  // dividing by zero.
  if (SystemFreq != 0) GraphCfg.EquLength = 1000.0 / SystemFreq;
  return GraphCfg;
}

std::string TProgCfg::SettingsFile() const { return SettingsFolderProblem().empty() ? GetCfgFileName() : ""; }

void TProgCfg::Load() {
  TExtIniFile ini(SettingsFile());
  // Set before the rest because the locator's line folder below is derived from it.
  SetWorkDir(ini.ReadString(kProgCfg, "WORK_DIR", GetWorkDir()));
  // Most settings keep their present value when the key is missing; the language falls back to
  // FirstStartLanguage instead.
  Language = ini.ReadString(kProgCfg, "LANGUAGE", FirstStartLanguage);
  ComtradeMode = ini.ReadBool(kProgCfg, "COMTRADE_MODE", ComtradeMode);
  ShowDevType = ini.ReadBool(kProgCfg, "SHOW_DEV_TYPE", ShowDevType);
  ShowDevStr = ini.ReadBool(kProgCfg, "SHOW_DEV_STR", ShowDevStr);
  ShowDevPath = ini.ReadBool(kProgCfg, "SHOW_DEV_PATH", ShowDevPath);
  SysTray = ini.ReadBool(kProgCfg, "SYS_TRAY", SysTray);
  DeviceMonitor = ini.ReadBool(kProgCfg, "DEVICE_MONITOR", DeviceMonitor);
  ShowStatusBar = ini.ReadBool(kProgCfg, "SHOW_STATUSBAR", ShowStatusBar);
  LoadDevListFromIni = ini.ReadBool(kProgCfg, "LoadDevListFromIni", LoadDevListFromIni);
  ScanFlag = ini.ReadBool(kProgCfg, "SCAN_FLAG", ScanFlag);
  ScanTime = ini.ReadFloat(kProgCfg, "SCAN_TIME", ScanTime);
  MeasureTime = ini.ReadFloat(kProgCfg, "MEASURE_TIME", MeasureTime);
  ShowEventCnt = ini.ReadInteger(kProgCfg, "SHOW)EVENTCNT", ShowEventCnt);
  ShowRecord = ini.ReadBool(kProgCfg, "SHOW_RECORD", ShowRecord);
  PlaySnd = ini.ReadBool(kProgCfg, "PLAY_SND", PlaySnd);
  PlayFile = ini.ReadString(kProgCfg, "PLAY_FILE", PlayFile);
  AckRzkFile = ini.ReadBool(kProgCfg, "ACK_RZK_FILE", AckRzkFile);
  SystemFreq = ini.ReadFloat(kProgCfg, "SYSTEM_FREQ", SystemFreq);
  ShowStatusFrame = ini.ReadBool(kProgCfg, "SHOW_STATUSFRAME", ShowStatusFrame);
  TaskOnFrame = ini.ReadBool(kProgCfg, "TASK_ON_FRAME", TaskOnFrame);
  QvViewer = ini.ReadBool(kProgCfg, "QV_VIEWER", QvViewer);
  DelToTrash = ini.ReadBool(kProgCfg, "DEL_TO_TRASH", DelToTrash);
  // The locator's presets are the defaults of its program and line-folder keys.
  FaultLoc.ExeName = WithPathDelimiter(ProgramFolder) + "Ranvel";
  FaultLoc.LineConfDir = GetWorkDir() + "Lines";
  FaultLoc.IniFileName = GetCfgFileName();
  FaultLoc.Prefix.clear();
  ReadFaultLocCfg(ini, FaultLoc);
  Fonts.LoadFromIni(ini, kProgCfg);
  GraphCfg.LoadFromIni(ini);
  ReopenList.LoadFromIni(ini, "ReOpenList");
  // Called last, so the handler finds the settings above already loaded.
  if (OnLoad) OnLoad(ini);
}

// Reads the one key and leaves the other settings alone, so the language can be known without a
// full Load.
std::string TProgCfg::ReadLanguage() {
  Language = TExtIniFile(SettingsFile()).ReadString(kProgCfg, "LANGUAGE", FirstStartLanguage);
  return Language;
}

// Refreshes only what is listed here; the work directory, device and locator settings stay as they
// are.
void TProgCfg::LoadViewerSettings() {
  TExtIniFile ini(SettingsFile());
  SystemFreq = ini.ReadFloat(kProgCfg, "SYSTEM_FREQ", SystemFreq);
  QvViewer = ini.ReadBool(kProgCfg, "QV_VIEWER", QvViewer);
  GraphCfg.LoadFromIni(ini);
}

void TProgCfg::Save() {
  // Not into a folder that is not the user's own (another user's settings, where root
  // runs the program) nor one named relative to wherever the program was started.
  if (const std::string problem = SettingsFolderProblem(); !problem.empty()) throw Exception(problem);
  TExtIniFile ini(GetCfgFileName());
  // Every step is tried; the file is written with what succeeded and the first error
  // goes on to the caller afterwards.
  std::exception_ptr failure;
  // Runs one part of the save and keeps only the first exception. If both the locator and the
  // fonts fail, the caller gets the locator's error.
  auto step = [&](const std::function<void()>& f) {
    try {
      f();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  step([&] {
    if (OnSave) OnSave(ini);
  });
  // These keys form a single step: an exception at one of them skips the rest of this block, but
  // the steps below still run.
  step([&] {
    ini.WriteString(kProgCfg, "WORK_DIR", GetWorkDir());
    ini.WriteString(kProgCfg, "LANGUAGE", Language);
    ini.WriteBool(kProgCfg, "COMTRADE_MODE", ComtradeMode);
    ini.WriteBool(kProgCfg, "SHOW_DEV_TYPE", ShowDevType);
    ini.WriteBool(kProgCfg, "SHOW_DEV_STR", ShowDevStr);
    ini.WriteBool(kProgCfg, "SHOW_DEV_PATH", ShowDevPath);
    ini.WriteBool(kProgCfg, "SYS_TRAY", SysTray);
    ini.WriteBool(kProgCfg, "DEVICE_MONITOR", DeviceMonitor);
    ini.WriteBool(kProgCfg, "LoadDevListFromIni", LoadDevListFromIni);
    ini.WriteBool(kProgCfg, "SHOW_STATUSBAR", ShowStatusBar);
    ini.WriteBool(kProgCfg, "SCAN_FLAG", ScanFlag);
    ini.WriteFloat(kProgCfg, "SCAN_TIME", ScanTime);
    ini.WriteFloat(kProgCfg, "MEASURE_TIME", MeasureTime);
    ini.WriteInteger(kProgCfg, "SHOW)EVENTCNT", ShowEventCnt);
    ini.WriteBool(kProgCfg, "SHOW_RECORD", ShowRecord);
    ini.WriteBool(kProgCfg, "PLAY_SND", PlaySnd);
    ini.WriteString(kProgCfg, "PLAY_FILE", PlayFile);
    ini.WriteBool(kProgCfg, "ACK_RZK_FILE", AckRzkFile);
    ini.WriteFloat(kProgCfg, "SYSTEM_FREQ", SystemFreq);
    ini.WriteBool(kProgCfg, "SHOW_STATUSFRAME", ShowStatusFrame);
    ini.WriteBool(kProgCfg, "TASK_ON_FRAME", TaskOnFrame);
    ini.WriteBool(kProgCfg, "QV_VIEWER", QvViewer);
    ini.WriteBool(kProgCfg, "DEL_TO_TRASH", DelToTrash);
  });
  step([&] { WriteFaultLocCfg(ini, FaultLoc); });
  step([&] { Fonts.SaveToIni(ini, kProgCfg); });
  step([&] { GraphCfg.SaveToIni(ini); });
  step([&] { ReopenList.SaveToIni(ini, "ReOpenList"); });
  // Not wrapped in a step: if writing the file throws, that error reaches the caller in place of
  // one recorded earlier.
  ini.UpdateFile();
  if (failure) std::rethrow_exception(failure);
}

TProgCfg& ProgCfg() {
  // Makes the object with its defaults if InitProgCfg has not run yet; nothing is read from disk
  // until one of the loading methods is called.
  if (!Instance()) Instance() = std::make_unique<TProgCfg>();
  return *Instance();
}

void InitProgCfg() {
  RegisterModuleVersion("$Id: ProgCfg.cpp program settings $");
  // Replaces any object made earlier by ProgCfg, which ends references to it and drops its values.
  // It therefore has to run before other code keeps a reference or loads settings.
  Instance() = std::make_unique<TProgCfg>();
}

}  // namespace corvanta
