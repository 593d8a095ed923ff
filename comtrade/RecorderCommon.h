#pragma once
// Small pieces shared by the readers of the recorders' own files.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ComtradeFiles.h"
#include "ComtradeText.h"

namespace corvanta {

[[noreturn]] void RaiseText(const std::string& text);

// The stream of the file the user chose (the first of the set); a set without
// one is refused.
TDataStream& MainStream(TStreamArray& streams);

// The callback, or one that does nothing.
TMsgOut OrNothingOut(const TMsgOut& msgOut);

// A message text with its printf-like fields filled in order: "%s", "%d", "%u",
// "%x" and "%.Nf" take the next argument, "%%" is a percent sign. Numbers always
// use "." whatever the process locale.
using TFmtArg = std::variant<std::string, int64_t, double>;
std::string FormatMsg(const std::string& fmt, const std::vector<TFmtArg>& args);

// Appends every recorder file format and raw data parser of this unit to the
// registries, in the order detection tries them.
void InitRecorderFormats();

// The whole recording start-up of a program that opens any recording: the
// recorder formats first, then COMTRADE at the head of the list, then the
// extended classes in place of the model's own.
void InitRecordingSubsystem();

}  // namespace corvanta
