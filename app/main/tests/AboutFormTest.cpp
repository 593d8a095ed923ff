// The main program's about box: its own version block and those the build gives the
// drivers and communication modules.
#include <gtest/gtest.h>

#include <QLabel>

#include <filesystem>

#include "AboutForm.h"
#include "Language.h"
#include "ModuleVersions.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

#ifdef CORVANTA_PROGRAM
class AboutFormTest : public ::testing::Test {
protected:
  void SetUp() override { InitAboutForm(); }
  TScopedDictionary Dict;
  TSoftConfig config;
};

TEST_F(AboutFormTest, TheProgramCarriesItsVersionBlock) {
  bool fromSection = false;
  std::map<std::string, std::string> info = ReadVersionInfo(CORVANTA_PROGRAM, &fromSection);
  EXPECT_TRUE(fromSection);
  EXPECT_EQ(info["FileVersion"], "3.0.0.0");
  EXPECT_EQ(info["ProductName"], "Corvanta");
  config.ProgramFile = CORVANTA_PROGRAM;
  TVkAboutForm form(config);
  EXPECT_EQ(form.VersionLabel()->text().toStdString(), "ver. 3.0.0");
}

// Drivers and communication modules get the same block from the build, each with its
// own names, so the module page lists their real versions.
TEST_F(AboutFormTest, DriversAndModulesCarryTheirVersionBlocks) {
  const std::string bin = fs::path(MRLN_DRIVER_FILE).parent_path();
  const std::string version = ReadVersionInfo(CORVANTA_PROGRAM)["FileVersion"];
  ASSERT_FALSE(version.empty());
  for (const std::string& file : {bin + "/MrlnDev.so", bin + "/OrxTcp.cmm", bin + "/Kelvane.cmm"}) {
    bool fromSection = false;
    std::map<std::string, std::string> info = ReadVersionInfo(file, &fromSection);
    EXPECT_TRUE(fromSection) << file;
    const std::string name = fs::path(file).filename();
    EXPECT_EQ(info["FileVersion"], version) << file;
    EXPECT_EQ(info["OriginalFileName"], name);
    EXPECT_EQ(info["InternalName"], fs::path(file).stem().string());
  }
}
#endif

}  // namespace
