#pragma once
// Small tools the configuration trees of both record versions share.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "DotNumber.h"
#include "HxStrUtils.h"
#include "PaneMarkup.h"
#include "SettingsTools.h"

namespace corvanta::cfgtree {

inline std::string Fmt(const char* F, unsigned A, unsigned B = 0) {
  char b[64];
  std::snprintf(b, sizeof b, F, A, B);
  return b;
}

// A float field as the shortest text that reads back as the same float (at most nine
// significant digits), so a value written back unedited keeps its bytes.
inline double Fl(float V) {
  double d = 0;
  for (int digits = 6; digits <= 9; ++digits)
    if (DotStrToFloat(FloatToStrGeneral(V, digits), d) && static_cast<float>(d) == V) return d;
  return V;  // not a number: as it is
}

inline TSettItem* Hidden(TSettItem* I) {
  if (I) I->Tool().FSetIsVisible(false);
  return I;
}

// A value the record keeps in thousandths (milliseconds), or whole.
inline TSettItem* Step(TSettItem* I, std::string_view S) {
  if (I) I->FGetFTool().FSetStep(S);
  return I;
}

inline TSettItem* Rule(TSettItem* I, std::string_view R) {
  if (I) I->Tool().FSetEnabRegule(R);
  return I;
}

// Rounds values for narrower record fields; one that does not fit is reported with
// its setting's path (Message: the text in front) and spoils the whole store (Fits),
// which goes on to report more.
struct TNarrow {
  std::string Message;
  bool Fits = true;
  int64_t operator()(TSettGroup& G, std::string_view Name, double V, double Lo, double Hi) {
    const double r = std::round(V);
    if (r >= Lo && r <= Hi) return static_cast<int64_t>(r);
    const std::string said = Message + ":" + G.GetIdPath() + "\\" + std::string(Name);
    G.DoMsgOut(PaneLine(TSeverity::Error, said));
    // The first one is the answer's reason.
    if (Fits) G.SetCfgIsWrong(said);
    Fits = false;
    return 0;
  }
};

}  // namespace corvanta::cfgtree
