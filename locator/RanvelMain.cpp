// Ranvel: the fault locator program (no windows).
#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "ComtradeFiles.h"
#include "LocLog.h"
#include "LocatorRun.h"
#include "VkBase.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  int code = -1;
  try {
    corvanta::InitVkBase();
    corvanta::InitComtradeSubsystem();
    code = corvanta::LocatorMain(std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& e) {
    corvanta::ConsoleLine(e.what());
    code = -1;
  }
  // The status keeps 8 bits; whoever starts the program reads it as a signed byte.
  return code & 0xFF;
}
