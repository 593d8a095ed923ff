/*
 * Takes a fault location from the command line to the exit code. LocatorMain scans the tokens into
 * TLocOptions, opens the detailed log and calls RunLocation, which loads the recording and the
 * line file, places the given time points, prepares the channels and lets TFaultLoops compute. The
 * steps share one TLocRun and depend on their order, since each reads what earlier ones left in
 * its recording and parameters. An exception in a step becomes that step's negative code, and the
 * report and result file are written after success and failure alike.
 */
#include "LocatorRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "DotNumber.h"
#include "FaultLoop.h"
#include "IniFile.h"
#include "InputFaults.h"
#include "LocReport.h"
#include "LocTexts.h"
#include "FormatText.h"
#include "VkBase.h"
#include "WorkComtrade.h"
#include "ComtradeText.h"
#include "FileNames.h"
#include "FolderWalk.h"
#include "SafeFile.h"

namespace corvanta {

namespace {

// The position is the loop's number, which -FT stores as ChosenLoop. Entries must be in upper
// case, because the option's value is raised before the search: "l12" finds entry 3.
const char* const LoopFileNames[LoopCount] = {"L1E", "L2E", "L3E", "L12", "L23", "L31"};


// Revision year for option texts: day first.
constexpr int16_t kRunCmtrRev = 1999;

// A COMTRADE date and time joined by ",", or a time of day alone.
bool TryCmtrStrToDateTime(const std::string& text, double& value, std::string& err) {
  // The comma decides: "19/01/2012,23:11:17.1" is read as date and time, "23:11:17.1" as a time
  // alone, which SetTimePoint then puts on a day of the recording.
  if (text.find(',') != std::string::npos) return cmtrTryStrToDateTime(text, value, err, kRunCmtrRev);
  return cmtrTryStrToTime(text, value, err, kRunCmtrRev);
}

std::string Num(long v) { return std::to_string(v); }

}  // namespace

// ---------------------------------------------------------------- command line

// The examples name the switches the scan takes and the command as installed.
std::span<const char* const> UsageLines() {
  // Static because the returned span refers to this array after the function has ended.
  static constexpr const char* lines[] = {
      "Użycie Ranvel  [/D|/G] [-nTn nTn] [-winLen winLen] [-TH THparam][-TF TFparam][-th thparam] [-L LineConfName] RecFileName",
      "       [-tf tfparam]",
      "/D  - raport rozbudowany",
      "/W  - generowanie przeliczonego pliku Comtrade",
      "/M  - odwrócenie fazy prądów",
      "-TH - czas zegarowy punktu zdrowego (ang. Health Point), gdy opcji brak",
      "      punkt znajdowany automatycznie, sposób użycia: -TH THparam",
      "      gdzie THparam to czas w formacie: dd/mm/rrrr,hh:mm:ss.zzzzzz lub hh:mm:ss.zzzzzz",
      "      Przykład: Ranvel CmtrFileName -TH 19/01/2012,23:11:17.100001",
      "      Opcje TH i th wykluczają się, nie można użyć obu w jednym poleceniu",
      "-TF - czas zegarowy punktu zwarcia (ang. Fault Point) Gdy opcji brak",
      "      punkt znajdowany automatycznie, Sposób użycia: -TF TFparam",
      "      gdzie TFparam to czas w formacie:   dd/mm/rrrr,hh:mm:ss.zzzzzz",
      "      Przykład: Ranvel CmtrFileName -TF 19/01/2012,23:11:18.100001 lub hh:mm:ss.zzzzzz",
      "      Opcje TF i tf wykluczają się, nie można użyć obu w jednym poleceniu",
      "-th - czas względny punktu zdrowego (ang. health point), mierzony w [ms]",
      "      od daty wyzwolenia rejestracji. Liczba rzeczywista ze znakiem.",
      "      Format (+/-)ms.zzz, przykład: Ranvel -th 784.2 CmtrFileName)",
      "-tf - czas względny punktu zwarcia (ang. fault point), mierzony w [ms]",
      "      od daty wyzwolenia rejestracji. Liczba rzeczywista ze znakiem w",
      "      formacie (+/-)ms.zzz, Przykład:  Ranvel -tf 908.3 CmtrFileName",
      "-nTn  -ilość okresów funkcji okna",
      "-winLen -długość okna pomiarowgo [ms]",
      "-ft  -rodzaj zwarcia L1E,L2E,L3E,L12,L23,L31",
  };
  return lines;
}

void PrintUsage() {
  for (const char* l : UsageLines()) ConsoleLine(l);
}

// Handles the token at i. An option that takes a value moves i on to that value, so the loop in
// ScanCommandLine steps past both. Errors in an option are thrown as ELocOption with code -5.
void ParseCommandLine(const std::vector<std::string>& tokens, size_t& i, TLocOptions& opts, TLocLog& log) {
  const std::string& tok = tokens[i];
  const std::string up = UpperCase(tok);
  const size_t number = i + 1;
  // The value of an option: the next token, logged with the option; "" when missing.
  auto value = [&]() -> std::string {
    if (i + 1 >= tokens.size()) return {};
    ++i;
    log.Line(FormatText(LocText("LOG_PARAM_VALUE"), {static_cast<long>(number), up, tokens[i]}));
    return tokens[i];
  };
  auto fail = [](const std::string& text) { throw ELocOption(-5, text); };
  bool hasValue = i + 1 < tokens.size();
  // An option followed by its value is logged by value() together with it; this line logs the
  // rest, also an option whose value is missing. -TH and -th are compared as typed because case
  // separates clock time from relative time.
  if (!hasValue || !(up == "-NTN" || up == "-WINLEN" || tok == "-TH" || tok == "-th" || tok == "-TF" ||
                     tok == "-tf" || up == "-L" || up == "-FT"))
    log.Line(FormatText(LocText("LOG_PARAM"), {static_cast<long>(number), up}));

  // Code -1 with no text is the request for help: LocatorMain answers it with the usage lines
  // instead of an error.
  if (up == "?" || up == "/?") throw ELocOption(-1, "");
  if (up == "/D" || up == "/G") {
    opts.DetailedLog = true;
  } else if (up == "/W") {
    opts.WriteCopy = true;
  } else if (up == "/M") {
    opts.InvertCurrents = true;
  } else if (up == "-NTN") {
    // WindowOption is 0 until one of -nTn (1) and -winLen (2) has been read, so this refuses the
    // other option as well as a repeat of the same one.
    if (opts.WindowOption != 0)
      fail(LocText("MSG_NTN_TWICE"));
    std::string v = value();
    int32_t n = 0;
    if (!TextToInt(v, n)) fail(FormatText(LocText("MSG_NTN_BAD"), {v, NotIntegerText(v)}));
    opts.WindowOption = 1;
    opts.Periods = n;
  } else if (up == "-WINLEN") {
    if (opts.WindowOption != 0)
      fail(LocText("MSG_WINLEN_TWICE"));
    std::string v = value();
    double ms = 0;
    if (!DotStrToFloat(v, ms)) fail(NotNumberText(v, "-winLen"));
    opts.WindowOption = 2;
    opts.WindowLen = ms / 1000.0;
  } else if (tok == "-TH" || tok == "-TF") {
    bool healthy = tok == "-TH";
    std::string v = value();
    // t only proves that the text can be read. The text itself is kept, since a time of day needs
    // the recording's start, which is not loaded yet; SetTimePoint parses it again.
    double t = 0;
    std::string err;
    if (v.empty()) err = LocText("MSG_NO_DATE");
    if (v.empty() || !TryCmtrStrToDateTime(v, t, err))
      fail(FormatText(LocText("MSG_POINT_BAD"), {healthy ? "TH" : "TF", v, err}));
    (healthy ? opts.HealthyMode : opts.FaultMode) = 1;
    (healthy ? opts.HealthyText : opts.FaultText) = v;
  } else if (tok == "-th" || tok == "-tf") {
    bool healthy = tok == "-th";
    std::string v = value();
    double ms = 0;
    if (!DotStrToFloat(v, ms))
      fail(FormatText(LocText(healthy ? "MSG_HEALTHY_REL_BAD" : "MSG_FAULT_REL_BAD"), {v, NotNumberText(v)}));
    (healthy ? opts.HealthyMode : opts.FaultMode) = 2;
    (healthy ? opts.HealthyText : opts.FaultText) = v;
  } else if (up == "-L") {
    // A bare -L has to fail here: an empty LineFile tells RunLocation to use the .hdr file beside
    // the recording.
    if (!hasValue) fail(FormatText(LocText("MSG_NO_VALUE"), {tok}));
    opts.LineFile = value();
  } else if (up == "-FT") {
    std::string v = UpperCase(value());
    auto it = std::find(std::begin(LoopFileNames), std::end(LoopFileNames), v);
    if (it == std::end(LoopFileNames))
      fail(FormatText(LocText("MSG_BAD_LOOP"), {tok}));
    opts.ChosenLoop = static_cast<int>(it - std::begin(LoopFileNames));
  } else if (!tok.empty() && tok[0] == '-') {
    fail(FormatText(LocText("MSG_UNKNOWN"), {tok}));
  } else {
    // Whatever is no known switch and has no leading dash is the recording, so a path starting
    // with a slash gets here too. A later name replaces an earlier one.
    opts.RecordingName = tok;
  }
}

void ScanCommandLine(const std::vector<std::string>& tokens, TLocOptions& opts, TLocLog& log) {
  for (size_t i = 0; i < tokens.size(); ++i) ParseCommandLine(tokens, i, opts, log);
}

// ---------------------------------------------------------------- line file

void LoadLineParams(TLocRun& run, const std::string& path, TLocLog& log) {
  // Needs the recording loaded, as the channel numbers are checked against FileChannelCount. The
  // line constants are stored before the checks and the channel indexes only after all of them
  // pass, so a refused file still shows its constants in the report but leaves the indexes
  // untouched.
  TComtrParam& p = run.P;
  log.Line(LocText("LOG_LINE_LOADING") + path);
  std::string found = FindFileNoCase(path);
  if (found.empty() || !IsRegularFile(found)) {
    log.Line(LocText("LOG_LINE_MISSING") + path);
    throw Exception(FormatText(LocText("MSG_NO_LINE_FILE"), {path}));
  }
  log.Line(LocText("LOG_ANALYSIS"));
  TMemIniFile ini(found);
  p.Healthy.Name = "TG";
  p.Fault.Name = "TZ";
  // Clears both manual marks, so this has to run before RunLocation applies the time options,
  // which set them to 1.
  p.Healthy.Manual = p.Fault.Manual = 0;
  const char* s = "Settings";
  auto channel = [&](const char* key) { return ini.ReadInteger(s, key, -1); };
  int ir = channel("LOC.IR"), is = channel("LOC.IS"), it = channel("LOC.IT");
  int ur = channel("LOC.UR"), us = channel("LOC.US"), ut = channel("LOC.UT");
  int u0 = channel("LOC.U0"), i0 = channel("LOC.I0");
  p.R1 = ini.ReadFloat(s, "LOC.R1", -1);
  p.X1 = ini.ReadFloat(s, "LOC.X1", -1);
  p.R0 = ini.ReadFloat(s, "LOC.R0", -1);
  p.X0 = ini.ReadFloat(s, "LOC.X0", -1);
  p.RM = ini.ReadFloat(s, "LOC.RM", -1);
  p.XM = ini.ReadFloat(s, "LOC.XM", -1);
  p.dl = ini.ReadFloat(s, "LOC.dl", -1);
  p.RANGE = ini.ReadFloat(s, "LOC.RANGE", 150);

  const int n = run.FileChannelCount;
  // Numbers in the line file start at 1 and an absent key reads as -1, so the smallest of the
  // three tells whether one is missing.
  if (std::min({ir, is, it}) < 1) throw Exception(LocText("MSG_NO_CURRENT_NUMBERS"));
  if (std::min({ur, us, ut}) < 1) throw Exception(LocText("MSG_NO_VOLTAGE_NUMBERS"));
  if (std::min({p.R1, p.X1, p.R0, p.X0, p.RM, p.XM}) < 0) throw Exception(LocText("MSG_NO_LINE_PARAMS"));
  // A line without length has no place for a fault (and every percentage would divide by 0).
  if (!(p.dl > 0) || p.RANGE < 0) throw Exception(LocText("MSG_NO_LENGTH"));
  if (std::max({ur, us, ut}) > n)
    throw Exception(LocText("MSG_NO_VOLTAGE_CHANNELS"));
  if (std::max({ir, is, it}) > n) throw Exception(LocText("MSG_CURRENT_RANGE"));
  // The zero-sequence channels are optional: a number below 1 passes and becomes -1 further down,
  // and RebuildZeroSequence then has to supply the channel. Only a number past the last channel is
  // an error.
  if (u0 > n) throw Exception(LocText("MSG_U0_RANGE"));
  if (i0 > n) throw Exception(LocText("MSG_I0_RANGE"));

  p.IR = ir - 1, p.IS = is - 1, p.IT = it - 1;
  p.UR = ur - 1, p.US = us - 1, p.UT = ut - 1;
  p.U0 = u0 >= 1 ? u0 - 1 : -1;
  p.I0 = i0 >= 1 ? i0 - 1 : -1;
  p.Channels = {p.UR, p.US, p.UT, p.IR, p.IS, p.IT};

  auto describe = [&](const char* label, int ch, const char* fieldsKey = "LOG_FIELDS") {
    const TWorkChannel& c = run.Rec.Channels.at(static_cast<size_t>(ch));
    log.Line(std::string(label) + LocText(fieldsKey) + " AN" + Num(ch + 1) + "; " + c.Name + "; " + c.Descr);
  };
  log.Line(LocText("LOG_CURRENT_NUMBERS") + Num(ir) + "," + Num(is) + "," + Num(it));
  describe("IR", p.IR);
  describe("IS", p.IS);
  describe("IT", p.IT);
  log.Line(LocText("LOG_VOLTAGE_NUMBERS") + Num(ur) + "," + Num(us) + "," + Num(ut));
  describe("UR", p.UR);
  describe("US", p.US);
  describe("UT", p.UT);
  log.Line(LocText("LOG_I0_NUMBER") + (p.I0 >= 0 ? Num(i0) : LocText("LOG_UNDEFINED")));
  if (p.I0 >= 0) describe("I0", p.I0, "LOG_ZERO_FIELDS");
  log.Line(LocText("LOG_U0_NUMBER") + (p.U0 >= 0 ? Num(u0) : LocText("LOG_UNDEFINED")));
  if (p.U0 >= 0) describe("U0", p.U0, "LOG_ZERO_FIELDS");
}

// ---------------------------------------------------------------- time points

long SetTimePoint(const TWorkRecording& rec, const std::string& pointName, int mode, const std::string& text,
                  TLocLog& log) {
  auto fail = [&](const std::string& msg) {
    log.Line(msg);
    throw Exception(msg);
  };
  const double length = rec.Length;
  if (mode == 1) {
    double value = 0;
    std::string err;
    if (!TryCmtrStrToDateTime(text, value, err)) fail(FormatText(LocText("MSG_POINT_FORMAT"), {pointName, text, err}));
    if (text.find(',') == std::string::npos) {
      // A time of day lands on the recording's day; on a recording over midnight, on
      // the second day when it is not later than the end's time of day.
      double d0 = std::floor(rec.StartTime);
      // The recording crosses midnight when its start has a later time of day than its end.
      // Starting at 23:59:58 and lasting 5 s, it ends at 00:00:03: a given 00:00:01 is not later
      // than that, so it goes on the second day, 3 s in, while 23:59:59 stays on the first, 1 s
      // in.
      double e = rec.StartTime + length / 86400.0;
      double d1 = std::floor(e);
      double time = value - std::floor(value);
      bool second = rec.StartTime - d0 > e - d1 && time <= e - d1;
      value = (second ? d1 : d0) + time;
    }
    double t = (value - rec.StartTime) * 86400.0;
    if (!(t >= 0 && t <= length))
      fail(FormatText(LocText("MSG_POINT_OUTSIDE"), {pointName, text, CmtrDateTimeToStr(kRunCmtrRev, rec.StartTime),
                                                      CmtrDateTimeToStr(kRunCmtrRev, rec.StartTime + length / 86400.0)}));
    return rec.SampleOfTime(t);
  }
  double ms = 0;
  if (!DotStrToFloat(text, ms)) fail(FormatText(LocText("MSG_POINT_NUMBER"), {pointName, text, NotNumberText(text)}));
  // The given time counts from the trigger and samples count from the start, so the trigger's
  // delay is added: -50 ms with a delay of 200 ms is 0.15 s into the recording.
  double t = (ms + rec.TriggerDelayMs()) / 1000.0;
  // -1 marks a time outside the recording, so that it fails in the same check as a sample past the
  // last one.
  long s = t >= 0 && t <= length ? rec.SampleOfTime(t) : -1;
  // Past the last sample there is nothing to compute, as before the first.
  if (s < 0 || s >= rec.Count())
    fail(FormatText(LocText("MSG_POINT_OUTSIDE_MS"), {pointName, text}));
  return s;
}

// ---------------------------------------------------------------- the run

int RunLocation(TLocRun& run, const std::string& fileName, TLocLog& log) {
  // Everything a run writes (the report, the result file, the recomputed copy) is
  // derived anew from the recording and the line file, which it only reads: each file
  // is still replaced whole through a temporary file renamed over the old one, so a
  // stopped run leaves the old file or the new, but none is flushed to disk. Those
  // flushes cost more than the whole computation on a short recording, and what a
  // power loss might cut short the next run writes again.
  TUnflushedWrites derived;
  TComtrParam& p = run.P;
  p.RecFileName = fileName;
  p.Healthy.Name = "TG";
  p.Fault.Name = "TZ";
  const auto started = std::chrono::steady_clock::now();
  // The code the run returns if the current step throws. It must be set before each step, or the
  // failure is reported under the step before; the values do not follow the order of the steps.
  int stage = -3;
  int result = 0;
  try {
    TWorkComtrade comtrade;
    log.Line(LocText("LOG_OPENING") + fileName);
    comtrade.Load(fileName, run.Rec);
    // Taken before CreateAuxSignals adds channels: the line file's checks and the report use it to
    // tell the file's own channels from the added ones.
    run.FileChannelCount = static_cast<int>(run.Rec.Channels.size());
    log.Line(LocText("LOG_LOADED"));

    stage = -4;
    p.LineFileName = run.Opts.LineFile.empty() ? ChangeFileExt(fileName, ".hdr") : run.Opts.LineFile;
    LoadLineParams(run, p.LineFileName, log);
    CheckChannelUnits(run.Rec, p);

    stage = -2;
    log.Line(LocText("LOG_SETTING"));
    if (run.Opts.HealthyMode != 0) {
      // Set first so that, if SetTimePoint throws, the point is left with no sample rather than an
      // old one.
      p.Healthy.Sample = -1;
      p.Healthy.Manual = 1;
      p.Healthy.Sample = SetTimePoint(run.Rec, p.Healthy.Name, run.Opts.HealthyMode, run.Opts.HealthyText, log);
    }
    if (run.Opts.FaultMode != 0) {
      p.Fault.Sample = -1;
      p.Fault.Manual = 1;
      p.Fault.Sample = SetTimePoint(run.Rec, p.Fault.Name, run.Opts.FaultMode, run.Opts.FaultText, log);
    }
    log.Line(LocText("LOG_SET"));

    stage = -7;
    // Inverting comes before the zero sequence is rebuilt, so that a rebuilt I0 follows the
    // inverted phase currents; the RMS of Io is computed after both.
    if (run.Opts.InvertCurrents) InvertCurrents(run.Rec, p, log);
    stage = -8;
    RebuildZeroSequence(run.Rec, p, log);
    stage = -9;
    CreateAuxSignals(run.Rec, p, log);
    stage = -10;
    ComputeRmsIo(run.Rec, p, log);

    TFaultLoops loops(run.Rec, p, log);
    stage = -11;
    loops.ComputeKES();
    stage = -12;
    if (run.Opts.FaultMode != 0)
      loops.LocateAtFaultPoint(run.Opts.HealthyMode != 0);
    else
      loops.LocateAuto();
    stage = -41;
    loops.PointParameters();
    stage = -42;
    if (p.Fault.Status == lsFault) {
      loops.ComputeDistance();
      loops.ComputeDirection();
    }
    if (run.Opts.WriteCopy) {
      std::string copy = CopyFileName(fileName);
      log.Line(LocText("LOG_WRITING_COPY") + copy);
      // MakeSignal supplies the channels the run does not keep, for the loop computed last, so
      // loops must still exist and not compute another loop during the save. The stage is still
      // -42, so a failed save ends the run with that code and replaces its result.
      comtrade.SaveCopy(run.Rec, copy, [&](int ch, TSignal& dst, TSampleExtremes& x) { return loops.MakeSignal(ch, dst, x); },
                        loops.CopyOrder());
      log.Line(LocText("LOG_WRITTEN"));
    }
    result = ExitCodeBits(p);
    log.Line(LocText("LOG_RESULT") + Num(result));
    run.ResultText.clear();
  } catch (const std::exception& e) {
    result = stage;
    run.ResultText = CutChars(e.what(), 255);
  }

  run.ResultCode = result;
  // Only 0 gets the closing words; a positive result keeps the empty text set above, and an error
  // keeps its own message.
  if (result == 0) run.ResultText = LocText("MSG_DONE");
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // Reached after success and failure alike. What throws from here on gets no stage code but goes
  // on to LocatorMain. The log is closed before the result file is written, so a failure there
  // still leaves the log in place.
  std::string report = WriteLocReport(run);
  WriteReportFile(ChangeFileExt(fileName, ".LOC"), report);
  log.Line(LocText("LOG_RUN_TIME") + Num(static_cast<long>(ms.count())) + " [ms]");
  log.Line("");
  log.Line("");
  log.Line("");
  log.Text(report);
  log.Close();
  WriteLocResults(run, ChangeFileExt(fileName, ".LOC2"));
  return result;
}

int LocatorMain(const std::vector<std::string>& args) {
  ConsoleLine("");
  ConsoleLine(std::string("**** Ranvel ") + RanvelVersion + "  " + RanvelDate);
  ConsoleLine("");

  TLocRun run;
  std::vector<std::string> tokens(args.begin() + (args.empty() ? 0 : 1), args.end());
  for (size_t k = 0; k < args.size(); ++k) {
    if (k) run.CommandLine += ' ';
    run.CommandLine += args[k].find(' ') != std::string::npos ? "\"" + args[k] + "\"" : args[k];
  }
  TLocLog log;
  // Holding must start before the first Line below: without it, and with no file open yet, that
  // line would be dropped.
  for (const std::string& t : tokens)
    if (UpperCase(t) == "/D" || UpperCase(t) == "/G") log.Hold();
  log.Line("CommandLine: " + run.CommandLine);
  log.Line(LocText("LOG_PARAM_COUNT") + Num(static_cast<long>(tokens.size())));
  if (tokens.empty()) {
    ConsoleError("Ranvel ? - for help");
    return -1;
  }
  // The detailed log is named after the recording, once the scan has found it.
  auto openLog = [&]() {
    if (!run.Opts.DetailedLog || run.Opts.RecordingName.empty()) return true;
    return log.Open(ChangeFileExt(run.Opts.RecordingName, ".OUT"));
  };
  try {
    ScanCommandLine(tokens, run.Opts, log);
  } catch (const ELocOption& e) {
    // Opens the log only if the recording's name came before the faulty option; the held lines are
    // then written, and the log's destructor puts the file in place. Failure to open is ignored,
    // as the option's error is what gets reported.
    openLog();
    if (e.Code == -1)
      PrintUsage();
    else
      ConsoleError(e.what());
    return e.Code;
  }
  if (run.Opts.RecordingName.empty()) {
    ConsoleError("Brak parametru: Nazwa rejestracji");
    return -5;
  }
  if (!openLog()) {
    ConsoleError("Nie można utworzyć pliku " + ChangeFileExt(run.Opts.RecordingName, ".OUT"));
    ConsoleError(log.Why());
    return -1;
  }
  int code = -1;
  try {
    // The extension is replaced, so naming rec.dat or plain rec also loads rec.cfg.
    code = RunLocation(run, ChangeFileExt(run.Opts.RecordingName, ".cfg"), log);
  } catch (const ELocOption& e) {
    ConsoleError(e.what());
    return e.Code;
  }
  // A run ended by an error says why where it was started, not only in its files.
  if (code < 0 && !run.ResultText.empty()) ConsoleError(run.ResultText);
  return code;
}

// ---------------------------------------------------------------- file names

std::string FindFileNoCase(const std::string& path) {
  // The resolved name is returned only if the file can be looked at; otherwise the result is
  // empty, which LoadLineParams takes as not found.
  std::string found = ResolveFileCase(path);
  struct stat st{};
  return LookAtFile(found, st) ? found : std::string();
}

}  // namespace corvanta
