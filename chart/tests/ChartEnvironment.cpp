// The chart's texts are registered once for every test of the program.
#include <gtest/gtest.h>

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
}  // namespace
