#include "FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "AsciiText.h"
#include "FolderWalk.h"

namespace corvanta {

std::string ResolveFileCase(const std::string& path, bool wholeName) {
  // Looked at and listed from the folder's descriptor, as every file of a data folder is
  // reached (FolderWalk.h): a folder another user swapped for his link is neither looked
  // into nor listed, and no name found elsewhere becomes the name then written here.
  if (path.empty() || path.back() == '/') return path;
  TPlace place;
  try {
    place = WalkToName(path, true, true);
  } catch (const EFileError&) {
    return path;  // whoever opens it says why it cannot be
  }
  struct stat st;
  if (fstatat(place.Folder.Get(), place.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return path;
  std::vector<TFolderEntry> entries;
  if (!ListFolderAt(place.Folder.Get(), entries)) return path;
  const std::string& name = place.Name;
  const std::string ext = ExtractFileExt(name);
  const std::string stem = name.substr(0, name.size() - ext.size());
  for (const TFolderEntry& e : entries) {
    const std::string& other = e.Name;
    const std::string otherExt = ExtractFileExt(other);
    const bool same = wholeName ? SameText(other, name)
                                : other.substr(0, other.size() - otherExt.size()) == stem && SameText(otherExt, ext);
    if (same) return path.substr(0, path.rfind('/') + 1) + other;
  }
  return path;
}

std::string ExtractFileName(const std::string& fileName) {
  size_t p = fileName.find_last_of("/\\");
  return p == std::string::npos ? fileName : fileName.substr(p + 1);
}

std::string ExtractFilePath(const std::string& fileName) {
  size_t p = fileName.find_last_of("/\\");
  return p == std::string::npos ? std::string() : fileName.substr(0, p + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
  std::string name = ExtractFileName(fileName);
  size_t p = name.rfind('.');
  return p == std::string::npos ? std::string() : name.substr(p);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
  std::string ownExt = ExtractFileExt(fileName);
  return fileName.substr(0, fileName.size() - ownExt.size()) + ext;
}

}  // namespace corvanta
