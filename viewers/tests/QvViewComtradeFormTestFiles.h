#pragma once
// Recordings the viewer's tests write as ASCII COMTRADE sets (revision 1999, so a
// channel can carry a time skew), and the viewer with its settings in a test folder.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "ChartCore.h"
#include "ChartData.h"
#include "ChartTexts.h"
#include "ComtradeFiles.h"
#include "FileFormats.h"
#include "QvViewComtradeForm.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"

namespace corvanta::qvtest {

struct TAnalogPlan {
  std::string Name;
  double Amplitude = 20000;  // raw units (scale 0.001), half as much again from half-way
  double SkewUs = 0;
  std::string Units = "V";
  // A steady wave instead: the same amplitude all through, with the third and fifth
  // harmonics at these fractions of the fundamental.
  bool Steady = false;
  double Third = 0, Fifth = 0;
};

struct TDigitalPlan {
  std::string Name;
  bool Changes = true;  // changes state half-way, else stays 0
};

struct TRecordingPlan {
  std::string Station = "Stacja";
  std::string Device = "REJ1";
  std::vector<TAnalogPlan> Analog;
  std::vector<TDigitalPlan> Digital;
  int Samples = 50;
  double Rate = 1000;
  std::string Start = "10:00:00.000000";  // on 12/12/2026
};

// Writes Path (".cfg") and its ".dat" beside it.
inline void WriteRecording(const std::string& Path, const TRecordingPlan& S) {
  std::ofstream cfg(Path, std::ios::binary);
  cfg << S.Station << "," << S.Device << ",1999\r\n";
  cfg << S.Analog.size() + S.Digital.size() << "," << S.Analog.size() << "A," << S.Digital.size() << "D\r\n";
  for (size_t i = 0; i < S.Analog.size(); ++i)
    cfg << i + 1 << "," << S.Analog[i].Name << ",L" << i + 1 << ",Pole," << S.Analog[i].Units << ",0.001,0,"
        << S.Analog[i].SkewUs << ",-32767,32767,1,1,P\r\n";
  for (size_t i = 0; i < S.Digital.size(); ++i) cfg << i + 1 << "," << S.Digital[i].Name << ",,Pole,0\r\n";
  cfg << "50\r\n1\r\n" << S.Rate << "," << S.Samples << "\r\n";
  cfg << "12/12/2026," << S.Start << "\r\n12/12/2026," << S.Start << "\r\nASCII\r\n1\r\n";
  std::ofstream dat(std::filesystem::path(Path).replace_extension(".dat"), std::ios::binary);
  for (int k = 0; k < S.Samples; ++k) {
    dat << k + 1 << "," << static_cast<int64_t>(k * 1e6 / S.Rate);
    for (size_t i = 0; i < S.Analog.size(); ++i) {
      const TAnalogPlan& a = S.Analog[i];
      const double w = 2 * std::numbers::pi * 50 * k / S.Rate;
      const double wave = a.Steady ? std::sin(w) + a.Third * std::sin(3 * w) + a.Fifth * std::sin(5 * w)
                                   : (k >= S.Samples / 2 ? 1.5 : 1) * std::sin(w + i);
      dat << "," << std::lround(a.Amplitude * wave);
    }
    for (const TDigitalPlan& d : S.Digital) dat << "," << (d.Changes && k >= S.Samples / 2 ? 1 : 0);
    dat << "\r\n";
  }
}

// The first signal of the chart that Match accepts; nullptr when none.
template <class TMatch>
TSignal* FindSignal(TChartCore& Chart, TMatch Match) {
  for (int p = 0; p < Chart.Plots().Count(); ++p)
    for (int s = 0; s < Chart.Plots().GetPlot(p)->SignalCount(); ++s)
      if (TSignal* sig = Chart.Plots().GetPlot(p)->GetSignal(s); Match(*sig)) return sig;
  return nullptr;
}

// The viewer with the program settings of a test: the chart settings file in the test
// folder, the usual automatic visibility.
class ViewerFixture {
public:
  ViewerFixture() {
    InitRecordingSubsystem();
    InitChart();
    InitQvViewComtradeForm();
    Settings.ChartSettingsFile = Dir / "vkChart.ini";
    SetQvViewerSettingsSource([this] { return Settings; });
    Viewer = std::make_unique<TQvViewComtradeForm>();
    Viewer->resize(1000, 700);
  }
  ~ViewerFixture() {
    Viewer.reset();
    SetQvViewerSettingsSource(nullptr);
  }

  TempFolder Dir;
  TQvViewerSettings Settings;
  TScriptedDialogService Dialogs;
  TScopedDialogService Use{Dialogs};
  std::unique_ptr<TQvViewComtradeForm> Viewer;
};

}  // namespace corvanta::qvtest
