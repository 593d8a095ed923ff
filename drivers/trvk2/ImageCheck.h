#pragma once
// The check of a Trvk recording image against its own structure, made before anything
// is allocated or saved for it: the image is read from the recorder in many answers,
// and one that was spoilt, cut or taken from another place on the way shows as blocks
// that do not fit together.

#include <cstdint>
#include <functional>
#include <string_view>

#include "BinRecord.h"
#include "PublicDef.h"
#include "TvkBlocks.h"

namespace corvanta {

// Whether the channel blocks that follow an image's header (Blocks: the bytes after it)
// fill the image whole: at least one block, each of BlockHead bytes with a marker of
// either kind (Analog, Status) in front and all the bytes of its N samples behind, and
// no more than the image's tail (8 bytes) after the last.
inline bool ChannelBlocksWhole(std::string_view Blocks, size_t BlockHead, uint32_t Analog, uint32_t Status, bool Big,
                               uint64_t N) {
  TBinCursor in(Blocks);
  int blocks = 0;
  while (in.Remaining() > 8) {
    std::string_view head;
    if (!in.Read(BlockHead, head)) return false;
    const uint32_t marker = TBinRecord(head, Big).U32(0);
    if (marker != Analog && marker != Status) return false;
    const uint64_t bytes = tvk::SampleBytes(marker == Analog, N);
    if (bytes > in.Remaining()) return false;
    in.Seek(in.Pos() + static_cast<size_t>(bytes));
    ++blocks;
  }
  return blocks > 0;
}

// A damaged recording is answered as such only when Confirm (if given) finds the device
// gives the same bytes again; otherwise they were spoilt on the way (rc::BadCrc) and
// nothing is saved. The device is asked once, whatever damage shows first.
class TDamageVerdict {
public:
  explicit TDamageVerdict(const std::function<bool()>& Confirm) : FConfirm(Confirm) {}
  // The code a conversion answers for damage of the kind Code.
  int32_t operator()(int32_t Code) {
    if (FConfirm && FAsked == 0) FAsked = FConfirm() ? 1 : 2;
    return FAsked == 2 ? int32_t(rc::BadCrc) : Code;
  }

private:
  const std::function<bool()>& FConfirm;
  int FAsked = 0;  // 1: the same bytes again, 2: others
};

}  // namespace corvanta
