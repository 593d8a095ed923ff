#include "FileNames.h"

#include <filesystem>

#include "AsciiText.h"

namespace corvanta {

std::string ResolveFileCase(const std::string& path, bool wholeName) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return path;
  const std::string folder = ExtractFilePath(path);
  const std::string name = ExtractFileName(path);
  const std::string ext = ExtractFileExt(name);
  const std::string stem = name.substr(0, name.size() - ext.size());
  std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string other = it->path().filename().string();
    const std::string otherExt = ExtractFileExt(other);
    bool same = wholeName ? SameText(other, name)
                          : other.substr(0, other.size() - otherExt.size()) == stem && SameText(otherExt, ext);
    if (same) return folder + other;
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
