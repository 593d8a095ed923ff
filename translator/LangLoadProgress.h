#pragma once
// Opening a language file from the window: a load that takes longer than a second
// shows a progress box whose Cancel gives the load up.
#include <chrono>
#include <memory>
#include <string>

#include "LangEdit.h"

class QWidget;

namespace corvanta {

// The loaded model, or nullptr when the user gave the load up. Throws the load's
// Exception. A load given up ends on its thread and is freed at the latest when the
// program ends.
std::unique_ptr<TXLangCfg> LoadLangFileShowingProgress(QWidget* Parent, const std::string& FileName,
                                                       const TLangMsg& OnMsg);

// How long a load runs before its box shows (a second; tests make it none). Returns
// the time it replaces.
std::chrono::milliseconds SetLangLoadQuietTime(std::chrono::milliseconds Time);

}  // namespace corvanta
