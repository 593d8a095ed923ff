#pragma once
// Shows that the files a program writes do not depend on the locale: each writer of a
// table writes its files once with the process in the C locale and once in a Polish
// user's comma locale, into the same fresh folder, and every file must hold the same
// bytes both times.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FileText.h"

namespace corvanta::testfiles {

struct TFileWriter {
  std::string Kind;                                      // what it writes, named in a failure
  std::function<void(const std::string& Folder)> Write;  // writes its files into Folder
};

// Every file under Folder (its sub-folders too) by its path below Folder, with its bytes.
inline std::map<std::string, std::string> FolderBytes(const std::string& Folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Folder))
    if (e.is_regular_file()) files[std::filesystem::relative(e.path(), Folder).string()] = ReadText(e.path());
  return files;
}

// Where two texts part, with a little of each around it (line ends shown as \r and \n).
inline std::string FirstDifference(const std::string& A, const std::string& B) {
  const size_t n = std::min(A.size(), B.size());
  size_t at = 0;
  while (at < n && A[at] == B[at]) ++at;
  const size_t from = at < 30 ? 0 : at - 30;
  auto around = [&](const std::string& Text) {
    std::string shown;
    for (char c : Text.substr(std::min(from, Text.size()), 60)) shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return "\"" + shown + "\"";
  };
  return "at byte " + std::to_string(at) + ": " + around(A) + " against " + around(B);
}

// TLocale puts the process into a locale as the program is in it for its life: made
// with "C", or without an argument for the comma locale; Name() is "" when it could not.
template <class TLocale>
void ExpectSameBytesInEveryLocale(const std::string& Root, const std::vector<TFileWriter>& Writers) {
  auto writeAll = [&](std::vector<std::map<std::string, std::string>>& Files) {
    for (size_t i = 0; i < Writers.size(); ++i) {
      const std::string folder = Root + "/" + std::to_string(i);
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      Writers[i].Write(folder);
      Files.push_back(FolderBytes(folder));
      std::filesystem::remove_all(folder);
    }
  };
  std::vector<std::map<std::string, std::string>> plain, comma;
  {
    TLocale c("C");
    ASSERT_EQ(c.Name(), "C");
    writeAll(plain);
  }
  {
    TLocale polish;
    if (polish.Name().empty()) GTEST_SKIP() << "no comma-decimal locale available on this machine";
    writeAll(comma);
  }
  for (size_t i = 0; i < Writers.size(); ++i) {
    SCOPED_TRACE(Writers[i].Kind);
    EXPECT_FALSE(plain[i].empty()) << "nothing written";
    for (const auto& [name, bytes] : plain[i]) {
      auto other = comma[i].find(name);
      if (other == comma[i].end()) ADD_FAILURE() << name << " not written in the comma locale";
      else if (other->second != bytes) ADD_FAILURE() << name << " differs in the comma locale " << FirstDifference(bytes, other->second);
    }
    for (const auto& [name, bytes] : comma[i])
      if (!plain[i].count(name)) ADD_FAILURE() << name << " written in the comma locale only";
  }
}

}  // namespace corvanta::testfiles
