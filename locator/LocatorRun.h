#pragma once
#include <span>
#include <string>
#include <vector>

#include "ComtrParam.h"
#include "Exception.h"
#include "LocLog.h"
#include "WorkRecording.h"

namespace corvanta {

constexpr const char* RanvelVersion = "2.0.0";
constexpr const char* RanvelDate = "2015.01.09";

// Option state of one run, as the command line sets it.
struct TLocOptions {
  bool DetailedLog = false;   // /D or /G
  bool WriteCopy = false;     // /W
  bool InvertCurrents = false;  // /M
  int WindowOption = 0;       // 1 periods given, 2 length given
  int Periods = 1;
  double WindowLen = 0.02;    // s
  int HealthyMode = 0;        // 1 clock time, 2 ms relative to the trigger
  std::string HealthyText;
  int FaultMode = 0;
  std::string FaultText;
  std::string LineFile;       // -L
  int ChosenLoop = zwL1E;     // -ft, checked and kept only
  std::string RecordingName;  // as typed, the last one wins
};

// An option error: the console line and the exit code that end the program.
class ELocOption : public Exception {
public:
  ELocOption(int code, const std::string& text) : Exception(text), Code(code) {}
  int Code;
};

// Reads the option at tokens[i] (and its value, advancing i); a token that is no
// option becomes the recording name. Throws ELocOption: -1 for the usage (its text
// is empty, the caller prints the usage), -5 for an error.
void ParseCommandLine(const std::vector<std::string>& tokens, size_t& i, TLocOptions& opts, TLocLog& log);
// All tokens in order.
void ScanCommandLine(const std::vector<std::string>& tokens, TLocOptions& opts, TLocLog& log);
// The usage text, a line each (UTF-8); PrintUsage writes it to the console.
std::span<const char* const> UsageLines();
void PrintUsage();

// Everything a run produces, kept for the report and the result file.
struct TLocRun {
  TLocOptions Opts;
  std::string CommandLine;
  TComtrParam P;
  TWorkRecording Rec;
  int FileChannelCount = 0;  // analog channels of the recording file
  int ResultCode = 0;
  std::string ResultText;
};

// Reads the line-parameter file into run.P (checks in their fixed order).
void LoadLineParams(TLocRun& run, const std::string& path, TLocLog& log);

// The sample number of a time option (mode 1 clock time, 2 ms from the trigger)
// on the loaded recording; throws with the option's error text.
long SetTimePoint(const TWorkRecording& rec, const std::string& pointName, int mode, const std::string& text,
                  TLocLog& log);

// The whole run on recording fileName (extension ".cfg"); returns the exit code and
// writes the report and the result file whatever happened. Throws ELocOption (-1)
// when one of those files cannot be written.
int RunLocation(TLocRun& run, const std::string& fileName, TLocLog& log);

// The program: banner, options, run; returns the exit code (negative on errors).
int LocatorMain(const std::vector<std::string>& args);

// An existing file found even when its extension differs in letter case ("" when
// there is none).
std::string FindFileNoCase(const std::string& path);

}  // namespace corvanta
