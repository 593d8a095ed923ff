#pragma once
// Temporary places the tests of every subsystem share: a fresh folder, and a
// configuration folder (with its registry store) and a runtime folder that the process
// uses while it lives.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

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

// A temporary folder that XDG_CONFIG_HOME names while this object lives, so that the
// registry store is the test's own; the earlier setting comes back afterwards.
class TempConfigHome : public TempFolder {
public:
  TempConfigHome() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) FOld = old;
    setenv("XDG_CONFIG_HOME", Path.c_str(), 1);
  }
  ~TempConfigHome() {
    if (FOld) setenv("XDG_CONFIG_HOME", FOld->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }

  // Names a device path as port "COM n", in place of any other path of that name.
  void MapPort(int n, const std::string& path) {
    corvanta::TRegistryStore store = corvanta::Registry();
    const std::string com = "COM" + std::to_string(n);
    for (const std::string& name : store.ValueNames(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey))
      if (store.ReadString(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey, name) == com)
        store.DeleteValue(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey, name);
    store.WriteString(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey, path, com);
  }

private:
  std::optional<std::string> FOld;
};

// A runtime folder of the test's own while this object lives, so that the port table
// (kept per user there) is the test's alone, also beside another run of the tests.
class TempRuntimeFolder : public TempFolder {
public:
  TempRuntimeFolder() {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) FOld = old;
    setenv("XDG_RUNTIME_DIR", Path.c_str(), 1);
  }
  ~TempRuntimeFolder() {
    if (FOld) setenv("XDG_RUNTIME_DIR", FOld->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }

private:
  std::optional<std::string> FOld;
};
