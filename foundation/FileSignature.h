#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta {

// The language group of the signature texts and its keys: a file appeared, vanished,
// changed its size, changed its date. Users of the signature show them.
inline constexpr std::string_view kFileSignatureGroup = "FileSignatureUnit";
inline constexpr std::string_view TXT_FILE1 = "TXT_FILE1";
inline constexpr std::string_view TXT_FILE2 = "TXT_FILE2";
inline constexpr std::string_view TXT_FILE3 = "TXT_FILE3";
inline constexpr std::string_view TXT_FILE4 = "TXT_FILE4";

// Start-up of the unit: adds its language group with the built-in Polish texts (a
// second call keeps the group there is).
void InitFileSignature();
// The current text of one of the keys above.
std::string FileSignatureText(std::string_view Key);

// What is known of a file at one moment: whether it could be opened, its size and
// its date. Users keep one and compare it with a fresh one to notice changes.
struct TFileSignature {
  std::string FileName;
  bool Exists = false;
  int64_t Size = 0;
  int64_t Date = 0;  // time of the last change, nanoseconds since 1970

  // Stores the name and reads the signature.
  void SetFileName(const std::string& Name);
  // Reads the signature of the stored name again; a file that cannot be opened (or a
  // folder) makes Exists false and leaves Size and Date as they were. Never throws.
  void ReadSignature();

  bool operator==(const TFileSignature&) const = default;
};

}  // namespace corvanta
