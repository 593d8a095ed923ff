/*
 * Lets a message through unless it repeats the last one.
 */
#include "ReportOnce.h"

namespace corvanta {

bool TReportOnce::Pass(std::string_view Text) {
  if (FHeld && Text == FLast) return false;
  FLast.assign(Text);
  FHeld = true;
  return true;
}

}  // namespace corvanta
