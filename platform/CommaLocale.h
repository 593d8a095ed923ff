#pragma once
// Test support: puts the process into a locale whose decimal separator is a comma,
// so tests can show that files and texts do not depend on it. Header only; not part
// of any deliverable.
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>

namespace corvanta {

// The name of the comma locale now in force (LC_ALL and the C++ global locale), or ""
// when none could be had. Tries installed locales first, then compiles pl_PL with
// localedef into a temporary folder (LOCPATH) when the locale sources are present.
inline std::string UseCommaLocale() {
  auto tryName = [](const char* name) -> bool {
    if (!std::setlocale(LC_ALL, name)) return false;
    if (std::string(std::localeconv()->decimal_point) != ",") {
      std::setlocale(LC_ALL, "C");
      return false;
    }
    try {
      std::locale::global(std::locale(name));
    } catch (...) {
    }
    return true;
  };
  for (const char* name : {"pl_PL.UTF-8", "pl_PL.utf8", "de_DE.UTF-8", "de_DE.utf8"})
    if (tryName(name)) return name;
  static std::string built;
  if (built.empty()) {
    char folder[] = "/tmp/corvanta-locale-XXXXXX";
    if (!mkdtemp(folder)) return "";
    std::string cmd = std::string("localedef -i pl_PL -f UTF-8 ") + folder + "/pl_PL.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return "";
    setenv("LOCPATH", folder, 1);
    built = "pl_PL.UTF-8";
  }
  return tryName(built.c_str()) ? built : "";
}

// Back to the "C" locale.
inline void UseClassicLocale() {
  std::setlocale(LC_ALL, "C");
  std::locale::global(std::locale::classic());
}

// A locale for the object's life (LC_ALL and the C++ global locale), then the one the
// process had: a windowed test program runs in the user's, which the tests after this
// one keep.
class TScopedLocale {
public:
  // The comma locale of UseCommaLocale.
  TScopedLocale() : FOld(Current()), FOldGlobal(std::locale()), FName(UseCommaLocale()) {}
  // A locale by its name, such as "C".
  explicit TScopedLocale(const char* Name) : FOld(Current()), FOldGlobal(std::locale()) {
    if (!std::setlocale(LC_ALL, Name)) return;
    FName = Name;
    try {
      std::locale::global(std::locale(Name));
    } catch (...) {
    }
  }
  ~TScopedLocale() {
    std::locale::global(FOldGlobal);
    std::setlocale(LC_ALL, FOld.c_str());
  }
  TScopedLocale(const TScopedLocale&) = delete;
  TScopedLocale& operator=(const TScopedLocale&) = delete;
  // The locale's name, "" when it could not be had (the process stays as it was).
  const std::string& Name() const { return FName; }

private:
  static std::string Current() {
    const char* name = std::setlocale(LC_ALL, nullptr);
    return name ? name : "C";
  }
  std::string FOld;
  std::locale FOldGlobal;
  std::string FName;
};

// The decimal separator of the C library's locale in force, which printf writes and
// the program shows numbers to the user with.
inline std::string LocaleDecimalPoint() {
  const char* point = std::localeconv()->decimal_point;
  return point && *point ? point : ".";
}

// A number text as the program shows it to the user in the locale in force: each "."
// between two digits becomes the locale's decimal separator.
inline std::string LocaleDecimals(const std::string& Text) {
  const std::string sep = LocaleDecimalPoint();
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    const bool decimal = Text[i] == '.' && i > 0 && i + 1 < Text.size() && digit(Text[i - 1]) && digit(Text[i + 1]);
    out += decimal ? sep : std::string(1, Text[i]);
  }
  return out;
}

// The number at the start of a text written with "." whatever the locale (std::stod
// reads it so only in the C locale); 0 when there is none.
inline double LeadingDotNumber(const std::string& Text) {
  double v = 0;
  const char* begin = Text.data();
  if (!Text.empty() && Text[0] == '+') ++begin;
  std::from_chars(begin, Text.data() + Text.size(), v);
  return v;
}

}  // namespace corvanta
