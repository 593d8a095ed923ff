/*
 * Finds the file of the running program or of a loaded module through the Linux loader and /proc,
 * and derives the module's folder from it.
 */
#include "ModulePath.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace corvanta {

std::string ProgramFileName() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminating zero, so the length comes from its result.
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string ModuleFileOf(const void* address) {
  Dl_info info;
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return "";
  // The program itself has an empty name in the loader's list.
  if (!map || !map->l_name || !*map->l_name) return ProgramFileName();
  char* real = realpath(map->l_name, nullptr);
  // When the path cannot be resolved, the loader's own name is returned as it stands.
  if (!real) return map->l_name;
  std::string path(real);
  free(real);
  return path;
}

std::string ModuleFolderOf(const void* address) {
  std::string file = ModuleFileOf(address);
  size_t slash = file.rfind('/');
  // Keeps the slash: "/a/b/x.so" gives "/a/b/".
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace corvanta
