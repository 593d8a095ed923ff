/*
 * Keeps one process-wide list of version lines behind a mutex that each access takes.
 */
#include "ModuleVersions.h"

#include <mutex>

namespace corvanta {
namespace {

struct VersionList {
  std::mutex lock;
  std::vector<std::string> lines;
};

VersionList& List() {
  // Built at the first call, so registering during static initialisation finds it ready.
  static VersionList list;
  return list;
}

}  // namespace

void InitModuleVersions() {
  {
    // Released before the registration below, which takes the same non-recursive mutex and would
    // deadlock.
    std::lock_guard<std::mutex> g(List().lock);
    List().lines.clear();
  }
  RegisterModuleVersion("$Id: ModuleVersions.cpp $");
}

void RegisterModuleVersion(std::string_view HeaderLine) {
  std::string_view line = HeaderLine.size() >= 2 ? HeaderLine.substr(0, HeaderLine.size() - 2)
                                                 : std::string_view();
  std::lock_guard<std::mutex> g(List().lock);
  List().lines.emplace_back(line);
}

void GetModuleVersions(std::vector<std::string>& Strings) {
  std::lock_guard<std::mutex> g(List().lock);
  Strings = List().lines;
}

}  // namespace corvanta
