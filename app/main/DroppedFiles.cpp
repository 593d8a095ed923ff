/*
 * Sorts dropped paths into recordings to open and files to refuse, and collects the name masks the
 * file parsers offer. A file that matches no mask can still stand for a recording through the .cfg
 * beside it.
 */
#include "DroppedFiles.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>

#include "AsciiText.h"
#include "ComtradeFiles.h"

namespace corvanta {

namespace {

std::string NamePart(const std::string& Path) {
  const size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

bool IsFile(const std::string& Path) {
  struct stat st;
  return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The .cfg beside a COMTRADE set's data, header or information file; "" when there is
// none.
std::string CfgOf(const std::string& Path) {
  const size_t dot = Path.rfind('.');
  // A dot before the last slash belongs to a folder: "/rec.d/file" has no extension.
  if (dot == std::string::npos || Path.find('/', dot) != std::string::npos) return "";
  const std::string ext = Path.substr(dot);
  if (!SameText(ext, ".dat") && !SameText(ext, ".hdr") && !SameText(ext, ".inf")) return "";
  // The extension is matched in any case, but on disk only these two spellings are tried, the
  // lower-case one first.
  for (const char* cfg : {".cfg", ".CFG"})
    if (IsFile(Path.substr(0, dot) + cfg)) return Path.substr(0, dot) + cfg;
  return "";
}

}  // namespace

TDroppedFiles SortDroppedFiles(const std::vector<std::string>& Files, const std::vector<std::string>& Masks) {
  TDroppedFiles sorted;
  auto add = [&](const std::string& File) {
    if (std::find(sorted.Recordings.begin(), sorted.Recordings.end(), File) == sorted.Recordings.end())
      sorted.Recordings.push_back(File);
  };
  for (const std::string& file : Files) {
    const std::string name = NamePart(file);
    const bool matches = IsFile(file) && std::any_of(Masks.begin(), Masks.end(), [&](const std::string& m) {
      return fnmatch(m.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    });
    if (matches) {
      add(file);
    } else if (const std::string cfg = CfgOf(file); !cfg.empty()) {
      add(cfg);
    } else {
      sorted.Refused.push_back(file);
    }
  }
  return sorted;
}

std::vector<std::string> RecordingMasks() {
  std::vector<std::string> masks;
  for (int i = 0; i < GetFileParserCount(); ++i) {
    const std::string ext = GetFileParser(i)->FileTypeExt();  // "*.cfg;*.zip"
    for (size_t start = 0; start <= ext.size();) {
      // The last piece has no semicolon, so its end is clipped to the length. For "*.cfg;*.zip"
      // the pieces start at 0 and 6, and the next start, 12, is past the length 11 and ends the
      // loop.
      const size_t end = std::min(ext.find(';', start), ext.size());
      if (std::string mask(TrimText(std::string_view(ext).substr(start, end - start))); !mask.empty())
        masks.push_back(mask);
      start = end + 1;
    }
  }
  return masks;
}

}  // namespace corvanta
