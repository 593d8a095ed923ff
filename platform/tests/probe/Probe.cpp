// A small library the platform tests load: it answers with its own module folder,
// as a driver library asks for the folder it was loaded from.
#include <string>

#include "Export.h"
#include "ModulePath.h"

namespace {
std::string folder;
}

CORVANTA_EXPORT const char* ProbeModulePath() {
  folder = corvanta::ModulePath();
  return folder.c_str();
}
