/*
 * Decodes the fixed header of a recording, words its trigger cause and searches a list of such
 * headers. Decoding does not check the markers, so callers ask Valid() before using the fields.
 * Address is not in the bytes and has to be set by whoever read them. Found pointers point into
 * Items and end with any change that moves its elements.
 */
#include "RecHeadV2.h"

#include "HxStrUtils.h"
#include "TrvkCfgV2Setting.h"

namespace corvanta {

namespace {

uint32_t U32(const uint8_t* P, bool Be) {
  return Be ? (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3]
            : uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

DevTimeRec Time(const uint8_t* P, bool Be) {
  DevTimeRec t = DevTimeRec::FromBytes(P);
  if (Be) SwapDevTime(t);
  return t;
}

}  // namespace

TPcRejHead TPcRejHead::FromBytes(const uint8_t* P, bool Be) {
  TPcRejHead h;
  h.TotalSize = U32(P, Be);
  h.Marker1 = U32(P + 4, Be);
  h.Marker2 = U32(P + 8, Be);
  h.Next = U32(P + 16, Be);
  h.Number = U32(P + 20, Be);
  h.TrigTime = Time(P + 24, Be);
  h.Ack = U32(P + 36, Be);
  h.AckTime = Time(P + 40, Be);
  h.Serial = U32(P + 52, Be);
  h.Pre = int32_t(U32(P + 60, Be));
  h.Post = U32(P + 64, Be);
  h.Rate = U32(P + 68, Be);
  h.Cause = P[81];
  h.RmsChannels = uint16_t(P[82] | (P[83] << 8));  // as stored, never converted
  h.Station = StrFromFixed(reinterpret_cast<const char*>(P + 92), 80);
  return h;
}

std::string TPcRejHead::ReasonText() const {
  switch (Cause) {
    case 1: return V2UnitText("TXT_E001");
    case 2: return V2UnitText("TXT_E002");
    case 3: {
      if (RmsChannels == 0) return "";
      std::string s = V2UnitText("TXT_E003");
      // Bit 0 is channel 1. A mask of 0x0005 appends "1,3,", with the comma kept after the last
      // number.
      for (unsigned k = 0; k < 16; ++k)
        if (RmsChannels & (1u << k)) s += std::to_string(k + 1) + ",";
      return s;
    }
    default: return "";
  }
}

const TPcRejHead* TPcRejHeadList::FindByAddress(uint32_t Address) const {
  // The scan does not stop at a match, so a later duplicate wins.
  const TPcRejHead* found = nullptr;
  for (const TPcRejHead& h : Items)
    if (h.Address == Address) found = &h;
  return found;
}

const TPcRejHead* TPcRejHeadList::FindById(uint32_t Id) const {
  const TPcRejHead* found = nullptr;
  for (const TPcRejHead& h : Items)
    if (h.Number == Id) found = &h;
  return found;
}

}  // namespace corvanta
