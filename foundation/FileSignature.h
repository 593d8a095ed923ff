#pragma once
#include <cstdint>
#include <string>

namespace corvanta {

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
