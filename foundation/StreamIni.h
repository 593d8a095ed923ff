#pragma once
#include <functional>
#include <string>

#include "HxStrUtils.h"
#include "IniFile.h"

namespace corvanta {

// An ini file held in memory that can be filled from text lines and compared with
// another one (the device text window compares a device's ini file with the local one).
class TStreamIniFile : public TMemIniFile {
public:
  using TOnLine = std::function<void(const std::string&)>;

  // Replaces the content by List's lines: trimmed, empty and ";" lines skipped,
  // "[name]" sets the section (the empty name before the first), any other line is
  // split at its first "=" (no "=": empty value). An empty value never replaces a
  // value the key already has; a non-empty one does.
  void LoadFromStrings(const TStringList& List);

  // Reports to OnLine (when set) every key whose value differs from Other's, every key
  // Other lacks, and, only when no value differed, every key of Other this one lacks.
  // False when a value differed.
  bool CompareWith(const TMemIniFile& Other, const TOnLine& OnLine) const;
};

}  // namespace corvanta
