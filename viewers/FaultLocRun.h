#pragma once
// What the fault-location window decides without showing anything: the channel roles
// and their recognition by name, the checks before a run, the locator's command line,
// the names of the files it writes, the chart title and the field colours.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "DateTime.h"
#include "FaultLoc.h"

namespace corvanta {

// The recording's channels the locator needs, in the window's order.
enum TFaultLocRole { frIR, frIS, frIT, frUR, frUS, frUT, frI0, frU0, frRoleCount };

// The caption of a channel role in the chosen language.
std::string FaultLocRoleLabel(int Role);
// Registers the texts of the run checks (the window's group); repeated calls add nothing.
void InitFaultLocRun();

// For each role the first analog channel (numbered from 1) whose name begins with the
// role's own name ("iL1", ... "iE", "u0"), whatever the letter case, else the first
// named as the phases are elsewhere ("IA", "UB", "IN", "3U0", ...), the name whole or
// followed by what is no letter or digit ("UA [kV]"); 0 where none is.
std::array<int, frRoleCount> RecognizeChannelsByName(const std::vector<std::string>& AnalogNames);

// The line file beside a recording (its name with ".hdr"), which the locator reads when
// it is given none; empty when there is none that reads as a line file.
std::string LineFileBeside(const std::string& Recording);

// A channel box entry: name (at most 71 characters), " Opis: ", description; at most
// 135 characters in all.
std::string ChannelBoxText(const std::string& Name, const std::string& Descr);

// A line name made a file of the line folder: ".hdr" added when it has no extension.
std::string LineFullPath(const std::string& LineName, const std::string& LineFolder);
// "Nowa Linia n.hdr" in Folder with the first n from Counter on that names no file;
// Counter is left at that n.
std::string NextNewLineName(const std::string& Folder, int& Counter);

// What the checks before a run look at.
struct TLocatorRunInput {
  bool LineChosen = false;
  bool RecordingNamed = false;
  bool RecordingHasSamples = false;
  std::array<int, 6> Channels{};  // IR .. UT: entry numbers, 0 = none chosen
  TFaultLocCfg Settings;          // as collected from the fields
  TDateTime RecordingStart = 0, RecordingEnd = 0;
  std::string WinTimeCaption, NumPeriodsCaption, FnCaption;
};
// The error lines; empty when the run may go.
std::vector<std::string> CheckLocatorRun(const TLocatorRunInput& In);

struct TLocatorOptions {
  bool InvertCurrents = false;
  bool ForceTH = false;
  TDateTime TH = 0;
  bool ForceTF = false;
  TDateTime TF = 0;
  std::string LineFile;  // full path
};
// Automatic: neither a fault time nor a frequency is imposed, so no times are passed.
bool IsAutomaticRun(const TFaultLocCfg& Settings);
// The options as the command-line page shows them, e.g. "/M /w /d  -TF 19/01/2012,23:11:18.100001 -L "x.hdr"".
std::string BuildLocatorOptions(bool Automatic, const TLocatorOptions& O);
// The same as the program's arguments, one each, the recording last.
std::vector<std::string> LocatorArguments(bool Automatic, const TLocatorOptions& O, const std::string& Recording);

// The exit status as the locator means it: a signed byte (252 is -4).
int LocatorExitCode(int Status);
constexpr int kLocatorNotRun = -13;  // could not start, or ended by a signal

// The files the locator writes beside the recording.
struct TLocatorFiles {
  std::string Results;  // ".LOC2"
  std::string Report;   // ".LOC"
  std::string Log;      // ".OUT"
  std::string Copy;     // "_X.cfg", the recomputed copy with the auxiliary signals
  // Where the window keeps and shows the copy: the folder "FaultLoc" beside the
  // recording, out of the recordings a device's file list shows.
  std::string ShownCopy;
};
TLocatorFiles LocatorFilesOf(const std::string& Recording);
// Moves the copy's files (.cfg, .dat, .hdr, .inf) to ShownCopy's folder, replacing an
// earlier copy there; false with Error when that failed (the copy then stays as it was).
bool MoveLocatorCopyAside(const TLocatorFiles& Files, std::string& Error);
// Removes an earlier run's copy, beside the recording and where the window keeps it
// (every file of each set), so that a run that fails shows none. False with Error
// when a file stays.
bool RemoveLocatorCopies(const TLocatorFiles& Files, std::string& Error);

// "Station, device, trigger source" and, for one sample rate, ", fn=800.00Hz" or ", fn= 4.00 kHz".
std::string FaultLocChartTitle(const std::string& Station, const std::string& Device,
                               const std::string& TriggerSource, int RateCount, double Rate);

// Field colours (blue-green-red values).
constexpr int32_t clFieldWhite = 16777215, clFieldGrey = 13882323, clFieldRed = 255, clBoxGrey = 11447982;
// A time field: grey when unchecked; white when the time lies within the recording
// (and is not 0), red otherwise.
int32_t TimeFieldColor(bool Checked, TDateTime T, TDateTime Start, TDateTime End);

}  // namespace corvanta
