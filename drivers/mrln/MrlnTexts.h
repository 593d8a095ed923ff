#pragma once
// The texts of the Mrln device logic: the language group "ThreadUnit" with its built-in
// Polish texts, registered when the library starts.

#include "RecorderTexts.h"

namespace corvanta {

// Registers the Mrln driver's texts (once per dictionary).
void InitThreadUnitTexts();

}  // namespace corvanta
