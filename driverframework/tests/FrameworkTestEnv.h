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
#include "TempFolder.h"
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
  // The folder with a trailing "/".
  std::string Path() const { return FFolder.Path + "/"; }

private:
  TempFolder FFolder;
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
