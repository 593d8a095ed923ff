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

// The file parameters every recorder file sets alike: the station (at most 64
// characters), the recorder's id, revision 1997 and a 50 Hz line.
void SetRecorderFileParams(TComtrade& comtrade, const std::string& station, const std::string& devId);

}  // namespace corvanta
