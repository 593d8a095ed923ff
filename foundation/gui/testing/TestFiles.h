#pragma once
// Small helpers the windowed tests share: whole files read and written as bytes, and an
// environment variable set for a scope.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

// A whole file's bytes (empty when it cannot be read), and a file written with bytes.
inline std::string ReadAll(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& Name, const std::string& Text) {
  std::ofstream(Name, std::ios::binary) << Text;
}

// Sets an environment variable for the life of the object.
class TScopedEnv {
public:
  TScopedEnv(const char* Name, const std::string& Value) : FName(Name) {
    if (const char* old = std::getenv(Name)) FOld = old;
    setenv(Name, Value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (FOld) setenv(FName, FOld->c_str(), 1);
    else unsetenv(FName);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  const char* FName;
  std::optional<std::string> FOld;
};
