#pragma once
// The .cfg file of a COMTRADE set: reader and writer.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Comtrade.h"

namespace corvanta {

// Lines of a text with a read cursor: lnr is the number of lines read so far. A line
// ends at CR, LF or CR LF; the lines are cut from the text as they are read, so a .cfg
// of many channels is held once, not again as a list of its lines.
class TSourceList {
public:
  explicit TSourceList(std::string text);
  // The next line without leading and trailing blanks.
  std::string readln();
  int Remaining() const { return FCount - lnr; }
  int lnr = 0;

private:
  std::string FText;
  size_t FAt = 0;  // where the next line starts
  int FCount = 0;  // lines in the text
};

// Parses a .cfg into the recording (cleared by the caller) and returns its data
// file type word, upper-cased. Channel buffers are sized later, by the data reader,
// once the data's own size is known. Throws "Błąd w %u linii pliku .cfg : %s".
// The bytes are the reader's: a caller that gives them up (a file read for this alone)
// has the text held once.
std::string LoadCfg(TComtrade& comtrade, std::string data, const TMsgOut& msgOut);

// The .cfg lines for the given channels and sample range (Start and Stop -1, or 0
// and the buffer size, for the whole recording).
void StoreCfg(const TComtrade& comtrade, std::vector<std::string>& cfgList, TDataFileFormat mode,
              int32_t start, int32_t stop, const TAnalogList& locAnList, const TCyfrList& locCyList);
// The same lines as code-page-1250 text, each ended by CR LF.
std::string StoreCfg(const TComtrade& comtrade, TDataFileFormat mode, int32_t start, int32_t stop,
                     const TAnalogList& locAnList, const TCyfrList& locCyList);
// The same text handed to Write in pieces as it is made.
void StoreCfg(const TComtrade& comtrade, TDataFileFormat mode, int32_t start, int32_t stop,
              const TAnalogList& locAnList, const TCyfrList& locCyList,
              const std::function<void(std::string_view Piece)>& Write);

// The multiplier a .cfg without its multiplier line means: 1 000 000 / the first
// rate, and microseconds for a time-stamped file (rate 0).
double DefaultTimeMultiplier(const TRateList& rates);

// The ".cfg" reading of an older revision (a library that carries it turns it on): with
// no sample rates the next line must begin with "0"; an analog channel's primary or
// secondary flag must be there but its value is not checked; a file with a revision
// year must give its time multiplier. Off by default.
void SetOlderCfgRules(bool On);

const char* SourceValName(TSourceVal v);
const char* DataFileModeName(TDataFileFormat f);

}  // namespace corvanta
