/*
 * Gathers helpers for deleting files and folders, loading text of several encodings into lines,
 * and fitting strings into a given width. Deletion goes through the trash calls and reports errno
 * values. Loading looks for a byte order mark first, converts the content to UTF-8 and hands it to
 * one line splitter. The shortening functions count code points rather than bytes, so they decode
 * UTF-8, cut, and encode again.
 */
#include "FileTools.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Cp1250.h"
#include "FolderWalk.h"
#include "SafeFile.h"
#include "Trash.h"

namespace corvanta {
namespace {

// The lead byte gives the length and 0x7F >> len masks its payload: C5 82 becomes (5 << 6) | 2 =
// 0x142. A byte that starts no sequence, or one cut off by the end of the text, stands for itself,
// so the loop moves on at least one byte each time.
std::u32string ToCodePoints(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + static_cast<size_t>(len) > utf8.size()) len = 1;
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += cp;
    i += static_cast<size_t>(len);
  }
  return out;
}

std::string ToUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) AppendUtf8(out, cp);
  return out;
}

// UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<char16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // The pair is joined and ++i consumes its second half: D83D DE00 gives 0x10000 + (0x3D <<
      // 10) + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    AppendUtf8(out, u);
  }
  return out;
}

std::string Utf32ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  // One to three bytes left over at the end are dropped, and a zero code point ends the text as it
  // does in TextToLines.
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i + k])); };
    char32_t cp = bigEndian ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)) : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0));
    if (cp == 0) break;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Every file below the folder judged (Entry, whose stat is St, named Name in Dir) to the
// trash on its own, sub-folders by recursion, then the folder itself once it is empty.
// Each entry is reached from its folder's descriptor and goes only while its name holds
// the object found there.
int DeleteTreeAt(int dir, const std::string& name, const std::string& path, int entry, const struct stat& st) {
  const TFd in(ReopenEntry(entry, st, O_DIRECTORY));
  std::vector<TFolderEntry> parts;
  if (in.Get() < 0 || !ListFolderAt(in.Get(), parts)) return errno;
  // The listing is complete before the first entry goes, so removals do not disturb the walk.
  for (const TFolderEntry& part : parts) {
    const std::string at = path + "/" + part.Name;
    struct stat partSt;
    const TFd partFd(OpenEntryAt(in.Get(), part.Name, partSt));
    if (partFd.Get() < 0) return errno;
    const int code = S_ISDIR(partSt.st_mode)
                         ? DeleteTreeAt(in.Get(), part.Name, at, partFd.Get(), partSt)
                         : TrashEntryAt(in.Get(), part.Name, at, TTrashKind::NotFolder, &partSt).Code;
    // The first failure stops everything: entries already in the trash stay there, and the folders
    // around the failed one are kept.
    if (code != 0) return code;
  }
  return RemoveJudgedAt(dir, name, st);
}

}  // namespace

bool DeleteFileToRecycleBin(const std::string& FileName) {
  const TTrashResult r = TrashEntry(FileName, TTrashKind::NotFolder);
  // The code goes into errno, where GetLastErrorStr looks for it; ask before another call
  // overwrites it.
  if (!r.Gone) errno = r.Code;
  return r.Gone;
}

// Returns 0 or an errno value. Unlike MoveDirToRecycleBin, which hands the folder to the trash as
// one entry, this trashes the files one by one and then removes the emptied folders.
int DeleteDirTree(const std::string& Dir) {
  TPlace place;
  try {
    place = WalkToName(Dir, false);
  } catch (const EFileError& e) {
    return e.Code;
  }
  struct stat st;
  const TFd entry(OpenEntryAt(place.Folder.Get(), place.Name, st));
  if (entry.Get() < 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return DeleteTreeAt(place.Folder.Get(), place.Name, place.Path, entry.Get(), st);
}

int MoveDirToRecycleBin(const std::string& Dir) { return TrashEntry(Dir, TTrashKind::Folder).Code; }

std::string MakeTmpFileName(const std::string& FileName) {
  // Searching for path delimiters along with the dot keeps a dot in a folder name from counting as
  // an extension: "a.b/c" becomes "a.b/c~~", while "a/c.txt" becomes "a/c~~.txt".
  size_t pos = FileName.find_last_of(".\\/:");
  if (pos == std::string::npos || FileName[pos] != '.') return FileName + "~~";
  return FileName.substr(0, pos) + "~~" + FileName.substr(pos);
}

std::string GetLastErrorStr() {
  std::string text = ErrnoText(errno);
  if (text.size() > 200) text.resize(200);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

bool IsIdentStr(std::string_view S) {
  if (S.empty()) return false;
  for (char c : S) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The mask is the second part, so "Text|*.txt|All|*.*" gives "*.txt".
std::string GetFilterMask(std::string_view Filter) {
  TStringList parts;
  StrToStringList(Filter, parts, '|');
  return parts.size() >= 2 ? parts[1] : "*.*";
}

bool FileHasBOM(const std::string& FileName) {
  int fd = OpenRegularFile(FileName);
  // Four bytes hold the longest mark, that of UTF-32. A shorter file, or a failed read, leaves a
  // shorter head that is compared as it is.
  char buf[4];
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  std::string_view head(buf, n > 0 ? static_cast<size_t>(n) : 0);
  for (std::string_view bom : {kBomUtf8, kBomUtf16LE, kBomUtf16BE, kBomUtf32LE, kBomUtf32BE})
    if (StartsWith(head, bom)) return true;
  return false;
}

TStringList TextToLines(std::string_view Text) {
  Text = Text.substr(0, Text.find('\0'));
  TStringList lines;
  size_t pos = 0;
  while (pos < Text.size()) {
    size_t end = Text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = Text.size();
    lines.emplace_back(Text.substr(pos, end - pos));
    pos = end;
    // "\r\n" counts as one break, while "\n\n" leaves an empty line between. A break at the end of
    // the text adds no further line.
    if (pos < Text.size() && Text[pos] == '\r') ++pos;
    if (pos < Text.size() && Text[pos] == '\n') ++pos;
  }
  return lines;
}

void LoadUnicodeFile(const std::string& FileName, TStringList& List) {
  std::string data = ReadWholeFile(FileName);
  // An odd last byte makes a unit with a zero high byte, and two zero bytes end the
  // text, so the scan below never reads past the data.
  if (data.size() % 2) data.push_back('\0');
  data.append(2, '\0');
  std::vector<char16_t> units;
  units.reserve(data.size() / 2);
  for (size_t i = 0; i + 1 < data.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                          static_cast<unsigned char>(data[i + 1]) << 8));
  size_t start = 0;
  // The zeros appended above guarantee a first unit even for an empty file. Without a mark the
  // units are taken as little-endian.
  if (units[0] == 0xFEFF) {
    start = 1;
  } else if (units[0] == 0xFFFE) {
    // A mark read as 0xFFFE means the bytes are the other way round. Zero looks the same in both
    // orders, so stopping there covers all the text copied below.
    for (char16_t& u : units) {
      if (u == 0) break;
      u = static_cast<char16_t>((u >> 8) | (u << 8));
    }
    start = 1;
  }
  std::vector<char16_t> text;
  for (size_t i = start; i < units.size() && units[i] != 0; ++i) text.push_back(units[i]);
  List = TextToLines(Utf16ToUtf8(text));
}

void LoadTextFile(const std::string& FileName, TStringList& List) {
  if (FileHasBOM(FileName)) {
    std::string data = ReadWholeFile(FileName);
    // UTF-32 has to be tested before falling back to UTF-16, because the little-endian UTF-32 mark
    // begins with the UTF-16 one.
    if (StartsWith(data, kBomUtf8)) {
      List = TextToLines(std::string_view(data).substr(kBomUtf8.size()));
    } else if (StartsWith(data, kBomUtf32LE) || StartsWith(data, kBomUtf32BE)) {
      List = TextToLines(Utf32ToUtf8(std::string_view(data).substr(4), StartsWith(data, kBomUtf32BE)));
    } else {
      LoadUnicodeFile(FileName, List);
    }
    return;
  }
  List = TextToLines(Cp1250ToUtf8(ReadWholeFile(FileName)));
}

// Each $$<name>$$ gives way to the value the callback sets. Result is cleared first, so Text must
// not be a view of it.
void ReplaceTextMacros(std::string_view Text, std::string& Result, const TOnGetValue& OnGetValue) {
  Result.clear();
  for (size_t open = Text.find("$$<"); open != std::string_view::npos; open = Text.find("$$<")) {
    size_t close = Text.find(">$$", open + 3);
    if (close == std::string_view::npos) break;  // no field: the rest stays as it is
    Result.append(Text.substr(0, open));
    std::string name(Text.substr(open + 3, close - open - 3));
    // This stays in the output when there is no callback or it leaves value alone.
    std::string value = name + "=???";
    if (OnGetValue) OnGetValue(name, value);
    Result += value;
    // The scan goes on behind the field, so a macro inside an inserted value is not expanded.
    Text.remove_prefix(close + 3);
  }
  Result.append(Text);
}

// The position is counted in code points from 1, and 0 means no delimiter: "/data/old/a.txt" gives
// 10.
int LastPathDelimiterPos(std::string_view S) {
  std::u32string s = ToCodePoints(S);
  for (size_t i = s.size(); i > 0; --i)
    if (s[i - 1] == U'\\' || s[i - 1] == U'/') return static_cast<int>(i);
  return 0;
}

std::string CutStrWithDots(std::string_view S, int N) {
  std::u32string s = ToCodePoints(S);
  if (N < 0) N = 0;
  if (s.size() <= static_cast<size_t>(N)) return std::string(S);
  // Below three there is no room for the dots, so the text is simply cut.
  if (N < 3) return ToUtf8(s.substr(0, static_cast<size_t>(N)));
  return ToUtf8(s.substr(0, static_cast<size_t>(N) - 3)) + std::string(kDots);
}

std::string ShortenStrAt(std::string_view S, int Pos, int N) {
  std::u32string s = ToCodePoints(S);
  const int len = static_cast<int>(s.size());
  if (len <= N) return std::string(S);
  if (Pos < 0) Pos = 0;
  // The cap keeps Pos - 1 within the length; beyond it substr would throw.
  if (Pos > len + 1) Pos = len + 1;
  // k counts the characters to remove, with three more for the dots. "/data/old/a.txt" with Pos 10
  // and N 12 has k = 15 + 3 - 12 = 6, so 10 - 1 - 6 = 3 characters stay in front: "/da.../a.txt".
  const int k = len + 3 - N;
  std::u32string result;
  if (k < Pos) {
    // The k characters just before Pos make way for the dots.
    result = s.substr(0, static_cast<size_t>(Pos - 1 - k)) + U"..." + s.substr(static_cast<size_t>(Pos - 1));
  } else {
    int removed = Pos - 1 < 0 ? 0 : Pos - 1;
    result = U"..." + s.substr(static_cast<size_t>(removed));
  }
  return ToUtf8(result);
}

std::string ShortenPath(std::string_view S, int N) {
  int len = static_cast<int>(ToCodePoints(S).size());
  // The cut falls just before the last delimiter, which keeps the file name whole. An N of zero or
  // less leaves the path unshortened.
  if (N > 0 && N < len) return ShortenStrAt(S, LastPathDelimiterPos(S), N);
  return std::string(S);
}

}  // namespace corvanta
