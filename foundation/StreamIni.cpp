/*
 * Fills an in-memory ini from loose text lines or from code page 1250 bytes, writes it back as
 * such bytes, and compares it with another ini. The two loaders replace what was there, while
 * CopyFrom merges into it. Text lines go through WriteString one at a time, so a bad one can be
 * dropped alone; stream bytes are decoded and handed to SetText as a whole.
 */
#include "StreamIni.h"

#include "AsciiText.h"
#include "Cp1250.h"
#include "PaneMarkup.h"

namespace corvanta {

void TStreamIniFile::LoadFromStrings(const TStringList& List) {
  Clear();
  std::string section;
  for (const std::string& raw : List) {
    std::string_view line = TrimText(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      section = std::string(TrimText(line.substr(1, line.size() - 2)));
      continue;
    }
    size_t eq = line.find('=');
    std::string name(TrimText(line.substr(0, eq)));
    // Only the first "=" splits, so "a=b=c" gives "a" the value "b=c". Without the npos test, eq +
    // 1 would wrap to 0 and the whole line would become the value.
    std::string value = eq == std::string_view::npos ? std::string() : std::string(TrimText(line.substr(eq + 1)));
    // After "A=1", a later "A=" leaves 1 in place. An empty value for a key not yet present is
    // still written.
    if (value.empty() && ValueExists(section, name)) continue;
    try {
      WriteString(section, name, value);
    } catch (const Exception&) {
      // A line the ini format cannot hold (empty name, "[" without "]"): not a key.
    }
  }
}

bool TStreamIniFile::CompareWith(const TMemIniFile& Other, const TOnLine& OnLine) const {
  auto report = [&OnLine](const std::string& line) {
    if (OnLine) OnLine(line);
  };
  bool same = true;
  for (const std::string& section : ReadSections()) {
    for (const auto& [key, value] : ReadSectionValues(section)) {
      if (Other.ValueExists(section, key)) {
        std::string theirs = Other.ReadString(section, key, "");
        if (theirs != value) {
          report(PaneLine(TSeverity::Normal, "Differences in " + section + "\\" + key + ": [" + value + "]->[" + theirs + "]"));
          same = false;
        }
      } else {
        // A missing key is reported but leaves same untouched, so the result can be true for inis
        // with different key sets.
        report(PaneLine(TSeverity::Normal, "New key " + section + "\\" + key + ": [" + value + "]"));
      }
    }
  }
  if (!same) return false;
  for (const std::string& section : Other.ReadSections())
    for (const auto& [key, value] : Other.ReadSectionValues(section))
      if (!ValueExists(section, key))
        report(PaneLine(TSeverity::Normal, "Key no exist " + section + "\\" + key + ": [" + value + "]"));
  return true;
}

void TStreamIniFile::LoadFromStream(std::string_view Bytes) {
  Bytes = Bytes.substr(0, Bytes.find('\0'));
  std::string text;
  size_t start = 0;
  // When the bytes end in LF, the last pass starts at size() and yields an empty line, which is
  // dropped; start then moves past size() and ends the loop.
  while (start <= Bytes.size()) {
    size_t end = Bytes.find('\n', start);
    if (end == std::string_view::npos) end = Bytes.size();
    std::string_view line = Bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      text += Cp1250ToUtf8(line);
      text += "\n";
    }
    start = end + 1;
  }
  SetText(text);
}

void TStreamIniFile::SaveToStream(std::string& Bytes) const {
  // The line break is changed on a copy, because this method is const and the object's own
  // LineBreak must stay as it is.
  TMemIniFile copy;
  copy.LineBreak = "\r\n";
  copy.SetText(GetText());
  Bytes += Utf8ToCp1250(copy.GetText());
}

uint32_t TStreamIniFile::ReadIP(std::string_view Section, std::string_view Ident, std::string_view Default) const {
  uint32_t ip = 0;
  if (StrToIP(ReadString(Section, Ident, Default), ip)) return ip;
  // Cleared so that nothing from the failed parse can reach the result.
  ip = 0;
  StrToIP(Default, ip);
  return ip;
}

void TStreamIniFile::WriteIP(std::string_view Section, std::string_view Ident, uint32_t Value) {
  WriteString(Section, Ident, IPToStr(Value));
}

void TStreamIniFile::CopyFrom(const TMemIniFile& Source) {
  for (const std::string& section : Source.ReadSections())
    for (const auto& [key, value] : Source.ReadSectionValues(section)) WriteString(section, key, value);
}

namespace {

// Looks only at A's keys; one that only B has goes unseen, which is why SameAs calls this both
// ways round.
bool AgreesWith(const TMemIniFile& A, const TMemIniFile& B) {
  for (const std::string& section : A.ReadSections())
    for (const auto& [key, value] : A.ReadSectionValues(section))
      if (B.ReadString(section, key, "") != value) return false;
  return true;
}

}  // namespace

bool TStreamIniFile::SameAs(const TMemIniFile& Other) const { return AgreesWith(*this, Other) && AgreesWith(Other, *this); }

}  // namespace corvanta
