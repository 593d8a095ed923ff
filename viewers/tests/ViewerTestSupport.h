#pragma once
// Recordings made in the tests: sines of a chosen rate, length and harmonic content;
// and a user who cancels a long load.
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ComtradeEx.h"
#include "Language.h"
#include "LoadProgress.h"
#include "XObject.h"

namespace corvanta::viewtest {

// The elements of a language file, registered once for the whole test program.
inline void RegisterLanguageElements() {
  static const bool once = (InitXObject(), InitLanguage(), true);
  (void)once;
}

struct TSine {
  std::string Name;
  std::string Unit = "V";
  double Ampl = 1;         // peak of the fundamental
  double Third = 0;        // peak of the third harmonic, a fraction of Ampl
  double Range = 2;        // the channel's range (half span)
  uint32_t Color = 0x0000FF;
};

// A recording of freq Hz with one segment per entry of counts, line frequency 50 Hz,
// the view window over all of it.
inline std::unique_ptr<TComtradeEx> MakeRecording(const std::vector<TSine>& sines, double freq = 4000,
                                                  std::vector<int32_t> counts = {4000}) {
  InitComtradeEx();
  auto c = std::make_unique<TComtradeEx>();
  c->FileName = "/tmp/test-recording.cfg";
  c->FileParam.Station_Name = "Stacja";
  c->FileParam.Rec_Dev_Id = "REJ1";
  c->FileParam.SetStartPomTime(46368.5);  // 12 December 2026, noon
  int32_t end = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    TRateDescr* r = c->RateList().AddRate();
    r->Freq = i == 0 ? freq : freq / 2;
    end += counts[i];
    r->SetEndSamplNumber(end);
  }
  c->FSetBufSize(end);
  for (const TSine& s : sines) {
    TAnalogDescr* a = c->AnList().AddSyg(mmINT16);
    a->SetName(s.Name);
    a->SetUnits(s.Unit);
    a->RangMin = -32767;
    a->RangMax = 32767;
    a->Multipl = s.Range / 32767;
    a->Offset = 0;
    a->PenColor = s.Color;
    for (int32_t k = 0; k < end; ++k) {
      const double t = c->RateList().Time(k);
      const double w = 2 * std::numbers::pi * 50 * t;
      a->FSetValue(k, s.Ampl * (std::sin(w) + s.Third * std::sin(3 * w)));
    }
  }
  c->ViewParam.SetBegTime(0);
  c->ViewParam.SetEndTime(c->RateList().GetTotalTime());
  return c;
}

inline TCyfrDescr* AddDigital(TComtrade& c, const std::string& name, bool changes) {
  TCyfrDescr* d = c.CyfList().AddSyg();
  d->SetName(name);
  for (int32_t k = 0; k < d->BufferSize(); ++k) d->FSetValue(k, changes && k > d->BufferSize() / 2);
  return d;
}

// A large BINARY set: two analog channels, Samples records of 12 bytes.
inline void WriteLargeSet(const std::string& Cfg, int Samples) {
  std::ofstream cfg(Cfg, std::ios::binary);
  cfg << "Stacja,REJ9,1999\r\n2,2A,0D\r\n1,U1,L1,,V,0.001,0,0,-32767,32767,1,1,P\r\n"
         "2,I1,L1,,A,0.001,0,0,-32767,32767,1,1,P\r\n50\r\n1\r\n1000,"
      << Samples << "\r\n12/12/2026,10:00:00.000000\r\n12/12/2026,10:00:00.000000\r\nBINARY\r\n1\r\n";
  std::string dat(size_t(Samples) * 12, '\0');
  for (int k = 0; k < Samples; ++k) {
    const uint32_t n = uint32_t(k + 1), t = uint32_t(k) * 1000;
    std::memcpy(&dat[size_t(k) * 12], &n, 4);
    std::memcpy(&dat[size_t(k) * 12 + 4], &t, 4);
    dat[size_t(k) * 12 + 8] = char(k & 0x7F);
  }
  std::ofstream(std::filesystem::path(Cfg).replace_extension(".dat"), std::ios::binary) << dat;
}

// While one lives, the viewer's progress box never shows (however slow the machine):
// what a test watches meanwhile is the work's own.
class TBoxKeptAway {
public:
  TBoxKeptAway() { TLoadProgress::ShowAfterMs = 3600 * 1000; }
  ~TBoxKeptAway() { TLoadProgress::ShowAfterMs = FWas; }
  TBoxKeptAway(const TBoxKeptAway&) = delete;
  TBoxKeptAway& operator=(const TBoxKeptAway&) = delete;

private:
  const int FWas = TLoadProgress::ShowAfterMs;
};

// A user before a long load or save: the viewer's progress box shows at once and is
// brought up to date at every piece read or written; once part of the work is done, the
// user reads the box and clicks Cancel (or, with Cancels false, only notes each value
// it shows). The box's timings come back when the user goes.
class TCancellingUser {
public:
  TCancellingUser()
      : FShowAfterMs(TLoadProgress::ShowAfterMs), FRefreshMs(TLoadProgress::RefreshMs), FPumpMs(TLoadProgress::PumpMs) {
    TLoadProgress::ShowAfterMs = 0;
    TLoadProgress::RefreshMs = 0;
    TLoadProgress::PumpMs = 0;
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
  }
  ~TCancellingUser() {
    TLoadProgress::ShowAfterMs = FShowAfterMs;
    TLoadProgress::RefreshMs = FRefreshMs;
    TLoadProgress::PumpMs = FPumpMs;
  }
  TCancellingUser(const TCancellingUser&) = delete;
  TCancellingUser& operator=(const TCancellingUser&) = delete;

  // Watches Viewer's box until Stop, forgetting what an earlier box showed.
  void Watch(QWidget* Viewer) {
    FViewer = Viewer;
    ShownValue = -1;
    Label.clear();
    CancelText.clear();
    Values.clear();
    FTimer.start(0);
  }
  void Stop() { FTimer.stop(); }

  bool Cancels = true;
  // What the box showed when the user cancelled; ShownValue -1 when it never did.
  int ShownValue = -1;
  std::string Label, CancelText;
  // Every value the box showed while watched (not repeated).
  std::vector<int> Values;

private:
  void Look() {
    auto* box = FViewer ? FViewer->findChild<QProgressDialog*>("LoadProgress") : nullptr;
    if (!box || !box->isVisible() || box->value() <= 0) return;
    if (Values.empty() || Values.back() != box->value()) Values.push_back(box->value());
    if (!Cancels) return;
    // Part of the way: the user has seen enough.
    ShownValue = box->value();
    Label = box->labelText().toStdString();
    if (auto* cancel = box->findChild<QPushButton*>()) {
      CancelText = cancel->text().toStdString();
      cancel->click();
    }
  }

  const int FShowAfterMs, FRefreshMs, FPumpMs;
  QTimer FTimer;
  QWidget* FViewer = nullptr;
};

}  // namespace corvanta::viewtest
