/*
 * Turns a generated fault into the files a locator run needs: a COMTRADE recording and a
 * line-parameter file. WriteRecording shapes the generated voltages and currents as the setup asks
 * (sign, unit prefix, secondary values) and saves them through TComtrade, while WriteLine writes
 * the impedances of the same fault case, so both files describe one line.
 */
#include "LocatorTesting.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <locale>
#include <vector>

#include "AsciiText.h"
#include "Comtrade.h"
#include "VkBase.h"

namespace corvanta::test {

TDateTime StartTime() {
  TDateTime day = 0;
  TryEncodeDate(2024, 5, 17, day);
  // 36930.25 seconds as a fraction of a day, about 0.42743.
  return day + (10 * 3600 + 15 * 60 + 30.25) / 86400.0;
}

void WriteRecording(const std::string& cfgPath, const TRecordingSetup& setup) {
  const TFaultCase& c = setup.Case;
  TGenerated g = GenerateFault(c);
  TComtrade rec;
  rec.FileParam.Station_Name = "Stacja Wólka";
  rec.FileParam.Rec_Dev_Id = "REJ-01";
  rec.FileParam.NominalLineFreq = c.F;
  rec.FileParam.SetStartPomTime(StartTime());
  rec.FileParam.SetWzwTime(StartTime() + 0.1 / 86400.0);
  TRateDescr* rate = rec.RateList().AddRate();
  rate->Freq = c.Fs;
  rec.FSetBufSize(static_cast<int32_t>(c.Count));
  rate->SetEndSamplNumber(static_cast<int32_t>(c.Count));
  const char* phases[3] = {"A", "B", "C"};
  for (int k = 0; k < 6; ++k) {
    const bool current = k >= 3;
    std::vector<double> v = current ? g.I[k - 3] : g.U[k];
    double scale = 1.0;
    if (current && setup.InvertCurrents)
      for (double& x : v) x = -x;
    TAnalogDescr* a = rec.AnList().AddSyg(mmINT16);
    a->SetName(setup.Names[k]);
    a->SetOpis(std::string(current ? "Prąd fazy " : "Napięcie fazy ") + phases[k % 3]);
    a->SetUnits(setup.Units[current ? 1 : 0]);
    // Trimmed only to find the prefix; the channel keeps the unit as given. In a two-letter unit
    // the first letter scales the samples: 60000 V is stored as 60 in "kV". Case matters for M and
    // m, not for k.
    const std::string unit(TrimText(setup.Units[current ? 1 : 0]));
    if (unit.size() == 2) {
      const double prefix = unit[0] == 'k' || unit[0] == 'K' ? 1e3 : unit[0] == 'M' ? 1e6 : unit[0] == 'm' ? 1e-3 : 1.0;
      for (double& x : v) x /= prefix;
    }
    a->SetPhaseIden(phases[k % 3]);
    // With a ratio of 400, a primary 800 A is stored as 2 A and the channel is marked as
    // secondary.
    if (current && setup.SecondaryRatio > 0) {
      a->Primary = setup.SecondaryRatio;
      a->Secondary = 1;
      a->PS = svSecoundary;
      scale = 1.0 / setup.SecondaryRatio;
    }
    double peak = 0;
    for (double x : v) peak = std::max(peak, std::fabs(x * scale));
    // The factor 1.2 leaves headroom: the peak becomes a raw value of about 27306, inside the
    // 32767 limit.
    a->Multipl = 1.2 * peak / 32767;
    a->Offset = 0;
    a->RangMin = -32767;
    a->RangMax = 32767;
    for (int32_t i = 0; i < static_cast<int32_t>(v.size()); ++i) a->FSetValue(i, v[static_cast<size_t>(i)] * scale);
  }
  rec.SaveToFile(cfgPath, false, setup.Format, false, false);
}

// The extra text goes in just before LOC.R1, so it must end with its own CRLF, as in
// "LOC.I0=7\r\n".
void WriteLine(const std::string& path, double length, const TFaultCase& c, const std::string& extra) {
  std::ofstream f(path, std::ios::binary);
  f.imbue(std::locale::classic());  // the file's numbers take "." whatever the locale
  f << "[SETTINGS]\r\nLINE.NAME=Linia testowa\r\nLOC.UR=1\r\nLOC.US=2\r\nLOC.UT=3\r\nLOC.IR=4\r\nLOC.IS=5\r\nLOC.IT=6\r\n"
    << extra << "LOC.R1=" << c.Z1.real() << "\r\nLOC.X1=" << c.Z1.imag() << "\r\nLOC.R0=" << c.Z0.real()
    << "\r\nLOC.X0=" << c.Z0.imag() << "\r\nLOC.RM=0\r\nLOC.XM=0\r\nLOC.dl=" << length << "\r\nLOC.RANGE=150\r\n";
}

}  // namespace corvanta::test
