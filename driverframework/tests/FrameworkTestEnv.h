#pragma once
// What the framework's in-process tests share: fresh registries and dictionary per test,
// temporary folders, and the test libraries beside the test program.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "ComtradeFiles.h"
#include "Language.h"
#include "ModulePath.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "SettingsTools.h"
#include "ToolUnit.h"
#include "XmlTools.h"

namespace corvanta::test {

// The folder of the test program, where testdrv.so and the test modules are built.
inline std::string TestBinFolder() {
  const std::string exe = ProgramFileName();
  return exe.substr(0, exe.rfind('/') + 1);
}

// A fresh empty folder under the system's temporary folder, removed at the end.
class TTempDir {
public:
  TTempDir() {
    static std::atomic<int> counter{0};
    FPath = (std::filesystem::temp_directory_path() /
             ("drvfw_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                .string();
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  // The folder with a trailing "/".
  std::string Path() const { return FPath + "/"; }

private:
  std::string FPath;
};

class FrameworkTest : public testing::Test {
protected:
  FrameworkTest() {
    InitXObject();
    InitLanguage();
    InitPublicDef();
    InitPublicCommands();
    InitSettingsTools();  // module descriptions hold a settings group
    InitXmlTools();
    ClearComtradeRegistries();
    InitComtradeSubsystem();
    InitToolUnit();
  }
  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
};

}  // namespace corvanta::test
