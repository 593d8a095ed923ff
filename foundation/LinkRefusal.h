#pragma once
// What is said, in the user's language, of a link found where the program writes (a
// folder another user shares): the writers below refuse it and name it.
#include <string>

#include "SafeFile.h"

namespace corvanta {

void InitLinkRefusal();
// "<path>" is a link [made by user N]; nothing is written (or read) through it.
std::string LinkRefusedText(const ELinkRefused& E);
// "<file>" is a link or a file of several names; it is not used as the folder's lock
// [(owner: user N)], Owner being the user who made that name.
std::string LockRefusedText(const std::string& File, unsigned Owner);

}  // namespace corvanta
