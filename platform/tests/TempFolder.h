#pragma once
// Temporary places the tests of every subsystem share: a fresh folder, and a
// configuration folder (with its registry store) and a runtime folder that the process
// uses while it lives.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

#include "Registry.h"
#include "SerialPorts.h"

// A fresh folder under the system's temporary folder, removed with everything in it,
// also what a test left without write permission.
class TempFolder {
public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvanta-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
    Path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(Path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string operator/(const std::string& name) const { return Path + "/" + name; }
  std::string File(const std::string& name) const { return *this / name; }

  std::string Path;
};

// The permission bits of what stands at Path (a link's own), 0 when nothing does.
inline unsigned ModeOf(const std::string& Path) {
  struct stat st {};
  if (lstat(Path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A temporary folder that the environment variable Var names while this object lives;
// the earlier setting comes back afterwards.
class TempEnvFolder : public TempFolder {
public:
  explicit TempEnvFolder(const char* Var) : FVar(Var) {
    if (const char* old = std::getenv(FVar)) FOld = old;
    setenv(FVar, Path.c_str(), 1);
  }
  ~TempEnvFolder() {
    if (FOld) setenv(FVar, FOld->c_str(), 1);
    else unsetenv(FVar);
  }

private:
  const char* FVar;
  std::optional<std::string> FOld;
};

// A configuration folder of the test's own (XDG_CONFIG_HOME), so that the registry
// store is the test's own.
class TempConfigHome : public TempEnvFolder {
public:
  TempConfigHome() : TempEnvFolder("XDG_CONFIG_HOME") {}

  // Names a device path as port "COM n", in place of any other path of that name.
  void MapPort(int n, const std::string& path) {
    corvanta::TRegistryStore store = corvanta::Registry();
    const std::string com = "COM" + std::to_string(n);
    for (const std::string& name : store.ValueNames(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey))
      if (store.ReadString(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey, name) == com)
        store.DeleteValue(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey, name);
    store.WriteString(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey, path, com);
  }
};

// A runtime folder of the test's own (XDG_RUNTIME_DIR), so that the port table (kept per
// user there) is the test's alone, also beside another run of the tests.
class TempRuntimeFolder : public TempEnvFolder {
public:
  TempRuntimeFolder() : TempEnvFolder("XDG_RUNTIME_DIR") {}
};
