#pragma once
// The suite's picture (the icon the installation ships for the desktop entry), for the
// windows of its programs: built into the program, so it needs no file of the
// installation and no image plug-in.
#include <QIcon>

namespace corvanta {

// The picture drawn at the sizes window managers and task bars ask for, 16 to 256.
QIcon ProgramIcon();

}  // namespace corvanta
