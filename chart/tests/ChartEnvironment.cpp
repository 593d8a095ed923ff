// The chart's texts are registered once for every test of the program.
#include <gtest/gtest.h>

#include "AskedTexts.h"
#include "ChartTexts.h"
#include "ComtradeFiles.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "VkBase.h"
#include "XObject.h"

namespace {
class ChartEnvironment : public testing::Environment {
public:
  void SetUp() override {
    corvanta::InitXObject();
    corvanta::InitLanguage();
    corvanta::InitModuleVersions();
    corvanta::InitVkBase();
    corvanta::InitComtradeSubsystem();
    corvanta::InitChart();
  }
};
const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ChartEnvironment);
// Every text the chart's windows ask for in the tests is in the program's language files.
const testing::Environment* const kAskedTexts = testing::AddGlobalTestEnvironment(new TAskedTextsCheck("CorvantaV3"));
}  // namespace
