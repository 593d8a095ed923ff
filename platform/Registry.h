#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Exception.h"

namespace corvanta {

// The two roots the suite uses.
enum class TRegRoot { CurrentUser, LocalMachine };

// A value exists but has the other type (integer read as text or the reverse).
class ERegistryError : public Exception {
public:
  using Exception::Exception;
};

// The store that stands in for the registry: values under key paths such as
// "\Software\Vorntek\CorvantaV3" (leading and trailing "\" do not matter, key paths
// and value names are compared without regard to letter case), kept in one ini file.
// A key is a section named after its root and path
// ("[HKEY_CURRENT_USER\Software\Vorntek\CorvantaV3]"); an integer value is written
// "dword:<decimal>", a text value as it is, or as sz:"..." with \\ \" \r \n escapes when
// it could be mistaken for another form. Every call reads the file afresh and every
// change is written back at once (safely, under a lock), so several modules and
// processes share one store.
class TRegistryStore {
public:
  explicit TRegistryStore(std::string iniFile) : FFileName(std::move(iniFile)) {}

  // $XDG_CONFIG_HOME/corvanta/registry.ini, with ~/.config when the variable is unset.
  static std::string DefaultFileName();
  const std::string& FileName() const { return FFileName; }

  bool KeyExists(TRegRoot root, std::string_view key) const;
  bool ValueExists(TRegRoot root, std::string_view key, std::string_view name) const;
  // Empty when the key or the value is missing; ERegistryError when it is an integer.
  std::optional<std::string> ReadString(TRegRoot root, std::string_view key, std::string_view name) const;
  // Empty when missing; ERegistryError when the value is text.
  std::optional<int32_t> ReadInteger(TRegRoot root, std::string_view key, std::string_view name) const;
  void WriteString(TRegRoot root, std::string_view key, std::string_view name, std::string_view value);
  void WriteInteger(TRegRoot root, std::string_view key, std::string_view name, int32_t value);
  // Value names of the key in stored order (empty when the key is missing).
  std::vector<std::string> ValueNames(TRegRoot root, std::string_view key) const;
  bool DeleteValue(TRegRoot root, std::string_view key, std::string_view name);
  // Removes the key's values (not keys below it).
  bool DeleteKey(TRegRoot root, std::string_view key);

private:
  std::string FFileName;
};

// The store of this user (DefaultFileName, read when called, so a test can set
// XDG_CONFIG_HOME first).
TRegistryStore Registry();

}  // namespace corvanta
