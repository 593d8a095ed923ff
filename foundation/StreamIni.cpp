#include "StreamIni.h"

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
    std::string value = eq == std::string_view::npos ? std::string() : std::string(TrimText(line.substr(eq + 1)));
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
          report("Differences in " + section + "\\\\" + key + ": [" + value + "]->[" + theirs + "]\\n");
          same = false;
        }
      } else {
        report("New key " + section + "\\\\" + key + ": [" + value + "]\\n");
      }
    }
  }
  if (!same) return false;
  for (const std::string& section : Other.ReadSections())
    for (const auto& [key, value] : Other.ReadSectionValues(section))
      if (!ValueExists(section, key)) report("Key no exist " + section + "\\\\" + key + ": [" + value + "]\\n");
  return true;
}

}  // namespace corvanta
