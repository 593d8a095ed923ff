#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Exception.h"

namespace corvanta {

// The in-memory ini file: sections of name=value lines, held whole in memory and
// written back by UpdateFile. Section and value names are compared without regard
// to ASCII letter case; sections and values keep the order of the file (new ones are
// appended). Numbers are read and written with "." whatever the process locale.
//
// Text format. Reading: each line is trimmed; empty lines and lines starting with ";"
// are skipped (comments are not kept); "[name]" starts a section; any other line is
// split at its first "=" into a trimmed name and a trimmed value (a line without "="
// is a name with an empty value). Lines before the first section belong to the
// section with the empty name. A repeated section continues the first one; of
// repeated names the first is the one read and written. Writing: "[name]", the
// section's lines, an empty line, for every section, with LineBreak after each line.
// The reading of TMemIniFile's text format a piece at a time, for a text too large to
// be held as a whole model: every section line and every value is told in file order,
// a value with the name of the section it stands in ("" before the first section). A
// line broken across two pieces is joined first.
class TIniTextReader {
public:
  using TOnSection = std::function<void(std::string_view Section)>;
  using TOnValue = std::function<void(std::string_view Section, std::string_view Name, std::string_view Value)>;
  TIniTextReader(TOnSection OnSection, TOnValue OnValue)
      : FOnSection(std::move(OnSection)), FOnValue(std::move(OnValue)) {}
  void Feed(std::string_view Piece);
  // The text's last line, which has no line break.
  void Finish();

private:
  void Line(std::string_view Line);
  TOnSection FOnSection;
  TOnValue FOnValue;
  std::string FSection;
  std::string FCarry;
};

class TMemIniFile {
public:
  using TValues = std::vector<std::pair<std::string, std::string>>;

  TMemIniFile() = default;
  // Reads fileName when it exists (a missing file is an empty ini); an unreadable
  // file throws EFileError.
  explicit TMemIniFile(std::string fileName);
  virtual ~TMemIniFile() = default;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string fileName) { FFileName = std::move(fileName); }

  // Replaces the content by the text's sections (format above).
  void SetText(std::string_view text);
  // Adds a value as reading a text does: no checks, a repeated name stays behind the first.
  void AddLine(std::string_view section, std::string_view name, std::string_view value);
  std::string GetText() const;
  // Writes the content to FileName safely (temporary file, then rename); with backup,
  // the previous file is kept under its backup name. Throws EFileError.
  void UpdateFile(bool backup = false) const;
  void Clear() {
    FSections.clear();
    FIndex.clear();
  }

  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;  // value names
  TValues ReadSectionValues(std::string_view section) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view name) const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view name);

  std::string ReadString(std::string_view section, std::string_view name,
                         std::string_view defaultValue) const;
  // Throws Exception when a name holds "=", a line break or is empty, a section name
  // holds "]" or a line break, or a value holds a line break: the file could not
  // carry them.
  void WriteString(std::string_view section, std::string_view name, std::string_view value);

  // Decimal, "$hex" or "0xhex"; the default when missing or not an integer.
  int32_t ReadInteger(std::string_view section, std::string_view name, int32_t defaultValue) const;
  int64_t ReadInt64(std::string_view section, std::string_view name, int64_t defaultValue) const;
  void WriteInteger(std::string_view section, std::string_view name, int64_t value);
  // An integer, non-zero is true; written as "1" / "0".
  bool ReadBool(std::string_view section, std::string_view name, bool defaultValue) const;
  void WriteBool(std::string_view section, std::string_view name, bool value);
  // "." numbers only ("1,5" gives the default); written as DotFloatToStr.
  virtual double ReadFloat(std::string_view section, std::string_view name, double defaultValue) const;
  virtual void WriteFloat(std::string_view section, std::string_view name, double value);

  std::string LineBreak = "\r\n";

private:
  struct TSection {
    std::string Name;
    TValues Values;
  };
  const TSection* Find(std::string_view section) const;
  TSection* Find(std::string_view section);
  TSection& AddSection(std::string_view section);
  void Reindex();
  const std::string* FindValue(std::string_view section, std::string_view name) const;

  std::string FFileName;
  std::vector<TSection> FSections;
  // The first section of each name, by the name in capitals: a file of a section per
  // channel (tens of thousands) is read and written in time linear in its sections.
  std::unordered_map<std::string, size_t> FIndex;
};

}  // namespace corvanta
