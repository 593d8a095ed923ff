#include "Viewer1Launch.h"

#include "ProgCfg.h"
#include "ViewComtradeForm.h"
#include "WindowKinds.h"

namespace corvanta {

namespace {

TWykresGraphCfg ProgramGraphCfg() {
  const TGraphCfg& g = ProgCfg().GetGraphCfg();  // with the period of the system frequency
  TWykresGraphCfg c;
  c.ShowAnalog = g.ShowAnalog;
  c.ShowDigit = g.ShowDigit;
  c.AnalogLevel = g.AnalogLevel;
  c.ShowPoint = g.ShowPoint;
  c.EquLength = g.EquLength;
  c.EquFragment = g.EquFragment;
  c.ConnectByLine = g.ConnectByLine;
  return c;
}

}  // namespace

void InitViewer1Launch() {
  InitViewComtradeUnit();
  SetWykresGraphCfgSource(ProgramGraphCfg);
  // Viewers remember their frames in the program settings, as the device windows do.
  SetMdiPlaceFileSource([] { return ProgCfg().GetCfgFileName(); });
  TWindowKindDef def = ViewerWindowKind<TViewComtradeForm>();
  def.ApplySettings = [](TSmartMDIChildForm& W) {
    if (auto* w = dynamic_cast<TViewComtradeForm*>(&W)) w->ApplyGraphCfg();
  };
  RegisterWindowKind(TWindowKind::Viewer1, std::move(def));
}

}  // namespace corvanta
