#pragma once
// The texts of the OP recorder's driver: the language group "ThreadUnit" with its
// built-in Polish texts, registered when the library starts. The keys of its return
// codes and captions come first; the shared recorder code's keys follow, with this
// recorder's wording.

#include "RecorderTexts.h"

namespace corvanta::op {

void InitOpTexts();

}  // namespace corvanta::op
