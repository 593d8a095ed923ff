#pragma once
// Helpers the app tests share: a data folder written by the test, the main window's
// services for the node objects, and the environment a test runs in.
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ExtIniFile.h"
#include "SafeFile.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "TreeAct.h"

namespace apptest {

using ::TScopedEnv;

// A home for the real program started by a test: its settings folder with a program
// settings file that shows the data folder Root and scans it every second, and a
// runtime folder of its own (mode 0700, as the program requires).
inline void MakeProgramHome(const std::string& Home, const std::string& Root) {
  std::filesystem::create_directories(Home + "/Vorntek");
  std::filesystem::create_directories(Home + "/run");
  std::filesystem::permissions(Home + "/run", std::filesystem::perms::owner_all);
  corvanta::TMemIniFile cfg;
  cfg.WriteString("PROG_CFG", "WORK_DIR", Root);
  cfg.WriteString("PROG_CFG", "SCAN_FLAG", "1");
  cfg.WriteString("PROG_CFG", "SCAN_TIME", "1");
  cfg.WriteString("PROG_CFG", "SHOW_RECORD", "0");
  corvanta::WriteFileSafely(Home + "/Vorntek/CorvantaV3.ini", cfg.GetText());
}

// The main window as the node objects see it: pane lines, scripted Yes/No answers
// (No when the script is used up), posted deletions.
class TFakeTreeHost : public corvanta::TTreeHost {
public:
  void AddText(const std::string& Text) override { Lines.push_back(Text); }
  bool AskYesNo(const std::string& Caption, const std::string& Text, corvanta::TModalResult Default) override {
    Questions.push_back(Caption + "|" + Text);
    Defaults.push_back(Default);
    if (Answers.empty()) return false;
    bool a = Answers.front();
    Answers.pop_front();
    return a;
  }
  void PostDeleteNode(uint64_t NodeId) override { Deleted.push_back(NodeId); }
  // The settings a test gives the devices, else the program's as the main window gives them.
  corvanta::TDeviceSettings DeviceSettings() const override {
    return Settings ? *Settings : corvanta::ProgCfg().DeviceSettings();
  }

  std::optional<corvanta::TDeviceSettings> Settings;

  std::vector<std::string> Lines;
  std::vector<std::string> Questions;
  std::vector<corvanta::TModalResult> Defaults;  // each question's default button
  std::deque<bool> Answers;
  std::vector<uint64_t> Deleted;
};

// Writes Folder/CorvantaV3.ini (creating Folder) with [Folder] Type and the given keys.
inline void WriteFolderIni(const std::string& Folder, const std::string& Type,
                           const std::vector<std::pair<std::string, std::string>>& Keys = {},
                           const std::string& FileName = "CorvantaV3.ini") {
  std::filesystem::create_directories(Folder);
  corvanta::TExtIniFile ini(Folder + "/" + FileName);
  if (!Type.empty()) ini.WriteString("Folder", "Type", Type);
  for (const auto& [key, value] : Keys) {
    size_t dot = key.find('.');
    ini.WriteString(key.substr(0, dot), key.substr(dot + 1), value);
  }
  ini.UpdateFile();
}

// The tree as text: one line per folder or device item (job nodes left out), two blanks
// per level, the item's text, "+" when expanded.
inline std::vector<std::string> TreeLines(const corvanta::TTreeNodes& Tree) {
  std::vector<std::string> lines;
  for (corvanta::TTreeNode* n : Tree.AllNodes()) {
    if (n->Data && !corvanta::IsDiskNode(n)) continue;
    int depth = 0;
    for (auto* p = n->Parent(); p; p = p->Parent()) ++depth;
    lines.push_back(std::string(2 * depth, ' ') + n->Text() + (n->Expanded() ? " +" : ""));
  }
  return lines;
}

}  // namespace apptest

namespace apptest {

// The data folder of the start-up tests: nested FACTORY and DEVICE folders, a hidden
// folder with a visible device, a folder without ini, a device folder with
// sub-folders, a folder ini spelt in other letter case, and PrevNode orders with two
// siblings naming each other.
inline void MakeDataFolder(const std::string& Root) {
  auto dev = [](const std::string& folder, const std::string& prev, const std::string& type) {
    WriteFolderIni(folder, "DEVICE", {{"Folder.PrevNode", prev}, {"Device.DEV_TYPE", type}});
  };
  WriteFolderIni(Root + "/Plant", "FACTORY", {{"Folder.PrevNode", ""}, {"Folder.Expanded", "1"}});
  dev(Root + "/Plant/Line2", "Line1", "MRLN");
  WriteFolderIni(Root + "/Plant/Line1", "DEVICE",
                 {{"Folder.PrevNode", ""}, {"Device.DEV_TYPE", "MRLN"}, {"Device.ON_LINE", "1"}});
  WriteFolderIni(Root + "/Plant/Bay", "FACTORY", {{"Folder.PrevNode", "Line2"}, {"Folder.Expanded", "0"}});
  dev(Root + "/Plant/Bay/Rec", "", "TRVK");
  WriteFolderIni(Root + "/Pair", "FACTORY", {{"Folder.PrevNode", "Plant"}, {"Folder.Expanded", "1"}});
  dev(Root + "/Pair/Alpha", "Beta", "");
  dev(Root + "/Pair/Beta", "Alpha", "");
  WriteFolderIni(Root + "/Hidden", "FACTORY", {{"Folder.Hidden", "1"}});
  dev(Root + "/Hidden/Visible", "", "MRLN");
  dev(Root + "/Loose/Lost", "", "MRLN");  // "Loose" itself has no folder ini
  dev(Root + "/Relay", "Pair", "PLX");
  WriteFolderIni(Root + "/Relay/Inner", "FACTORY");
  dev(Root + "/Relay/Inner/Deep", "", "MRLN");
  WriteFolderIni(Root + "/Mixed", "FACTORY", {{"Folder.PrevNode", "Relay"}, {"Folder.Expanded", "1"}},
                 "CorvantaV3.Ini");
  dev(Root + "/Mixed/M1", "", "MRLN");
  WriteFolderIni(Root + "/Unknown", "UNKNOWN");
  dev(Root + "/Unknown/Under", "", "MRLN");
}

// What the tree shows of MakeDataFolder (device texts with their type, the default).
inline std::vector<std::string> DataFolderTree() {
  return {"Plant +", "  Line1 (MRLN)", "  Line2 (MRLN)", "  Bay", "    Rec (TRVK)",
          "Pair +",  "  Alpha ()",     "  Beta ()",      "Relay (PLX)", "Mixed +", "  M1 (MRLN)"};
}

}  // namespace apptest
