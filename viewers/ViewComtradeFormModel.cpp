#include "ViewComtradeFormModel.h"

#include <exception>

#include "ChartTexts.h"
#include "ComtrToWykr.h"
#include "ComtradeEx.h"
#include "ComtradeFiles.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "PaneMarkup.h"

namespace corvanta {

namespace {

constexpr std::string_view kViewComtradeFormModelGroup = "ViewComtradeUnit";

constexpr TLangText kTexts[] = {
    {"TXT_PlikComtr", "Pliki Comtrade"},
    {"TXT_PlikWszyst", "Wszystkie pliki"},
    {"TXT_001", "Otwierany plik zawiera dane,które nie mają jednorodnej podstawy czasu."},
    {"TXT_002", "Dane nie zostaną prawidłowo pokazane !"},
    {"TXT_003", "Do prezentacji tych danych użyj Duzezi2"},
    {"TXT_004", "Błąd podczas otwierania pliku"},
    {"TXT_005", "Zakładany typ pliku"},
    {"TXT_Pominiete", "Kanały bez miejsca na wykresie (ponad 200), nie pokazane:"},
    {"TXH_001", "Zapisz"},
    {"TXH_002", "Edycja kanałów"},
    {"TXH_003", "Operacje matematyczne"},
    {"TXH_004", "Analiza harmonicznych"},
    {"TXH_005", "Drukuj"},
    {"TXH_006", "Zmień częstotliwość"},
    {"TXH_007", "Otwórz"},
    {"TXH_008", "Zapisz domyślne ustawienia danych"},
    {"TXH_009", "Zapisz ustawienia danych"},
    {"TXH_010", "Wykres"},
};

std::function<TWykresGraphCfg()>& GraphCfgSource() {
  static std::function<TWykresGraphCfg()> source;
  return source;
}

}  // namespace

void SetWykresGraphCfgSource(std::function<TWykresGraphCfg()> Source) { GraphCfgSource() = std::move(Source); }

void InitViewComtradeUnit() {
  TXLangCfg& dict = GlobDictionary();
  if (!dict.Find(kViewComtradeFormModelGroup)) {
    RegisterLangGroup(dict, kViewComtradeFormModelGroup, kTexts);
  }
  // The panel says how many bands it hides in the chart's words.
  InitChart();
  // Every new viewer makes sure of its texts; the version line is listed once.
  static const bool versioned =
      (RegisterModuleVersion("$Header: viewers/ViewComtradeForm.cpp older recording viewer $"), true);
  (void)versioned;
}

std::string VcText(std::string_view Key) { return LangText(kViewComtradeFormModelGroup, Key); }

TViewComtradeModel::TViewComtradeModel(TWykresModel& Panel) : FPanel(Panel) {
  InitComtradeEx();  // the channel statistics of the extended lists
  FRecording = std::make_unique<TComtradeEx>();
  FConverter = std::make_unique<TComtrToWykr>(FPanel, *FRecording);
}

TViewComtradeModel::~TViewComtradeModel() {
  // The panel asks for samples through the converter: nothing may reach the recording now.
  FPanel.OnGetVal = nullptr;
}

TWykresGraphCfg TViewComtradeModel::Cfg() const {
  if (GraphCfg) return GraphCfg();
  return GraphCfgSource() ? GraphCfgSource()() : TWykresGraphCfg{};
}

TViewComtradeModel::TOpenResult TViewComtradeModel::Load(const std::string& FileName, int FileFormat,
                                                         const TViewMsgOut& MsgOut,
                                                         const std::function<bool()>& Cancelled) {
  TOpenResult r;
  // Every loader text ends a line; one that ends its own is passed as it is.
  auto out = [&MsgOut](const std::string& Text) {
    if (MsgOut) MsgOut(PaneMessage(Text));
  };
  auto loaded = std::make_unique<TComtradeEx>();
  try {
    int format = FileFormat;
    // A format that refuses the file may say why: the box repeats it.
    std::string why;
    if (!loaded->LoadFromFileAuto(FileName, format, out, &why)) {
      r.Kind = okNotRecognized;
      r.BoxText = VcText("TXT_004") + ": " + FileName;
      if (auto f = GetFileParser(FileFormat))
        r.BoxText += "\n" + VcText("TXT_005") + ": " + f->FileFormatName();
      if (!why.empty()) r.BoxText += "\n" + why;
      return r;
    }
    // Part of the load: a Cancel while the channels are weighed leaves what was shown.
    const TWykresGraphCfg cfg = Cfg();
    loaded->AutoVisible(cfg.ShowAnalog, cfg.ShowDigit, cfg.AnalogLevel);
    LastFormat = format;
  } catch (const std::exception& e) {
    r.Kind = Cancelled && Cancelled() ? okCancelled : okFailed;
    if (r.Kind == okFailed && MsgOut) MsgOut(PaneLine(TSeverity::Error, e.what()));
    return r;
  }
  Adopt(std::move(loaded));
  FLeftOutSaid = 0;
  r.Kind = okOpened;
  if (!FRecording->RateList().IsConstPeriod()) {
    r.VarRate = true;
    r.BoxText = VcText("TXT_001") + "\n" + VcText("TXT_002") + "\n" + VcText("TXT_003");
  }
  return r;
}

void TViewComtradeModel::Adopt(std::unique_ptr<TComtradeEx> Recording) {
  // The window listens to whichever recording it shows; the converter reads it.
  Recording->OnDrawComtrade = std::move(FRecording->OnDrawComtrade);
  FRecording->OnDrawComtrade = nullptr;
  FConverter = std::make_unique<TComtrToWykr>(FPanel, *Recording);
  FRecording = std::move(Recording);
}

std::string TViewComtradeModel::Refill() {
  const int left = FConverter->Fill();
  ApplyGraphCfg();
  // Said once per recording and count, not at every change the editor announces.
  if (left == FLeftOutSaid) return {};
  FLeftOutSaid = left;
  if (left <= 0) return {};
  return PaneLine(TSeverity::Warning, VcText("TXT_Pominiete") + " " + std::to_string(left));
}

void TViewComtradeModel::ApplyGraphCfg() {
  const TWykresGraphCfg cfg = Cfg();
  FPanel.ShowPoints = cfg.ShowPoint;
  FPanel.WyrownOkres = cfg.EquLength;
  FPanel.flWyrownOkres = cfg.EquFragment;
  FPanel.DrawMode = cfg.ConnectByLine ? dmCROSS : dmSTAIRS;
}

void TViewComtradeModel::SetPomiarBlok(int First, int Last) {
  FRecording->ViewParam.SetBegTime(First * FPanel.SamplePeriod / 1000);
  FRecording->ViewParam.SetEndTime(Last * FPanel.SamplePeriod / 1000);
}

bool TViewComtradeModel::HasValidData() const { return FRecording->DataOk(); }

TViewSaveChoice TViewComtradeModel::SavePresets() const {
  const TComtradeEx& c = *FRecording;
  TViewSaveChoice s;
  s.FileName = c.FileName;
  s.VisibleOnlyEnabled = c.GetAnList().GetVisibleCount() != c.AnList().Count() ||
                         c.GetCyList().GetVisibleCount() != c.CyfList().Count();
  s.VisibleOnly = s.VisibleOnlyEnabled;
  s.TimeSliceEnabled = s.TimeSlice = c.ViewParam.IsSet();
  s.CsvDataType = c.GetDataMode();
  return s;
}

void TViewComtradeModel::Save(const TViewSaveChoice& Choice) {
  if (Choice.FilterIndex == 2)
    FRecording->SaveToCsv(Choice.FileName, Choice.TimeSlice, Choice.VisibleOnly, Choice.CsvDataType,
                          TCsvFormat{Choice.CsvDecimalSeparator});
  else
    FRecording->SaveToFile(Choice.FileName, Choice.TimeSlice, static_cast<TDataFileFormat>(Choice.DataFormat),
                           Choice.VisibleOnly, Choice.Isa);
}

TColorMode TViewComtradeModel::NextColorMode(TColorMode Mode) {
  return Mode == pmdFullColor ? pmdHalfColor : Mode == pmdHalfColor ? pmdMono : pmdFullColor;
}

}  // namespace corvanta
