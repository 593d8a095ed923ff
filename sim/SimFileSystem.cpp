/*
 * Holds drives, folders and files in memory as one flat map keyed by the normalised full path; the
 * tree exists only through the prefixes that keys share. A caller's path is first turned into a
 * key, and lookups, parent checks and listings work on that, while the entry keeps the caller's
 * spelling for display. Drives stand in a list of their own and have no entry, so one must be
 * added before anything can be put on it. Content changes made here end in one stamping step that
 * draws time and identity from a shared counter.
 */
#include "SimFileSystem.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace corvanta::sim {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A key without a backslash, such as "A:", gives an empty string, which the callers take as having
// no parent.
std::string ParentKey(const std::string& key) {
  size_t slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

std::string LeafName(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void AppendPadded(std::string& out, std::string_view text, size_t width, bool right) {
  if (right) out.append(width > text.size() ? width - text.size() : 0, ' ');
  out += text;
  if (!right) out.append(width > text.size() ? width - text.size() : 0, ' ');
}

void AppendTwo(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

// Each character maps to exactly one, so a position in the key is the same position in the path;
// MakeFolder and PutFile rely on this when they cut the path at the parent's length. "a:/log/"
// becomes "A:\LOG".
std::string SimFileSystem::Key(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  for (char c : path) key += c == '/' ? '\\' : Upper(c);
  while (key.size() > 2 && key.back() == '\\') key.pop_back();
  return key;
}

void SimFileSystem::AddDrive(std::string_view drive) {
  std::string key = Key(drive);
  if (std::find(FDrives.begin(), FDrives.end(), key) == FDrives.end()) FDrives.push_back(key);
}

std::vector<std::string> SimFileSystem::Drives() const { return FDrives; }

bool SimFileSystem::ParentExists(const std::string& key) const {
  std::string parent = ParentKey(key);
  if (parent.empty()) return false;
  if (std::find(FDrives.begin(), FDrives.end(), parent) != FDrives.end()) return true;
  auto it = FEntries.find(parent);
  return it != FEntries.end() && it->second.Folder;
}

bool SimFileSystem::MakeFolder(std::string_view path) {
  std::string key = Key(path);
  if (std::find(FDrives.begin(), FDrives.end(), key) != FDrives.end()) return true;
  std::string parent = ParentKey(key);
  // The recursion reaches the drive before anything is created, so an unknown drive leaves no
  // folders behind. The path is cut rather than the key, to keep the caller's case in the folder
  // names.
  if (parent.empty() || !MakeFolder(path.substr(0, parent.size()))) return false;
  auto it = FEntries.find(key);
  if (it != FEntries.end()) return it->second.Folder;
  Entry e;
  e.Name = LeafName(path);
  e.Folder = true;
  Touch(e);
  FEntries.emplace(key, std::move(e));
  return true;
}

bool SimFileSystem::PutFile(std::string_view path, std::vector<uint8_t> data) {
  std::string key = Key(path);
  std::string parent = ParentKey(key);
  if (parent.empty() || !MakeFolder(path.substr(0, parent.size()))) return false;
  // A new path gets an empty entry here, known by its empty Name; an existing file keeps its
  // spelling.
  Entry& e = FEntries[key];
  if (e.Folder) return false;
  if (e.Name.empty()) e.Name = LeafName(path);
  e.Data = std::move(data);
  Touch(e);
  return true;
}

bool SimFileSystem::PutFile(std::string_view path, std::string_view text) {
  return PutFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool SimFileSystem::Remove(std::string_view path) {
  std::string key = Key(path);
  auto it = FEntries.find(key);
  if (it == FEntries.end()) return false;
  if (it->second.Folder) {
    // The closing backslash matters: without it "A:\LOG2" would make an empty folder "A:\LOG" look
    // occupied.
    std::string prefix = key + '\\';
    for (auto& [k, e] : FEntries)
      if (k.compare(0, prefix.size(), prefix) == 0) return false;  // not empty
  }
  FEntries.erase(it);
  return true;
}

bool SimFileSystem::Rename(std::string_view from, std::string_view to) {
  std::string keyFrom = Key(from), keyTo = Key(to);
  auto it = FEntries.find(keyFrom);
  // Folders are refused because the keys of their contents would still hold the old path. A target
  // that differs only in case has the same key and so counts as taken.
  if (it == FEntries.end() || it->second.Folder || FEntries.count(keyTo) || !ParentExists(keyTo)) return false;
  Entry e = std::move(it->second);
  FEntries.erase(it);
  // There is no Touch here: the file keeps its identity and time under the new name.
  e.Name = LeafName(to);
  FEntries.emplace(keyTo, std::move(e));
  return true;
}

// The pointer leads into the map and holds until the entry is removed or renamed.
const SimFileSystem::Entry* SimFileSystem::Find(std::string_view path) const {
  auto it = FEntries.find(Key(path));
  return it == FEntries.end() ? nullptr : &it->second;
}

SimFileSystem::Entry* SimFileSystem::Find(std::string_view path) {
  auto it = FEntries.find(Key(path));
  return it == FEntries.end() ? nullptr : &it->second;
}

std::optional<std::string> SimFileSystem::FileText(std::string_view path) const {
  const Entry* e = Find(path);
  if (!e || e->Folder) return std::nullopt;
  return std::string(e->Data.begin(), e->Data.end());
}

bool SimFileSystem::WriteAt(std::string_view path, uint32_t pos, const uint8_t* data, size_t count) {
  Entry* e = Find(path);
  if (!e || e->Folder) return false;
  // Writing 2 bytes at 6 into a 4-byte file grows it to 8, with bytes 4 and 5 zero; a write inside
  // the file keeps what follows it.
  if (e->Data.size() < pos + count) e->Data.resize(pos + count, 0);
  std::copy(data, data + count, e->Data.begin() + pos);
  Touch(*e);
  return true;
}

bool SimFileSystem::Truncate(std::string_view path) {
  Entry* e = Find(path);
  if (e) {
    if (e->Folder) return false;
    e->Data.clear();
    Touch(*e);
    return true;
  }
  // A device creates the file, not the folders on the way.
  if (!ParentExists(Key(path))) return false;
  // PutFile alone would make missing folders, hence the parent check before it.
  return PutFile(path, std::vector<uint8_t>());
}

// Must run after the data has changed, since the identity includes the size. The counter rises
// with each change, so rewriting the same bytes still gives a new identity.
void SimFileSystem::Touch(Entry& e) {
  ++FGeneration;
  e.Time = FGeneration;
  e.Guid = TSeGuid{FGeneration, static_cast<uint32_t>(e.Data.size())};
}

std::string SimFileSystem::TimeText(uint32_t time) {
  // Stamps count seconds from 2009-01-15 12:00:00 on; enough for any test's writes.
  uint32_t seconds = 12 * 3600 + time;
  // A stamp of 43200 makes 86400 seconds, which gives "2009-01-16 00:00:00".
  int day = 15 + static_cast<int>(seconds / 86400);
  seconds %= 86400;
  std::string out = "2009-01-";
  AppendTwo(out, day);
  out += ' ';
  AppendTwo(out, static_cast<int>(seconds / 3600));
  out += ':';
  AppendTwo(out, static_cast<int>(seconds / 60 % 60));
  out += ':';
  AppendTwo(out, static_cast<int>(seconds % 60));
  return out;
}

std::string SimFileSystem::Listing(std::string_view pattern, uint8_t attrib) const {
  std::string key = Key(pattern);
  std::string folder = key, mask = "*.*";
  size_t slash = key.rfind('\\');
  // "A:\LOG\*.CFG" splits into folder "A:\LOG" and mask "*.CFG"; without a wildcard the whole key
  // is the folder.
  if (key.find_first_of("*?") != std::string::npos) {
    folder = slash == std::string::npos ? std::string() : key.substr(0, slash);
    mask = key.substr(slash == std::string::npos ? 0 : slash + 1);
  }
  // "A:" and "A:\" name the drive's root.
  if (folder.size() == 3 && folder[1] == ':' && folder[2] == '\\') folder.pop_back();
  std::string prefix = folder + '\\';
  std::string out;
  for (const auto& [k, e] : FEntries) {
    // A further backslash after the prefix means a deeper level, so only direct children pass. An
    // unknown folder lists as empty text.
    if (k.compare(0, prefix.size(), prefix) != 0 || k.find('\\', prefix.size()) != std::string::npos) continue;
    if (e.Folder && !(attrib & 16)) continue;
    if (!MatchMask(e.Name, mask)) continue;
    // The last dot splits a file name, so "A.B.TXT" gives "A.B" and "TXT"; a folder name stays
    // whole.
    size_t dot = e.Folder ? std::string::npos : e.Name.rfind('.');
    AppendPadded(out, e.Name.substr(0, dot), 8, false);
    out += ' ';
    AppendPadded(out, dot == std::string::npos ? std::string() : e.Name.substr(dot + 1), 3, false);
    out += "      ";
    out += e.Folder ? 'K' : 'F';
    out += ' ';
    AppendPadded(out, std::to_string(e.Data.size()), 10, true);
    out += ' ';
    out += TimeText(e.Time);
    out += "\r\n";
  }
  return out;
}

bool MatchMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*" || mask == "*") return true;
  if (mask.empty()) return name.empty();
  if (mask[0] == '*') {
    // The star tries every tail, the empty one included: for "*.CFG" and "A.CFG" the tail ".CFG"
    // at i = 1 fits.
    for (size_t i = 0; i <= name.size(); ++i)
      if (MatchMask(name.substr(i), mask.substr(1))) return true;
    return false;
  }
  if (name.empty()) return false;
  if (mask[0] != '?' && Upper(mask[0]) != Upper(name[0])) return false;
  return MatchMask(name.substr(1), mask.substr(1));
}

}  // namespace corvanta::sim
