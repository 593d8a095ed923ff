#include "LocReport.h"

#include <cmath>

#include "ComtradeText.h"
#include "Cp1250.h"
#include "DateTime.h"
#include "IniFile.h"
#include "ModulePath.h"
#include "Round.h"
#include "SafeFile.h"
#include "VkBase.h"

namespace corvanta {

namespace {

constexpr int16_t CmtrRev = 1999;
const std::string Dashes(54, '-');

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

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
  Line("Plik wejściowy:         " + FP.RecFileName);
  Line(CutChars("Lokalizacja            " + FRec.Station, 87));
  Line(CutChars("Urz.rejestrujące       " + FRec.RecDevId, 87));
  Line("Czas wyzw.rejestr.     " + ReportTimeText(FRec.TrigTime));
  Line("");
}

void TReport::LineData() {
  Line("Parametry Linii:");
  Line("Plik konfiguracji: " + FRun.Opts.LineFile);
  Line(FP.dl >= 0 ? "Długość: " + Fixed(FP.dl, 2) + " [km]" : "Długość: ???");
  struct TConst {
    const char* label;
    const char* unknown;
    double perKm;
  };
  const TConst consts[] = {{"R = ", "R1 = ???", FP.R1}, {"R0 = ", "R0 = ???", FP.R0},
                           {"X1 = ", "X1 = ???", FP.X1}, {"X0 = ", "X0 = ???", FP.X0},
                           {"RM = ", "RM = ???", FP.RM}, {"XM = ", "XM = ???", FP.XM}};
  for (const TConst& c : consts)
    Line(c.perKm >= 0 && FP.dl >= 0 ? c.label + Fixed(c.perKm * FP.dl, 3) + " [Ohm]" : c.unknown);
  Line("");
}

void TReport::ChannelLine(const char* label, int ch) {
  if (ch < 0 || ch >= FRun.FileChannelCount) return Line(std::string(label) + " = ???");
  const TWorkChannel& c = FRec.Channels[static_cast<size_t>(ch)];
  Line(std::string(label) + ": Nr kanału=" + std::to_string(ch + 1) + "; Nazwa: " + c.Name + "  [" + c.Unit + "]");
}

// A zero-sequence channel rebuilt by the run is "auto", as one that was never named.
void TReport::ZeroLine(const char* label, int ch) {
  if (ch < 0 || ch >= FRun.FileChannelCount) return Line(std::string(label) + ": auto");
  const TWorkChannel& c = FRec.Channels[static_cast<size_t>(ch)];
  Line(std::string(label) + ": Nr kanału=" + std::to_string(ch + 1) + "; Nazwa: " + c.Name + " [" + c.Unit + "], ");
}

void TReport::Channels() {
  if (FRun.FileChannelCount > 0) {
    Line("Kanały prądowe:");
    ChannelLine("IR", FP.IR);
    ChannelLine("IS", FP.IS);
    ChannelLine("IT", FP.IT);
    ZeroLine("I0", FP.I0);
    Line("Kanały napięciowe:");
    ChannelLine("UR", FP.UR);
    ChannelLine("US", FP.US);
    ChannelLine("UT", FP.UT);
    ZeroLine("U0", FP.U0);
  }
  if (FRun.Opts.InvertCurrents) Line("UWAGA!.  PRĄD DO OBLICZEŃ JEST ODWRÓCONY");
  Line("");
}

void TReport::PointLines(const TLocPoint& point) {
  Line("  Impedancja .......................... : " +
       (point.Status > lsNoIo ? std::string("zbyt mały prąd") : Fixed(point.Z, 2) + "[om]"));
  Line("  Napięcie pętli....................... : " + Fixed(Magnitude(point.U), 1) + "[U]");
  Line("  Prąd pętli........................... : " + Fixed(Magnitude(point.I), 1) + "[A]");
  double rel = FRec.RelativeMs(point.Sample);
  Line("  Czas względny (od daty wyzwolenia)... : " + Fixed(rel, 1) + "[ms]");
  Line("  Czas zegarowy .................... : " +
       ReportTimeText(FRec.TrigTime + RoundHalfEven(rel) / 86400000.0));
  Line("  Wybór punktu " + point.Name + " do obliczeń ...: " + (point.Manual ? "manual" : "auto"));
}

void TReport::DistanceLines(double d) {
  Line("  Odległość  .......................... : " + Fixed(d, 1) + " [km]");
  Line("    procent długości linii ............ : " + Fixed(d * 100.0 / FP.dl, 1) + " [%]");
}

void TReport::Results() {
  if (FRun.ResultCode < 0) {
    Line(FRun.ResultText);
    Line("Błąd, Kod=" + std::to_string(FRun.ResultCode));
    return;
  }
  Line("Wartość graniczna impedancji " + Fixed(Magnitude(FP.ZoneE), 2) + "[om]");
  for (int l = 0; l < LoopCount; ++l) {
    const TLoopEntry& e = FP.Loops[static_cast<size_t>(l)];
    std::string s = std::string("Min.imped.pętli ") + LoopName(l) + "  ";
    if (e.Status < lsLowCurrent) s += "(t=" + Fixed(FRec.RelativeMs(e.Sample), 2) + "[ms])";
    s = PadRight(s, 40) + ": ";
    if (e.Status < lsLowCurrent) s += Fixed(e.MinZ, 2) + "[om]";
    Line(PadRight(s, 55) + LocLoopStatusText(e.Status));
  }
  Line("");
  if (FP.Fault.Status == lsNone) {
    Line("  Nie wyznaczono punktu zwarcia.");
    return;
  }
  Line(std::string("Wybrana pętla do obliczeń ............. : ") + LoopName(FP.Selected));
  Line("Punkt zwarcia");
  PointLines(FP.Fault);
  Line("Przed zwarciem");
  PointLines(FP.Healthy);
  Line("");
  Line("    Wyznaczenie miejsca zwarcia");
  Line(Dashes);
  Line("Metoda bez korekcji.");
  DistanceLines(std::fabs(FP.DistanceNoCorr));
  Line("Metoda z korekcją rezystancji przejścia.");
  DistanceLines(std::fabs(FP.DistanceCorr));
  Line(std::string("Kierunek zwarcia ...................... :") + (FP.Direction == 0 ? " do przodu" : " do tyłu"));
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

std::string ReportTimeText(double dateTime) {
  static const char* const months[12] = {"sty", "lut", "mar", "kwi", "maj", "cze",
                                         "lip", "sie", "wrz", "paź", "lis", "gru"};
  TDateTimeParts t = DecodeDateTime(dateTime);
  std::string ms = std::to_string(t.MilliSecond);
  ms.insert(0, 3 - ms.size(), '0');
  return std::to_string(t.Year) + "." + months[(t.Month + 11) % 12] + "." + Two(t.Day) + " " + Two(t.Hour) + ":" +
         Two(t.Minute) + ":" + Two(t.Second) + "," + ms;
}

std::string WriteLocReport(const TLocRun& run) { return TReport(run).Build(); }

void WriteReportFile(const std::string& path, const std::string& report) {
  try {
    WriteFileSafely(path, Utf8ToCp1250(report));
  } catch (const std::exception& e) {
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
