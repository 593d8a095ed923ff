#pragma once
// What is said, in the user's language, of an entry that did not go to the trash (or went
// only in part): its name and why, a line the callers hand to the pane or to a question.
#include <string>

#include "Trash.h"

namespace corvanta {

void InitTrashRefusal();
// "<path>" ...; empty when it went.
std::string TrashRefusedText(const TTrashResult& R);

}  // namespace corvanta
