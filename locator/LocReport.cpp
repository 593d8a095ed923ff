/*
 * Turns a finished TLocRun into text: a report for people in code page 1250, and an ini result
 * file of keys and values. TReport gathers the report line by line in one string, with its words
 * taken from LocText, and WriteReportFile puts that string on disk. WriteLocResults reads the same
 * run directly and does not use the report. Both also serve a run that stopped early, so a
 * negative ResultCode, an absent channel and an unknown line constant each have a form of their
 * own in the output.
 */
#include "LocReport.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "ComtradeLang.h"
#include "ComtradeText.h"
#include "Cp1250.h"
#include "DateTime.h"
#include "FormatText.h"
#include "LocTexts.h"
#include "IniFile.h"
#include "Language.h"
#include "ModulePath.h"
#include "Round.h"
#include "SafeFile.h"
#include "VkBase.h"

namespace corvanta {

namespace {

constexpr int16_t CmtrRev = 1999;
const std::string Dashes(54, '-');

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Keeps references into the run, so the run must outlive it. FText only grows: a second Build on
// the same object would return the report twice over.
class TReport {
public:
  explicit TReport(const TLocRun& run) : FRun(run), FP(run.P), FRec(run.Rec) {}
  std::string Build();

private:
  void Line(const std::string& text) { FText += text + "\r\n"; }
  std::string Fixed(double v, int precision) const { return FixedText(v, precision); }
  void Header();
  void LineData();
  void Channels();
  void Results();
  void PointLines(const TLocPoint& point);
  void DistanceLines(double d);
  void ChannelLine(const char* label, int ch);
  void ZeroLine(const char* label, int ch);

  const TLocRun& FRun;
  const TComtrParam& FP;
  const TWorkRecording& FRec;
  std::string FText;
};

void TReport::Header() {
  Line("          Vorntek");
  Line(std::string("      Ranvel  v=") + RanvelVersion + "    " + RanvelDate);
  Line(Dashes);
  Line("");
  Line(LocText("INPUT_FILE") + FP.RecFileName);
  Line(CutChars(LocText("LOCATION") + FRec.Station, 87));
  Line(CutChars(LocText("REC_DEVICE") + FRec.RecDevId, 87));
  Line(LocText("TRIG_TIME") + ReportTimeText(FRec.TrigTime));
  Line("");
}

void TReport::LineData() {
  Line(LocText("LINE_PARAMS"));
  Line(LocText("LINE_FILE") + FRun.Opts.LineFile);
  Line(LocText("LENGTH") + (FP.dl >= 0 ? Fixed(FP.dl, 2) + " [km]" : "???"));
  struct TConst {
    const char* label;
    const char* unknown;
    double perKm;
  };
  const TConst consts[] = {{"R = ", "R1 = ???", FP.R1}, {"R0 = ", "R0 = ???", FP.R0},
                           {"X1 = ", "X1 = ???", FP.X1}, {"X0 = ", "X0 = ???", FP.X0},
                           {"RM = ", "RM = ???", FP.RM}, {"XM = ", "XM = ???", FP.XM}};
  // The constants are per km and the report gives the whole line: 0.4 over 25 km prints 10.000
  // [Ohm]. LoadLineParams reads an absent value as -1, and without a length no product can be
  // formed, so each constant is then shown as unknown.
  for (const TConst& c : consts)
    Line(c.perKm >= 0 && FP.dl >= 0 ? c.label + Fixed(c.perKm * FP.dl, 3) + " [Ohm]" : c.unknown);
  Line("");
}

void TReport::ChannelLine(const char* label, int ch) {
  // Indexes count from 0, the printed numbers from 1. The bound is the file's own channel count
  // and not the size of Channels, which also holds the channels the run has added.
  if (ch < 0 || ch >= FRun.FileChannelCount) return Line(std::string(label) + " = ???");
  const TWorkChannel& c = FRec.Channels[static_cast<size_t>(ch)];
  Line(FormatText(LocText("CHANNEL"), {label, ch + 1, c.Name}) + "  [" + c.Unit + "]");
}

// A zero-sequence channel rebuilt by the run is "auto", as one that was never named.
void TReport::ZeroLine(const char* label, int ch) {
  if (ch < 0 || ch >= FRun.FileChannelCount) return Line(std::string(label) + ": auto");
  const TWorkChannel& c = FRec.Channels[static_cast<size_t>(ch)];
  Line(FormatText(LocText("CHANNEL"), {label, ch + 1, c.Name}) + " [" + c.Unit + "], ");
}

void TReport::Channels() {
  if (FRun.FileChannelCount > 0) {
    Line(LocText("CURRENT_CHANNELS"));
    ChannelLine("IR", FP.IR);
    ChannelLine("IS", FP.IS);
    ChannelLine("IT", FP.IT);
    ZeroLine("I0", FP.I0);
    Line(LocText("VOLTAGE_CHANNELS"));
    ChannelLine("UR", FP.UR);
    ChannelLine("US", FP.US);
    ChannelLine("UT", FP.UT);
    ZeroLine("U0", FP.U0);
  }
  if (FRun.Opts.InvertCurrents) Line(LocText("INVERTED"));
  Line("");
}

void TReport::PointLines(const TLocPoint& point) {
  // Statuses are compared by their order: those past lsNoIo, lsNone among them, get words in place
  // of an impedance.
  Line(LocText("IMPEDANCE") + (point.Status > lsNoIo ? LocText("LOW_CURRENT") : Fixed(point.Z, 2) + LocText("OHM")));
  // The loop's voltage in volts, as its current in amperes.
  Line(LocText("LOOP_VOLTAGE") + Fixed(Magnitude(point.U), 1) + "[V]");
  Line(LocText("LOOP_CURRENT") + Fixed(Magnitude(point.I), 1) + "[A]");
  double rel = FRec.RelativeMs(point.Sample);
  Line(LocText("RELATIVE_TIME") + Fixed(rel, 1) + "[ms]");
  // Date-times count in days, so milliseconds are divided by 86400000. The offset is first rounded
  // to whole milliseconds, half to even: 12.5 adds 12 and 13.5 adds 14.
  Line(LocText("CLOCK_TIME") + ReportTimeText(FRec.TrigTime + RoundHalfEven(rel) / 86400000.0));
  Line(FormatText(LocText("POINT_CHOICE"), {point.Name, LocText(point.Manual ? "MANUAL" : "AUTO")}));
}

void TReport::DistanceLines(double d) {
  Line(LocText("DISTANCE") + Fixed(d, 1) + " [km]");
  // The division relies on LoadLineParams having refused a length that is not above 0; a run that
  // ended in an error does not get here. 12.5 km on a 50 km line gives 25.0 [%].
  Line(LocText("LINE_PERCENT") + Fixed(d * 100.0 / FP.dl, 1) + " [%]");
}

void TReport::Results() {
  if (FRun.ResultCode < 0) {
    Line(FRun.ResultText);
    Line(LocText("ERROR_CODE") + std::to_string(FRun.ResultCode));
    return;
  }
  Line(LocText("BOUNDARY") + Fixed(Magnitude(FP.ZoneE), 2) + LocText("OHM"));
  for (int l = 0; l < LoopCount; ++l) {
    const TLoopEntry& e = FP.Loops[static_cast<size_t>(l)];
    std::string s = LocText("LOOP_MIN") + LoopName(l) + "  ";
    if (e.Status < lsLowCurrent) s += "(t=" + Fixed(FRec.RelativeMs(e.Sample), 2) + "[ms])";
    // Columns are padded, not cut: 40 characters, then ": ", then the impedance up to column 55,
    // then the status. A loop with too little current has no time or impedance, yet its status
    // still lines up.
    s = PadRight(s, 40) + ": ";
    if (e.Status < lsLowCurrent) s += Fixed(e.MinZ, 2) + LocText("OHM");
    Line(PadRight(s, 55) + LocLoopStatusText(e.Status));
  }
  Line("");
  if (FP.Fault.Status == lsNone) {
    Line(LocText("NO_FAULT_POINT"));
    return;
  }
  Line(LocText("SELECTED_LOOP") + LoopName(FP.Selected));
  Line(LocText("FAULT_POINT"));
  PointLines(FP.Fault);
  Line(LocText("HEALTHY_POINT"));
  PointLines(FP.Healthy);
  Line("");
  Line(LocText("FAULT_PLACE"));
  Line(Dashes);
  Line(LocText("NO_CORRECTION"));
  // The sign is dropped from both distances, so the side of the fault is told by the direction
  // line alone.
  DistanceLines(std::fabs(FP.DistanceNoCorr));
  Line(LocText("CORRECTION"));
  DistanceLines(std::fabs(FP.DistanceCorr));
  Line(LocText("DIRECTION") + LocText(FP.Direction == 0 ? "FORWARD" : "BACKWARD"));
}

std::string TReport::Build() {
  Header();
  LineData();
  Channels();
  Results();
  Line("");
  return FText;
}

// Values of the result file stay on one line.
std::string IniValue(const std::string& text) {
  std::string v = Utf8ToCp1250(text);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  return v;
}

}  // namespace

void InitRanvelTexts() {
  InitLocatorTexts();
  AddDataFileParsersLanguageGroup();
}

std::string LocLoopStatusText(uint8_t status) {
  static constexpr const char* keys[] = {"STATUS_FAULT", "STATUS_UNSTABLE", "STATUS_OUTSIDE", "STATUS_NO_IO",
                                         "STATUS_LOW_CURRENT"};
  // The status is the index into keys, so their order must follow the status values; 5 and above
  // give an empty text.
  return status < std::size(keys) ? LocText(keys[status]) : std::string();
}

std::string LocatorLanguage() {
  const char* told = std::getenv("CORVANTA_LANGUAGE");
  return told && *told ? std::string(told) : TLanguageList::GetDefaultLanguage();
}

std::string ReportTimeText(double dateTime) {
  std::vector<std::string> months;
  const std::string names = LocText("MONTHS");
  // Cuts the names at each bar: "sty|lut" gives "sty" from 0 to 3, then goes on at 4. No bar
  // follows the last name, so npos is brought down to the text's length, which also ends the loop.
  for (size_t from = 0, to; months.size() < 12; from = to + 1) {
    to = std::min(names.find('|', from), names.size());
    months.push_back(names.substr(from, to - from));
    if (to == names.size()) break;
  }
  months.resize(12);  // a translation short of months leaves them blank
  TDateTimeParts t = DecodeDateTime(dateTime);
  std::string ms = std::to_string(t.MilliSecond);
  // 7 becomes "007". The count 3 - size is unsigned, so the number must not have more than three
  // digits, as 0 to 999 ensures.
  ms.insert(0, 3 - ms.size(), '0');
  // Month 1 takes entry 0 and month 12 entry 11; the remainder keeps even a month 0 inside the
  // table.
  return std::to_string(t.Year) + "." + months[(t.Month + 11) % 12] + "." + Two(t.Day) + " " + Two(t.Hour) + ":" +
         Two(t.Minute) + ":" + Two(t.Second) + "," + ms;
}

std::string WriteLocReport(const TLocRun& run) { return TReport(run).Build(); }

void WriteReportFile(const std::string& path, const std::string& report) {
  try {
    WriteFileSafely(path, Utf8ToCp1250(report));
  } catch (const std::exception& e) {
    // RunLocation calls this outside its own try block, so the exception goes on to LocatorMain,
    // which prints it and returns -1.
    throw ELocOption(-1, e.what());
  }
}

void WriteLocResults(const TLocRun& run, const std::string& path) {
  const TComtrParam& p = run.P;
  const TWorkRecording& rec = run.Rec;
  const int code = run.ResultCode;
  TMemIniFile ini;
  ini.SetFileName(path);
  auto put = [&](const char* section, const char* key, const std::string& value) {
    ini.WriteString(section, key, IniValue(value));
  };
  auto time = [&](double t) { return CmtrDateTimeToStr(CmtrRev, t); };
  put("FAULT_LOC", "NAME", ProgramFileName());
  put("FAULT_LOC", "VER", RanvelVersion);
  put("FAULT_LOC", "DATE", RanvelDate);
  put("PARAMS", "REC_FILE", p.RecFileName);
  put("PARAMS", "REC_FILE_FORMAT", "COMTRADE");
  put("PARAMS", "COMMAND_LINE", run.CommandLine);
  put("PARAMS", "STATION", rec.Station);
  put("PARAMS", "REC_DEV_ID", rec.RecDevId);
  put("PARAMS", "REC_START_TIME", time(rec.StartTime));
  put("PARAMS", "REC_TRIG_TIME", time(rec.TrigTime));
  put("PARAMS", "INVERT_CURRENT", run.Opts.InvertCurrents ? "1" : "0");
  put("LOC_RESULTS", "RET_CODE", std::to_string(code));
  put("LOC_RESULTS", "RET_TXT", run.ResultText);
  ini.WriteFloat("LOC_RESULTS", "Z_BOUNDARY", Magnitude(p.ZoneE));
  // Only a positive exit code carries a loop; 0 and errors write -1 and an empty name. Skipping
  // two characters requires every fault type name to have at least two.
  put("LOC_RESULTS", "FAULT_TYPE", std::to_string(code > 0 ? p.Selected : -1));
  put("LOC_RESULTS", "FAULT_TYPE_TXT", code > 0 ? std::string(FaultTypeName(p.Selected) + 2) : "");
  // After an error neither point is valid, whatever the run had found before it.
  bool tf = code >= 0 && p.Fault.Status == lsFault;
  bool th = code >= 0 && p.Healthy.Status == lsFault;
  put("LOC_RESULTS", "TF_VALID", tf ? "1" : "0");
  put("LOC_RESULTS", "TF", tf ? time(rec.ClockTime(p.Fault.Sample)) : "");
  put("LOC_RESULTS", "TH_VALID", th ? "1" : "0");
  put("LOC_RESULTS", "TH", th ? time(rec.ClockTime(p.Healthy.Sample)) : "");
  try {
    ini.UpdateFile();
  } catch (const std::exception& e) {
    throw ELocOption(-1, e.what());
  }
}

}  // namespace corvanta
