#pragma once
// The main program's about box: the shared form with this program's file, its
// modules and the release location kept in the registry store.
#include "VkAboutForm.h"

namespace corvanta {

// The program's configuration: its file, its mask list and the two release paths of
// the registry (empty when unset).
TSoftConfig ProgramSoftConfig();

}  // namespace corvanta
