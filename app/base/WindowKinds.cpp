/*
 * Keeps a table of callbacks per window kind, through which windows are recognised and given their
 * settings without naming their classes here.
 */
#include "WindowKinds.h"

#include <QMdiSubWindow>
#include <QTimer>
#include <map>

#include "SmartMDIChildForm.h"

namespace corvanta {

namespace {
// A function-local static is built on the first call, so registering works whatever the
// initialisation order of other units.
std::map<TWindowKind, TWindowKindDef>& Kinds() {
  static std::map<TWindowKind, TWindowKindDef> kinds;
  return kinds;
}
}  // namespace

void RegisterWindowKind(TWindowKind Kind, TWindowKindDef Def) {
  if (!Def.Create) Kinds().erase(Kind);
  else Kinds()[Kind] = std::move(Def);
}

const TWindowKindDef* FindWindowKind(TWindowKind Kind) {
  auto it = Kinds().find(Kind);
  return it == Kinds().end() ? nullptr : &it->second;
}

void CloseWhenShown(TSmartMDIChildForm& Window) {
  // Runs from the event loop; Window as context cancels it if destroyed first.
  QTimer::singleShot(0, &Window, [w = &Window] {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget())) frame->close();
    else w->close();
  });
}

void ApplyWindowSettings(TSmartMDIChildForm& Window) {
  std::string shown;
  for (auto& [kind, def] : Kinds())
    if (def.ApplySettings && def.ShownFile && def.ShownFile(Window, shown)) def.ApplySettings(Window);
}

}  // namespace corvanta
