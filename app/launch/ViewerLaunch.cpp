#include "ViewerLaunch.h"

#include <QMdiArea>
#include <algorithm>
#include <filesystem>

#include "ComtradeEdit.h"
#include "ProgCfg.h"
#include "QvViewComtradeForm.h"
#include "SaveComtradeDialog.h"
#include "WindowKinds.h"

namespace corvanta {

namespace {

TQvViewerSettings ProgramViewerSettings() {
  TProgCfg& cfg = ProgCfg();
  const TGraphCfg& graph = cfg.GetGraphCfg();
  TQvViewerSettings s;
  s.ShowAnalog = graph.ShowAnalog;
  s.ShowDigit = graph.ShowDigit;
  s.AnalogLevel = graph.AnalogLevel;
  s.ZoomLimitOn = graph.ZoomLimitOn;
  s.MaxZoom = graph.MaxZoom;
  // One chart settings file for every viewer, beside the program settings.
  s.ChartSettingsFile = (std::filesystem::path(cfg.GetCfgFileName()).parent_path() / "vkChart.ini").string();
  s.FaultLoc = cfg.FaultLoc;
  return s;
}

}  // namespace

QSize ViewerInitialSize(const QMdiArea* Area) {
  // Most of the area, so that a recording's plots can be read; a remembered frame
  // replaces it when the window is placed.
  const QSize least(900, 600);
  if (!Area) return least;
  const QSize room = Area->viewport()->size();
  return QSize(std::max(least.width(), room.width() * 17 / 20), std::max(least.height(), room.height() * 17 / 20));
}

void InitViewerLaunch() {
  InitQvViewComtradeForm();
  // The recording editor's texts are in the dictionary from the start, so that the
  // language files hold them and a language reaches them.
  InitComtradeEditUnit();
  // Both viewers save through this dialog; its texts join the dictionary before a language loads.
  InitSaveComtradeDialog();
  SetQvViewerSettingsSource(ProgramViewerSettings);
  // Viewers remember their frames in the program settings, as the device windows do.
  SetMdiPlaceFileSource([] { return ProgCfg().GetCfgFileName(); });
  // "Viewer version 2" of the program settings (the main window's choice).
  TWindowKindDef def = ViewerWindowKind<TQvViewComtradeForm>(
      [](QWidget* Owner) { return ViewerInitialSize(Owner ? Owner->findChild<QMdiArea*>() : nullptr); });
  RegisterWindowKind(TWindowKind::Viewer2, std::move(def));
}

}  // namespace corvanta
