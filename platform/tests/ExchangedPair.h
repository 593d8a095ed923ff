#pragma once
// What another user of a shared folder does while the program moves an entry to the trash:
// exchanges its name with another entry's at a step of the move (Trash.h, TrashStepHook),
// so that a test meets the exchange exactly there rather than by luck of timing.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "SafeFile.h"
#include "Trash.h"

// Two folders (or files) side by side, Old and Dev2, each of its own content, and what
// another user does to them: exchange their names once, at the step of a move named.
struct TExchangedPair {
  TExchangedPair(const std::string& Folder, bool Folders) : Old(Folder + "/Old"), Dev2(Folder + "/Dev2") {
    std::filesystem::create_directories(Folder);
    for (const auto& [path, text] : {std::pair{Old, "old"}, std::pair{Dev2, "dev2"}}) {
      if (Folders) {
        std::filesystem::create_directories(path + "/sub");
        std::ofstream(path + "/a.cfg") << text;
        std::ofstream(path + "/sub/b.dat") << text;
      } else {
        std::ofstream(path) << text;
      }
    }
    Current = this;
  }
  ~TExchangedPair() {
    corvanta::TrashStepHook = nullptr;
    Current = nullptr;
  }

  // At Step of the move of Old, Old and Dev2 change names.
  void ExchangeAt(corvanta::TTrashStep Step) {
    At = Step;
    corvanta::TrashStepHook = [](corvanta::TTrashStep Step, const std::string& Path, const struct stat&) {
      TExchangedPair& p = *Current;
      if (Step != p.At || Path != p.Old || p.Exchanged) return;
      p.Exchanged = renameat2(AT_FDCWD, p.Old.c_str(), AT_FDCWD, p.Dev2.c_str(), RENAME_EXCHANGE) == 0;
    };
  }

  // What a name holds: a file's text, or a folder's two files' texts.
  static std::string Held(const std::string& Path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(Path, ec);
    if (!fs::is_directory(st)) return fs::exists(st) ? corvanta::ReadWholeFile(Path) : "";
    return corvanta::ReadWholeFile(Path + "/a.cfg") + "," + corvanta::ReadWholeFile(Path + "/sub/b.dat");
  }

  // The names in Folder.
  static std::vector<std::string> Entries(const std::string& Folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Folder, ec)) names.push_back(e.path().filename().string());
    return names;
  }

  std::string Old, Dev2;
  corvanta::TTrashStep At = corvanta::TTrashStep::Judged;
  bool Exchanged = false;
  static inline TExchangedPair* Current = nullptr;
};

