/*
 * Turns ini text into sections of name and value pairs kept in file order, and back into text.
 * Feed cuts the text into lines, and Line sorts each into a section or a value and hands it to the
 * callbacks, through which SetText fills FSections. Lookups go through FIndex, which maps a
 * section's name in capitals to its position, so code that adds or removes sections must keep the
 * two in step. Changes stay in memory until UpdateFile writes them.
 */
#include "IniFile.h"

#include <algorithm>
#include <cerrno>

#include "AsciiText.h"
#include "DotNumber.h"
#include "SafeFile.h"

namespace corvanta {

TMemIniFile::TMemIniFile(std::string fileName) : FFileName(std::move(fileName)) {
  if (FFileName.empty()) return;
  // Read where the file stands when it is opened, not where a look before found it; a
  // file or folder that is not there reads as empty.
  try {
    SetText(ReadWholeFile(FFileName));
  } catch (const ELinkRefused&) {
    // Caught ahead of the general handler, so that a refused link is never taken for a missing
    // file, whatever its Code.
    throw;
  } catch (const EFileError& e) {
    if (e.Code != ENOENT && e.Code != ENOTDIR) throw;
  }
}

const TMemIniFile::TSection* TMemIniFile::Find(std::string_view section) const {
  auto it = FIndex.find(AsciiUpperCase(section));
  return it == FIndex.end() ? nullptr : &FSections[it->second];
}

TMemIniFile::TSection* TMemIniFile::Find(std::string_view section) {
  auto it = FIndex.find(AsciiUpperCase(section));
  return it == FIndex.end() ? nullptr : &FSections[it->second];
}

// The index entry is made first, while FSections.size() is still the position the new section will
// get. Callers look the name up beforehand, as emplace would leave an existing entry pointing at
// the older section. The returned reference holds only until the next section is added or erased.
TMemIniFile::TSection& TMemIniFile::AddSection(std::string_view section) {
  FIndex.emplace(AsciiUpperCase(section), FSections.size());
  return FSections.emplace_back(TSection{std::string(section), {}});
}

void TMemIniFile::Reindex() {
  FIndex.clear();
  // emplace keeps the entry already there, so of two sections with the same name the earlier one
  // stays the one found.
  for (size_t i = 0; i < FSections.size(); ++i) FIndex.emplace(AsciiUpperCase(FSections[i].Name), i);
}

const std::string* TMemIniFile::FindValue(std::string_view section, std::string_view name) const {
  const TSection* s = Find(section);
  if (!s) return nullptr;
  // A linear search from the front, which is what makes the first of repeated names win. The
  // pointer leads into the model and is good only until the section changes.
  for (const auto& v : s->Values)
    if (SameText(v.first, name)) return &v.second;
  return nullptr;
}

// Either break character ends a line, so "\r\n" yields an extra empty line that Line skips, even
// when the pair is split between two pieces. What follows the last break waits in FCarry: after
// "a=1\r\nb" it holds "b", and a next piece "=2\n" completes "b=2".
void TIniTextReader::Feed(std::string_view Piece) {
  for (size_t end = Piece.find_first_of("\r\n"); end != std::string_view::npos;
       end = Piece.find_first_of("\r\n")) {
    if (FCarry.empty()) {
      Line(Piece.substr(0, end));
    } else {
      FCarry.append(Piece.substr(0, end));
      Line(FCarry);
      FCarry.clear();
    }
    Piece.remove_prefix(end + 1);
  }
  FCarry.append(Piece);
}

// Must follow the last Feed, or a text that does not end in a line break loses its last line.
void TIniTextReader::Finish() {
  if (!FCarry.empty()) Line(FCarry);
  FCarry.clear();
}

// The views given to the callbacks point into the line or FSection and last only for the call, so
// a callback that keeps them must copy.
void TIniTextReader::Line(std::string_view Text) {
  std::string_view line = TrimText(Text);
  if (line.empty() || line.front() == ';') return;
  if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
    FSection.assign(line.substr(1, line.size() - 2));
    FOnSection(FSection);
    return;
  }
  // Only the first "=" splits: "a=b=c" becomes the name "a" with the value "b=c".
  size_t eq = line.find('=');
  if (eq == std::string_view::npos)
    FOnValue(FSection, line, {});
  else
    FOnValue(FSection, TrimText(line.substr(0, eq)), TrimText(line.substr(eq + 1)));
}

void TMemIniFile::SetText(std::string_view text) {
  Clear();
  // The section being read, by index: adding one may move the others.
  size_t current = SIZE_MAX;
  const auto enter = [&](std::string_view name) {
    const TSection* s = Find(name);
    if (!s) s = &AddSection(name);
    current = static_cast<size_t>(s - FSections.data());
  };
  TIniTextReader reader(enter, [&](std::string_view, std::string_view name, std::string_view value) {
    // The section with the empty name is made only when a value comes before any section line, so
    // other texts do not gain one.
    if (current == SIZE_MAX) enter("");
    FSections[current].Values.emplace_back(std::string(name), std::string(value));
  });
  reader.Feed(text);
  reader.Finish();
}

void TMemIniFile::AddLine(std::string_view section, std::string_view name, std::string_view value) {
  TSection* s = Find(section);
  if (!s) s = &AddSection(section);
  s->Values.emplace_back(std::string(name), std::string(value));
}

std::string TMemIniFile::GetText() const {
  std::string out;
  for (const TSection& s : FSections) {
    // The section with the empty name is written as "[]", which Line reads back as the same empty
    // name.
    out += "[" + s.Name + "]" + LineBreak;
    for (const auto& v : s.Values) out += v.first + "=" + v.second + LineBreak;
    out += LineBreak;
  }
  return out;
}

void TMemIniFile::UpdateFile(bool backup) const {
  if (FFileName.empty()) throw Exception("Ini file has no file name");
  WriteFileSafely(FFileName, GetText(), backup);
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const TSection& s : FSections) names.push_back(s.Name);
  return names;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> names;
  if (const TSection* s = Find(section))
    for (const auto& v : s->Values) names.push_back(v.first);
  return names;
}

TMemIniFile::TValues TMemIniFile::ReadSectionValues(std::string_view section) const {
  const TSection* s = Find(section);
  return s ? s->Values : TValues{};
}

bool TMemIniFile::SectionExists(std::string_view section) const { return Find(section) != nullptr; }

bool TMemIniFile::ValueExists(std::string_view section, std::string_view name) const {
  return FindValue(section, name) != nullptr;
}

void TMemIniFile::EraseSection(std::string_view section) {
  FSections.erase(std::remove_if(FSections.begin(), FSections.end(),
                                 [&](const TSection& s) { return SameText(s.Name, section); }),
                  FSections.end());
  // Erasing moves the later sections forward, so the positions in FIndex are stale until it is
  // rebuilt.
  Reindex();
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view name) {
  TSection* s = Find(section);
  if (!s) return;
  // Takes out the first match, the same entry FindValue would return.
  auto it = std::find_if(s->Values.begin(), s->Values.end(),
                         [&](const auto& v) { return SameText(v.first, name); });
  if (it != s->Values.end()) s->Values.erase(it);
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view name,
                                    std::string_view defaultValue) const {
  const std::string* v = FindValue(section, name);
  return v ? *v : std::string(defaultValue);
}

void TMemIniFile::WriteString(std::string_view section, std::string_view name, std::string_view value) {
  auto hasBreak = [](std::string_view t) { return t.find_first_of("\r\n") != std::string_view::npos; };
  if (hasBreak(section) || section.find(']') != std::string_view::npos ||
      TrimText(section) != section)
    throw Exception("Invalid ini section name: " + std::string(section));
  // Each refused form would read back as something else: a leading ";" makes the line a comment,
  // and "[a" with the value "b]" would give "[a=b]", a section line. All checks come before the
  // model is touched, so a refused write leaves it unchanged.
  if (name.empty() || hasBreak(name) || name.find('=') != std::string_view::npos ||
      TrimText(name) != name || name.front() == ';' || name.front() == '[')
    throw Exception("Invalid ini value name: " + std::string(name));
  if (hasBreak(value)) throw Exception("Ini value holds a line break: " + std::string(name));
  TSection* s = Find(section);
  if (!s) s = &AddSection(section);
  for (auto& v : s->Values) {
    if (SameText(v.first, name)) {
      v.second = std::string(value);
      return;
    }
  }
  s->Values.emplace_back(std::string(name), std::string(value));
}

int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view name,
                                 int32_t defaultValue) const {
  int32_t v = 0;
  const std::string* text = FindValue(section, name);
  // v is a scratch value, so a text that fails to convert yields the default and not a partial
  // result.
  return text && TextToInt(*text, v) ? v : defaultValue;
}

int64_t TMemIniFile::ReadInt64(std::string_view section, std::string_view name,
                               int64_t defaultValue) const {
  int64_t v = 0;
  const std::string* text = FindValue(section, name);
  return text && TextToInt(*text, v) ? v : defaultValue;
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view name, int64_t value) {
  WriteString(section, name, std::to_string(value));
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view name, bool defaultValue) const {
  // Goes through the 64-bit read, so 4294967296, whose low 32 bits are all zero, still counts as
  // true. The default travels as 1 or 0.
  return ReadInt64(section, name, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view name, bool value) {
  WriteString(section, name, value ? "1" : "0");
}

double TMemIniFile::ReadFloat(std::string_view section, std::string_view name, double defaultValue) const {
  double v = 0;
  const std::string* text = FindValue(section, name);
  return text && DotStrToFloat(*text, v) ? v : defaultValue;
}

void TMemIniFile::WriteFloat(std::string_view section, std::string_view name, double value) {
  WriteString(section, name, DotFloatToStr(value));
}

}  // namespace corvanta
