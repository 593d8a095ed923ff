// Every text the program's windows ask for in the tests is in its shipped language files.
#include "AskedTexts.h"

namespace {
const testing::Environment* const kAskedTexts = testing::AddGlobalTestEnvironment(new TAskedTextsCheck("CorvantaV3"));
}  // namespace
