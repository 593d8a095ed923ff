// The relay's records taken apart and put together field by field, against byte fixtures.

#include <gtest/gtest.h>

#include "EventCodeTable.h"
#include "Exception.h"
#include "PlxMemoryMap.h"

using namespace corvanta;
using namespace corvanta::plx;

namespace {

// Checks the conversions between the relay's bytes and the driver's values, with no device or
// connection. Most tests decode a fixed byte pattern, compare the fields and encode them again, so
// a wrong offset or byte order shows in either direction. Others spoil one byte or word of a valid
// record and expect the check to refuse it. Text51 supplies version texts of the exact length the
// parser takes, padded with blanks or cut. The event code table is shared state, so the test that
// clears it fills it again.
std::array<uint8_t, VersionTextSize> Text51(const std::string& s) {
  std::array<uint8_t, VersionTextSize> b;
  b.fill(' ');
  std::copy_n(s.begin(), std::min(s.size(), b.size()), b.begin());
  return b;
}

}  // namespace

TEST(PlxMemoryMap, DescriptorFieldsInMemoryOrder) {
  std::array<uint8_t, DescrSize> bytes{};
  // Gives each word its own value, so that swapped fields are noticed: word 2 is 0x00100202 and
  // must come out as TimeRdAdr. Word 14, at byte 56, is then overwritten with the magic number.
  for (size_t i = 0; i < 18; ++i) PutLe32(bytes.data() + 4 * i, 0x00100000u + uint32_t(i) * 0x101);
  PutLe32(bytes.data() + 56, DescrMagic);
  const TDescr d = TDescr::FromBytes(bytes);
  EXPECT_EQ(d.CmdAdr, 0x00100000u);
  EXPECT_EQ(d.TimeRdAdr, 0x00100202u);
  EXPECT_EQ(d.RecAdr, 0x00100404u);
  EXPECT_EQ(d.FlagAdr, 0x00100707u);
  EXPECT_EQ(d.SetWrAdr, 0x00100909u);
  EXPECT_EQ(d.StatusAdr, 0x00100D0Du);
  EXPECT_EQ(d.Magic, DescrMagic);
  EXPECT_EQ(d.Version, 0x00100F0Fu);
  EXPECT_EQ(d.ClrPickupAdr, 0x00101111u);
  EXPECT_EQ(d.ToBytes(), bytes);
  EXPECT_EQ(d.OwnDataVersion(), 0x00100F0Fu);
  TDescr plain = d;
  // The version counts only together with the right magic number; with another one OwnDataVersion
  // answers 0 although Version is still set.
  plain.Magic = 0x126789AB;
  EXPECT_EQ(plain.OwnDataVersion(), 0u);
}

TEST(PlxMemoryMap, ClockBlockAndItsChecks) {
  const std::array<uint8_t, DevTimeSize> bytes = {0xE4, 0x07, 5, 17, 12, 30, 15, 0xFA, 0x00};
  const TDevTime t = TDevTime::FromBytes(bytes);
  EXPECT_EQ(t, (TDevTime{2020, 5, 17, 12, 30, 15, 250}));
  EXPECT_EQ(t.ToBytes(), bytes);

  // The two checks are independent. IsValid looks at the range of each field, so it accepts 30
  // February and refuses the year 2100; DevTimeToDateTime asks whether the date exists, and does
  // the opposite for both. Passing one says nothing about the other.
  struct Case {
    TDevTime T;
    bool Valid, Encodes;
  } cases[] = {
      {{2020, 5, 17, 12, 30, 15, 250}, true, true},
      {{2020, 2, 30, 0, 0, 0, 0}, true, false},  // looks valid, does not exist
      {{2020, 13, 1, 0, 0, 0, 0}, false, false},
      {{2020, 1, 0, 0, 0, 0, 0}, false, false},
      {{2020, 1, 1, 24, 0, 0, 0}, false, false},
      {{2020, 1, 1, 0, 60, 0, 0}, false, false},
      {{2020, 1, 1, 0, 0, 60, 0}, false, false},
      {{2020, 1, 1, 0, 0, 0, 1000}, false, false},
      {{2100, 1, 1, 0, 0, 0, 0}, false, true},
  };
  for (const Case& c : cases) {
    TDateTime dt = 0;
    EXPECT_EQ(c.T.IsValid(), c.Valid) << c.T.Year << "-" << int(c.T.Month) << "-" << int(c.T.Day);
    EXPECT_EQ(DevTimeToDateTime(c.T, dt), c.Encodes) << c.T.Year << "-" << int(c.T.Month) << "-" << int(c.T.Day);
  }
  TDateTime dt = 0;
  ASSERT_TRUE(DevTimeToDateTime(t, dt));
  EXPECT_EQ(DateTimeToDevTime(dt), t);
}

TEST(PlxMemoryMap, PackedTime) {
  // 2009-10-22 19:17:43.123: three words 0x3B56, 0x04D1, 0xAC7B.
  const std::array<uint8_t, 6> packed = {0x56, 0x3B, 0xD1, 0x04, 0x7B, 0xAC};
  // The words are (2009 - 1980) x 512 + 10 x 32 + 22, then 19 x 64 + 17, then 43 x 1024 + 123,
  // each stored low byte first.
  const TDevTime t = UnpackRecTime(packed);
  EXPECT_EQ(t, (TDevTime{2009, 10, 22, 19, 17, 43, 123}));
  EXPECT_EQ(PackRecTime(t), packed);
}

// A name does not survive the round trip unchanged. Writing raises ASCII letters to capitals,
// keeps 15 characters and leaves the 16th byte blank; reading turns the hyphen and the bytes above
// 0x7F into blanks.
TEST(PlxMemoryMap, DeviceName) {
  struct Case {
    std::string Written, Bytes, ReadBack;
  } cases[] = {
      {"abc-12", "ABC-12          ", "ABC 12          "},
      {"0123456789ABCDEF", "0123456789ABCDE ", "0123456789ABCDE "},  // the 16th character is lost
      {"", "                ", "                "},
      {"zażółć", "ZA\xBF\xF3\xB3\xE6          ", "ZA              "},  // 8-bit characters
  };
  for (const Case& c : cases) {
    const auto b = StrToDevName(c.Written);
    EXPECT_EQ(std::string(b.begin(), b.end()), c.Bytes) << c.Written;
    EXPECT_EQ(DevNameToStr(b), c.ReadBack) << c.Written;
  }
}

TEST(PlxMemoryMap, VersionTextDigitsAtFixedPlaces) {
  const TDevVersion v = ParseVersionText(Text51("BUILD: 09.10.22 TIME:  19:17:43 VER:003 REV:045"));
  EXPECT_TRUE(v.Valid);
  EXPECT_EQ(v.Version, 3);
  EXPECT_EQ(v.Revision, 45);
  EXPECT_EQ(v.Time, (TDevTime{2009, 10, 22, 19, 17, 43, 0}));
  // Digits that form no date, here month 13, only clear Valid. A caller has to deal with both this
  // flag and the exception below.
  EXPECT_FALSE(ParseVersionText(Text51("BUILD: 09.13.22 TIME:  19:17:43 VER:003 REV:045")).Valid);
  // A field that is no number would not fit its value: the read raises.
  EXPECT_THROW(ParseVersionText(Text51("BUILD: 09.10.22 TIME:  19:17:43 VER:0x3 REV:045")), Exception);
  EXPECT_THROW(ParseVersionText(Text51("")), Exception);
}

TEST(PlxMemoryMap, SettingsImageChecksumAndForcedWords) {
  TSettingsImage w{};
  for (size_t i = 0; i < 31; ++i) w[i] = uint16_t(i * 1000);
  // 1000 + (0 + 1000 + ... + 30000) = 466000, wrapped to 16 bits.
  EXPECT_EQ(SettingsChecksum(w), uint16_t(466000 & 0xFFFF));
  const auto bytes = ImageToBytes(w);
  EXPECT_EQ(bytes[2], 0xE8);  // word 1 = 1000, low byte first
  EXPECT_EQ(bytes[3], 0x03);
  EXPECT_EQ(ImageFromBytes(bytes), w);

  struct Case {
    TDevKind Kind;
    std::vector<size_t> Forced;
    uint16_t Word30;
  } cases[] = {
      {dkPlx1, {22, 23, 26, 27, 28, 29, 30}, 0xFFFF},
      {dkQndr, {1, 2, 3, 4, 5, 6, 17, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29}, 23128},
  };
  for (const Case& c : cases) {
    TSettingsImage img{};
    // The filler 7 shows which words are overwritten: those listed must change and the others must
    // still be 7. Word 30 depends on the kind, and word 31 is left to the checksum test below.
    img.fill(7);
    PrepareSettingsImage(c.Kind, img);
    for (size_t i = 0; i < 31; ++i) {
      const bool forced = std::find(c.Forced.begin(), c.Forced.end(), i) != c.Forced.end();
      if (i == 30)
        EXPECT_EQ(img[i], c.Word30);
      else
        EXPECT_EQ(img[i], forced ? 0xFFFF : 7) << "kind " << int(c.Kind) << " word " << i;
    }
    // Preparing the image also stores the checksum in word 31. For the relay, 24 words of 7 and 7
    // words of 0xFFFF give 1000 + 168 - 7 = 1161 in 16 bits.
    EXPECT_TRUE(IsSettingsChecksumOk(img));
    ++img[31];
    EXPECT_FALSE(IsSettingsChecksumOk(img));
  }
}

TEST(PlxMemoryMap, EventEntries) {
  // Code 13 at 2009-10-22 19:17:43.123; check byte = 23 + sum of bytes 0..6.
  std::array<uint8_t, 8> e = {13, 0x56, 0x3B, 0xD1, 0x04, 0x7B, 0xAC, 0};
  // The sum is 689, and the cast keeps its low byte, 0xB1.
  e[7] = uint8_t(23 + 13 + 0x56 + 0x3B + 0xD1 + 0x04 + 0x7B + 0xAC);
  EXPECT_EQ(EventCheckByte(e), e[7]);
  EXPECT_TRUE(IsEventValid(e));
  auto off = e;
  ++off[7];
  EXPECT_FALSE(IsEventValid(off));
  auto badTime = e;
  // The day sits in the low five bits of this byte; 0x40 clears them and leaves the month at 10.
  // The check byte is then worked out again, so that only the time can be the reason for refusal.
  badTime[1] = 0x40;  // day 0
  badTime[7] = EventCheckByte(badTime);
  EXPECT_FALSE(IsEventValid(badTime));

  std::vector<uint8_t> head(24, 0);
  // The count is the last word of the 24-byte head, and values above 1000 are cut to 1000.
  PutLe16(head.data() + 22, 5000);
  EXPECT_EQ(EventLogCount(head), 1000u);
  PutLe16(head.data() + 22, 7);
  EXPECT_EQ(EventLogCount(head), 7u);
}

TEST(PlxMemoryMap, RecordBlockChecksumAndFileName) {
  std::array<uint8_t, RecBlockSize> b{};
  for (size_t i = 0; i < RecSumAt; ++i) b[i] = uint8_t(i * 7);
  // The sum goes in after the data it covers; flipping one bit of the stored sum is then enough to
  // make the block invalid.
  PutLe16(b.data() + RecSumAt, RecBlockSum(b));
  EXPECT_TRUE(IsRecBlockValid(b));
  b[RecSumAt] ^= 1;
  EXPECT_FALSE(IsRecBlockValid(b));

  TDateTime t = 0;
  ASSERT_TRUE(DevTimeToDateTime({2009, 10, 22, 19, 17, 43, 123}, t));
  EXPECT_EQ(RecFileName(t), "20091022_191743_123");
}

TEST(PlxEventCodes, FixedTextsFilledAtStartUp) {
  // Empties the table for the whole process, so InitEventCodeTable must follow or later users find
  // no texts.
  ClearEventCodeTable();
  EXPECT_TRUE(EventCodeTable()[23].EvText.empty());
  InitEventCodeTable();
  const TEventCodeTable& t = EventCodeTable();
  size_t filled = 0;
  for (const TEvDscr& d : t) filled += !d.EvText.empty();
  // The other codes keep empty texts, as 7 and 255 show below, so looking up a code without a text
  // is not an error.
  EXPECT_EQ(filled, 48u);
  struct Case {
    int Code;
    const char* Ev;
    const char* State;
  } cases[] = {
      {0, "uszkodzony rekord", ""},        {10, "Wyłącz [0->1]", "pobudzenie"}, {15, "Człon K", "pobudzenie"},
      {18, "Wyłącz", "odpad"},             {23, "Człon  K", "odpad"},           {54, "Detektor ferrorezonansu", "Pobudzenie"},
      {61, "Zakłócenie w torze Uo", "Odpad"}, {78, "Autom. kasowanie sygnalizacji", ""}, {7, "", ""},
      {255, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t[c.Code].EvText, c.Ev) << c.Code;
    EXPECT_EQ(t[c.Code].StateText, c.State) << c.Code;
  }
}
