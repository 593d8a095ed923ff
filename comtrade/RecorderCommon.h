#pragma once
// Small pieces shared by the readers of the recorders' own files.

#include <cstdint>
#include <string>
#include <vector>

#include "ComtradeFiles.h"
#include "ComtradeLang.h"
#include "ComtradeText.h"

namespace corvanta {

[[noreturn]] void RaiseText(const std::string& text);

// A recorder's own file format: read only, with nothing written beside it.
class TRecorderFileInterface : public TFileInterface {
public:
  void SaveInfToStream(TComtrade&, TDataStream&) const override {}
  void SaveDefaultInfToStream(TComtrade&, TDataStream&) const override {}
  // Refused with "Write not supported for format :" and the format's name.
  void SaveToStream(TComtrade&, TStringArray&, TStreamArray&, const std::string&, bool, bool,
                    const TMsgOut&) const override;
};

// The stream of the file the user chose (the first of the set); a set without
// one is refused.
TDataStream& MainStream(TStreamArray& streams);

// The callback, or one that does nothing.
TMsgOut OrNothingOut(const TMsgOut& msgOut);

// Appends every recorder file format and raw data parser of this unit to the
// registries, in the order detection tries them.
void InitRecorderFormats();

// The whole recording start-up of a program that opens any recording: the
// recorder formats first, then COMTRADE at the head of the list, then the
// extended classes in place of the model's own.
void InitRecordingSubsystem();

}  // namespace corvanta
