#pragma once
// The application object of a fuzz target that shows windows (offscreen, see
// UseFuzzFolderAsHome): made at the first call, before the first input, and never
// destroyed, so that what Qt keeps until the process ends stays reachable and the leak
// checker's last look at the process finds only what the inputs left.
#include <QApplication>

namespace corvanta::fuzz {

inline QApplication& FuzzApplication(const char* Name) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(Name), nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace corvanta::fuzz
