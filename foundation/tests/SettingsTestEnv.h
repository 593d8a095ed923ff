#pragma once
// A fresh node-class registry and dictionary with the settings unit started, a
// temporary folder, and a registry store there that names two serial ports (COM1 and
// COM3), for the settings tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Language.h"
#include "Registry.h"
#include "SerialPorts.h"
#include "SettingsTools.h"
#include "TempFolder.h"
#include "XObject.h"

namespace corvanta::test {

class SettingsEnv : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitSettingsTools();
    Config.MapPort(1, "/dev/ttyS0");
    Config.MapPort(3, "/dev/ttyUSB0");
  }

  // A root group named Name whose messages are collected in Messages.
  std::unique_ptr<TSettGroup> NewRoot(const std::string& Name = "ROOT") {
    auto root = NewNode<TSettGroup>(nullptr, "GROUP", [this](const std::string& m) { Messages.push_back(m); });
    root->AttribSet("NAME", Name);
    return root;
  }

  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string DataFile(const std::string& name) { return std::string(CORVANTA_TEST_DATA) + "/" + name; }

  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
  TempConfigHome Config;
  const std::string Dir = Config.Path;
  std::vector<std::string> Messages;
};

}  // namespace corvanta::test
