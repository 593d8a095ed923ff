#pragma once
// A BINARY COMTRADE set saved again as BINARY or ASCII without holding its samples: the
// records pass from the source ".dat" through one fixed buffer and go into the new one
// as they pass. The files written are byte for byte those of a whole load
// (TComtrade::LoadFromFile) followed by TComtrade::SaveToFile of the whole recording,
// all channels, in the same data format, without the ISA choice, and the same messages
// reach MsgOut in the same order.

#include <cstdint>
#include <functional>
#include <string>

#include "Comtrade.h"

namespace corvanta {

class TBinarySetCopy {
public:
  // Where the ".dat" arrives from when it is not on disk (a download): Read fills Bytes
  // bytes at Buf with its next bytes, in order, or raises.
  using TDatReader = std::function<void(char* Buf, size_t Bytes)>;

  // The ".dat" is not read from disk but from Read, which gives Size bytes in all. Load
  // then takes only data of exactly the records the ".cfg" announces, and SaveToFile
  // reads it once, in order, through its buffer.
  void TakeDatFrom(uint64_t Size, TDatReader Read) {
    FArrivingSize = Size;
    FArriving = std::move(Read);
  }

  // Loads Rec from the set FileName (its ".cfg") as LoadFromFile would, all but the
  // samples, when the set can be copied this way into data of Mode: a BINARY ".dat"
  // holding at least the records its ".cfg" announces, and channels that a save writes
  // as they were read. Otherwise false, with nothing sent to MsgOut: the caller loads the set whole, which
  // also reports whatever is wrong with it.
  bool Load(TComtrade& Rec, const std::string& FileName, TDataFileFormat Mode, const TMsgOut& MsgOut);

  // Saves Rec, loaded by Load, as the set FileName with data of the Mode it was loaded
  // for. The channels' ranges are widened by the samples on the way, as a whole load
  // would have widened them.
  void SaveToFile(TComtrade& Rec, const std::string& FileName, const TMsgOut& MsgOut);

private:
  std::string FDat;        // the source ".dat"
  int32_t FCount = 0;      // records announced, and copied
  double FReadMultiplier = 0;  // the time multiplier the source's stamps were read with
  TDataFileFormat FMode = fmBINARY;
  uint64_t FArrivingSize = 0;
  TDatReader FArriving;    // empty: the ".dat" is read from disk
};

}  // namespace corvanta
