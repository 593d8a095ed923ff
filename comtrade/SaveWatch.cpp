/*
 * Keeps a per-thread chain of save watches linked through FOuter; a step reaches the innermost
 * one, so watches must end in reverse order.
 */
#include "SaveWatch.h"

namespace corvanta {

namespace {
thread_local TSaveWatch* gSaveWatch = nullptr;
}  // namespace

TSaveWatch::TSaveWatch(TOnStep OnStep) : FOnStep(std::move(OnStep)), FOuter(gSaveWatch) { gSaveWatch = this; }

TSaveWatch::~TSaveWatch() { gSaveWatch = FOuter; }

void SaveWatchStep(int64_t Done, int64_t Total) {
  if (gSaveWatch && gSaveWatch->FOnStep) gSaveWatch->FOnStep(Done, Total);
}

}  // namespace corvanta
