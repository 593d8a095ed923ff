#include "ViewerLaunch.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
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
  TWindowKindDef def;
  def.Create = [](QWidget* Owner) -> TSmartMDIChildForm* {
    auto* w = new TQvViewComtradeForm(Owner);
    w->resize(ViewerInitialSize(Owner ? Owner->findChild<QMdiArea*>() : nullptr));
    return w;
  };
  def.ShownFile = [](TSmartMDIChildForm& W, std::string& Name) {
    auto* w = dynamic_cast<TQvViewComtradeForm*>(&W);
    if (w) Name = w->GetFileName();
    return w != nullptr;
  };
  def.Open = [](TSmartMDIChildForm& W, const std::string& Name, int ParserIndex) {
    auto* w = dynamic_cast<TQvViewComtradeForm*>(&W);
    if (!w || w->OpenFileAs(Name, ParserIndex) || !w->LoadCancelled() || w->Data().RecordingCount() > 0) return;
    // A window made for a load the user cancelled goes: the program is as it was. It
    // is being put on the screen now, so it goes once that is done.
    QTimer::singleShot(0, w, [w] {
      if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget())) frame->close();
      else w->close();
    });
  };
  RegisterWindowKind(TWindowKind::Viewer2, std::move(def));
}

}  // namespace corvanta
