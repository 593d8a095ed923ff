#pragma once
#include <string>

namespace corvanta {

// Full path of the module (the program or a shared library) that holds address;
// "" when the address belongs to no module.
std::string ModuleFileOf(const void* address);

// The folder of that module with a trailing "/".
std::string ModuleFolderOf(const void* address);

// The folder, with a trailing "/", of the module whose code calls it: being inline,
// each program and library has its own copy of the marker, so a driver library gets
// its own folder, not the program's.
inline std::string ModulePath() {
  static const char marker = 0;
  return ModuleFolderOf(&marker);
}

// Full path of the running program.
std::string ProgramFileName();

}  // namespace corvanta
