#pragma once
// Recording images for the Trvk driver's tests, and the check of a converted set
// against the image it came from.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Comtrade.h"
#include "Cp1250.h"
#include "TrvkSimImage.h"

namespace corvanta::testing_trvk {

using sim::TrvkImage;
using sim::TrvkImageChannel;

inline std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Two analog channels (one with offset, gain and multiplier) and two status channels of
// Pre + Post samples; the words run through the whole 16-bit range.
inline TrvkImage SampleImage(int32_t Pre = 100, uint32_t Post = 300) {
  TrvkImage img;
  img.Head.Number = 7;
  img.Head.Pre = Pre;
  img.Head.Post = Post;
  const size_t n = size_t(Pre) + Post;
  TrvkImageChannel u{true, "UL1", "Napi\xEA" "cie fazy L1", "kV", 100, 1, 0, 10000, {}, {}};
  TrvkImageChannel i{true, "IL1", "Pr\xB9" "d fazy L1", "A", 5, 2.5f, -12, 9980, {}, {}};
  for (size_t k = 0; k < n; ++k) {
    u.Words.push_back(int16_t(std::lround(20000 * std::sin(k * 0.0628))));
    i.Words.push_back(int16_t(int32_t(k * 331 % 65536) - 32768));
  }
  TrvkImageChannel s1{false, "WY1", "Wy\xB3\xB9" "cznik", "", 0, 0, 0, 0, {}, {}};
  TrvkImageChannel s2{false, "WY2", "Zab. odl.", "", 0, 0, 0, 0, {}, {}};
  for (size_t k = 0; k < n; ++k) {
    s1.Bits.push_back(k % 3 == 0);
    s2.Bits.push_back(k >= 150);
  }
  img.Channels = {u, i, s1, s2};
  return img;
}

inline void ExpectSameValues(const TComtrade& Rec, const TrvkImage& Img) {
  int an = 0, st = 0;
  for (const TrvkImageChannel& c : Img.Channels) {
    const size_t n = c.Analog ? c.Words.size() : c.Bits.size();
    ASSERT_EQ(Rec.GetProbCnt(), int32_t(n));
    if (c.Analog) {
      const TAnalogDescr* a = Rec.AnList()[an++];
      EXPECT_EQ(a->Name(), Cp1250ToUtf8(c.Name));
      EXPECT_EQ(a->Opis(), Cp1250ToUtf8(c.Descr));
      EXPECT_EQ(a->Units(), c.Unit);
      // Within one count of the recorder's own scaling.
      const double count = double(c.Range) * c.Multip * c.Gain / 10000.0 / 16384.0;
      for (size_t k = 0; k < n; ++k) {
        bool exist = false;
        ASSERT_NEAR(a->GetValue(dmPrimary, int32_t(k), exist), TrvkImage::Value(c, c.Words[k]), count)
            << c.Name << " sample " << k;
      }
    } else {
      const TCyfrDescr* d = Rec.CyfList()[st++];
      EXPECT_EQ(d->Name(), c.Name);
      for (size_t k = 0; k < n; ++k) ASSERT_EQ(d->FGetValue(int32_t(k)), bool(c.Bits[k])) << c.Name << " " << k;
    }
  }
  EXPECT_EQ(Rec.AnList().Count(), an);
  EXPECT_EQ(Rec.CyfList().Count(), st);
}

}  // namespace corvanta::testing_trvk
