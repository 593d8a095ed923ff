#pragma once
#include <functional>
#include <cstdint>
#include <string>
#include <string_view>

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

  // Device ini files (CHIP.INI) travel as code page 1250 bytes. Loading replaces the
  // content by the bytes' lines: a line ends at LF (a CR before it dropped), a zero
  // byte ends the text, empty lines are dropped.
  void LoadFromStream(std::string_view Bytes);
  // Appends the content as CR LF lines in code page 1250.
  void SaveToStream(std::string& Bytes) const;
  // The value as a dotted address (first number in the lowest byte); Default when it is
  // missing or no address, 0 when Default is none either.
  uint32_t ReadIP(std::string_view Section, std::string_view Ident, std::string_view Default) const;
  void WriteIP(std::string_view Section, std::string_view Ident, uint32_t Value);
  // Writes every key of Source, in order, into this ini (keys Source lacks stay).
  void CopyFrom(const TMemIniFile& Source);
  // Every key of each side has the same value (letter case counts) on the other side;
  // a missing key reads as "".
  bool SameAs(const TMemIniFile& Other) const;
};

}  // namespace corvanta
