#include "RecorderCommon.h"

#include "ComtradeEx.h"
#include "ComtradeFiles.h"
#include "HiokiFile.h"
#include "Plx1File.h"
#include "RawData.h"
#include "SvoFile.h"
#include "TvkFile.h"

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

void InitRecorderFormats() {
  // Detection tries the formats in this order, after COMTRADE: the ones with a
  // signature first, the text export and the relay file (a byte sum) last.
  RegisterFileParser(std::make_shared<TTrvkInterface>(), -1);
  RegisterFileParser(std::make_shared<TSvoInterface>(), -1);
  RegisterFileParser(std::make_shared<TWzqInterface>(), -1);
  RegisterFileParser(std::make_shared<THiokiInterface>(), -1);
  RegisterFileParser(std::make_shared<TPlx1Interface>(), -1);
  RegisterComtradeDataFileParser(std::make_shared<TTrvkOPFaultDataFileParser>());
  RegisterComtradeDataFileParser(std::make_shared<TTrvkOPTrendDataFileParser>());
}

void InitRecordingSubsystem() {
  InitRecorderFormats();
  InitComtradeSubsystem();
  InitComtradeEx();
}

}  // namespace corvanta
