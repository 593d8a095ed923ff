/*
 * Shared helpers for the recorder importers: they raise format errors, pick the first stream, fill
 * in common file parameters and refuse writing by default.
 */
#include "RecorderCommon.h"

namespace corvanta {

void RaiseText(const std::string& text) { throw EComtrade(text); }

void TRecorderFileInterface::SaveToStream(TComtrade&, TStringArray&, TStreamArray&, const std::string&, bool, bool,
                                          const TMsgOut&) const {
  RaiseText("Write not supported for format :" + FileFormatName());
}

TDataStream& MainStream(TStreamArray& streams) {
  if (streams.empty() || !streams[0] || streams[0]->IsMissing()) RaiseText("Stream read error");
  return *streams[0];
}

TMsgOut OrNothingOut(const TMsgOut& msgOut) {
  if (msgOut) return msgOut;
  return [](const std::string&) {};
}

void SetRecorderFileParams(TComtrade& c, const std::string& station, const std::string& devId) {
  // The station text is limited to 64 characters; devId is stored uncut.
  c.FileParam.Station_Name = CutChars(station, 64);
  c.FileParam.Rec_Dev_Id = devId;
  c.FileParam.Rev_Year = 1997;
  c.FileParam.NominalLineFreq = 50;
}

}  // namespace corvanta
