/*
 * Opens a pseudo-terminal pair and sets its line to raw mode, keeping both descriptors until the
 * master is handed over or the object ends.
 */
#include "SimPty.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace corvanta::sim {

SimPty::SimPty() {
  FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) {
    // The destructor does not run when a constructor throws, so each failure path closes the
    // master itself.
    if (FMaster >= 0) ::close(FMaster);
    throw std::runtime_error("simulator: no pseudo-terminal");
  }
  char name[128];
  if (::ptsname_r(FMaster, name, sizeof name) != 0) {
    ::close(FMaster);
    throw std::runtime_error("simulator: no pseudo-terminal name");
  }
  FPath = name;
  FKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (FKeep < 0) {
    ::close(FMaster);
    throw std::runtime_error("simulator: pseudo-terminal line cannot be opened");
  }
  // A raw line from the start: no echo, no line editing, no output translation.
  termios t{};
  if (::tcgetattr(FKeep, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(FKeep, TCSANOW, &t);
  }
}

SimPty::~SimPty() {
  if (FKeep >= 0) ::close(FKeep);
  if (FMaster >= 0) ::close(FMaster);
}

int SimPty::TakeMaster() {
  const int fd = FMaster;
  // Clearing the member keeps the destructor from closing the caller's descriptor; a second call
  // returns -1.
  FMaster = -1;
  return fd;
}

}  // namespace corvanta::sim
