/*
 * Converts between the device's raw bytes and the driver's structures: descriptor, clock, name,
 * version text, settings words, event entries and record blocks. Multi-byte numbers are
 * little-endian and go through the GetLe and PutLe helpers. The functions keep no state and do no
 * device access, so the connection reads bytes first and decodes them here, or encodes here and
 * then writes. Validity is mostly a separate question: decoding a time, an image or a block does
 * not check it, and the caller asks the matching test.
 */
#include "PlxMemoryMap.h"

#include "Cp1250.h"
#include "Exception.h"
#include "FileConwert.h"
#include "InputFaults.h"

namespace corvanta::plx {

TDevKind DevKindOfType(std::string_view DevType) {
  if (DevType == "Plx1") return dkPlx1;
  if (DevType == "Qndr") return dkQndr;
  return dkUnknown;
}

// ---- descriptor --------------------------------------------------------------------------

namespace {

// The descriptor's fields in memory order, so reading and writing share one list.
template <class D, class F>
void ForEachDescrField(D& d, F f) {
  // The position in this list is the layout: entry i lies at byte 4 * i, so FlagAdr, entry 7, is
  // at 28 and MeasAdr, entry 11, at 44.
  uint32_t* fields[] = {&d.CmdAdr,  &d.Reserved,    &d.TimeRdAdr, &d.TimeWrAdr,   &d.RecAdr,  &d.EvAdr,
                        &d.SrvEvAdr, &d.FlagAdr,    &d.SetRdAdr,  &d.SetWrAdr,    &d.RecStartAdr, &d.MeasAdr,
                        &d.NameAdr, &d.StatusAdr,   &d.Magic,     &d.Version,     &d.KindAdr, &d.ClrPickupAdr};
  // Catches a field added or dropped (18 fields make 72 bytes), but not two fields swapped.
  static_assert(sizeof fields / sizeof fields[0] * 4 == DescrSize);
  for (size_t i = 0; i < DescrSize / 4; ++i) f(i * 4, *fields[i]);
}

}  // namespace

// Takes the bytes as they are; Magic is not checked here.
TDescr TDescr::FromBytes(std::span<const uint8_t, DescrSize> B) {
  TDescr d;
  ForEachDescrField(d, [&](size_t off, uint32_t& v) { v = GetLe32(B.data() + off); });
  return d;
}

std::array<uint8_t, DescrSize> TDescr::ToBytes() const {
  std::array<uint8_t, DescrSize> b{};
  // The shared field list needs a modifiable object, so a const descriptor is copied first.
  TDescr copy = *this;
  ForEachDescrField(copy, [&](size_t off, uint32_t& v) { PutLe32(b.data() + off, v); });
  return b;
}

// ---- clock -------------------------------------------------------------------------------

TDevTime TDevTime::FromBytes(std::span<const uint8_t, DevTimeSize> B) {
  TDevTime t;
  t.Year = GetLe16(B.data());
  t.Month = B[2];
  t.Day = B[3];
  t.Hour = B[4];
  t.Minute = B[5];
  t.Second = B[6];
  // The milliseconds start at odd offset 7, which is why the fields are picked out byte by byte.
  t.MilliSecond = GetLe16(B.data() + 7);
  return t;
}

std::array<uint8_t, DevTimeSize> TDevTime::ToBytes() const {
  std::array<uint8_t, DevTimeSize> b{};
  PutLe16(b.data(), Year);
  b[2] = Month;
  b[3] = Day;
  b[4] = Hour;
  b[5] = Minute;
  b[6] = Second;
  PutLe16(b.data() + 7, MilliSecond);
  return b;
}

// A range check per field only: 30 February passes here and is refused by DevTimeToDateTime.
bool TDevTime::IsValid() const {
  return MilliSecond < 1000 && Second < 60 && Minute < 60 && Hour < 24 && Day >= 1 && Day <= 31 && Month >= 1 &&
         Month <= 12 && Year < 2100;
}

bool DevTimeToDateTime(const TDevTime& T, TDateTime& DT) {
  return TryEncodeDateTime({T.Year, T.Month, T.Day, T.Hour, T.Minute, T.Second, T.MilliSecond}, DT);
}

TDevTime DateTimeToDevTime(TDateTime DT) {
  const TDateTimeParts p = DecodeDateTime(DT);
  TDevTime t;
  t.Year = static_cast<uint16_t>(p.Year);
  t.Month = static_cast<uint8_t>(p.Month);
  t.Day = static_cast<uint8_t>(p.Day);
  t.Hour = static_cast<uint8_t>(p.Hour);
  t.Minute = static_cast<uint8_t>(p.Minute);
  t.Second = static_cast<uint8_t>(p.Second);
  t.MilliSecond = static_cast<uint16_t>(p.MilliSecond);
  return t;
}

// Three packed words. For 2024-05-17 13:45:30.250 they are 0x58B1 (44 years after 1980, month 5,
// day 17), 0x036D (13 and 45) and 0x78FA (30 and 250). The bit fields can hold values such as
// month 15, so the result needs IsValid.
TDevTime UnpackRecTime(std::span<const uint8_t, 6> P) {
  const uint16_t w0 = GetLe16(P.data()), w1 = GetLe16(P.data() + 2), w2 = GetLe16(P.data() + 4);
  TDevTime t;
  t.Day = w0 & 0x1F;
  t.Month = (w0 >> 5) & 0x0F;
  t.Year = static_cast<uint16_t>((w0 >> 9) + 1980);
  t.Minute = w1 & 0x3F;
  t.Hour = (w1 >> 6) & 0x1F;
  t.MilliSecond = w2 & 0x3FF;
  t.Second = static_cast<uint8_t>(w2 >> 10);
  return t;
}

// The reverse of UnpackRecTime. Seven bits hold the year, so it must lie between 1980 and 2107.
std::array<uint8_t, 6> PackRecTime(const TDevTime& T) {
  std::array<uint8_t, 6> b{};
  PutLe16(b.data(), static_cast<uint16_t>((T.Day & 0x1F) | ((T.Month & 0x0F) << 5) | ((T.Year - 1980) << 9)));
  PutLe16(b.data() + 2, static_cast<uint16_t>((T.Minute & 0x3F) | ((T.Hour & 0x1F) << 6)));
  PutLe16(b.data() + 4, static_cast<uint16_t>((T.MilliSecond & 0x3FF) | (T.Second << 10)));
  return b;
}

// ---- name --------------------------------------------------------------------------------

std::string DevNameToStr(std::span<const uint8_t, DevNameSize> B) {
  std::string s;
  // Characters other than A to Z and 0 to 9 become blanks, and the result keeps its full length
  // with trailing blanks.
  for (uint8_t c : B) s += ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) ? char(c) : ' ';
  return s;
}

std::array<uint8_t, DevNameSize> StrToDevName(std::string_view S) {
  // The device counts 8-bit characters.
  const std::string text = Utf8ToCp1250(S);
  std::array<uint8_t, DevNameSize> b;
  b.fill(' ');
  // Stops one short of the field, so the last byte stays blank and a longer name is cut.
  for (size_t i = 0; i < text.size() && i < DevNameSize - 1; ++i) {
    const char c = text[i];
    // Only a to z are raised; other characters are stored unchanged. "Pole-7" is stored as
    // "POLE-7" and DevNameToStr gives it back as "POLE 7".
    b[i] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return b;
}

// ---- versions ----------------------------------------------------------------------------

namespace {

uint32_t DigitField(std::span<const uint8_t, VersionTextSize> T, size_t From, size_t Count) {
  uint32_t v = 0;
  for (size_t i = From; i < From + Count; ++i) {
    // A character that is no digit would give a value out of the field's range.
    if (T[i] < '0' || T[i] > '9')
      throw Exception(NotIntegerText(Cp1250ToUtf8(std::string_view(reinterpret_cast<const char*>(T.data()) + From, Count))));
    v = v * 10 + (T[i] - '0');
  }
  return v;
}

}  // namespace

// Fields sit at fixed columns and the two-digit year counts from 2000. A non-digit throws out of
// DigitField, whereas digits that make an impossible time return with Valid false.
TDevVersion ParseVersionText(std::span<const uint8_t, VersionTextSize> Text) {
  TDevVersion v;
  v.Time.Year = static_cast<uint16_t>(DigitField(Text, 7, 2) + 2000);
  v.Time.Month = static_cast<uint8_t>(DigitField(Text, 10, 2));
  v.Time.Day = static_cast<uint8_t>(DigitField(Text, 13, 2));
  v.Time.Hour = static_cast<uint8_t>(DigitField(Text, 23, 2));
  v.Time.Minute = static_cast<uint8_t>(DigitField(Text, 26, 2));
  v.Time.Second = static_cast<uint8_t>(DigitField(Text, 29, 2));
  v.Version = static_cast<uint16_t>(DigitField(Text, 36, 3));
  v.Revision = static_cast<uint16_t>(DigitField(Text, 44, 3));
  v.Valid = v.Time.IsValid();
  return v;
}

// ---- settings image ------------------------------------------------------------------------

TSettingsImage ImageFromBytes(std::span<const uint8_t, SettingsSize> B) {
  TSettingsImage w{};
  for (size_t i = 0; i < SettingsWords; ++i) w[i] = GetLe16(B.data() + 2 * i);
  return w;
}

std::array<uint8_t, SettingsSize> ImageToBytes(const TSettingsImage& Image) {
  std::array<uint8_t, SettingsSize> b{};
  for (size_t i = 0; i < SettingsWords; ++i) PutLe16(b.data() + 2 * i, Image[i]);
  return b;
}

uint16_t SettingsChecksum(const TSettingsImage& Image) {
  // The sum starts at 1000, so an image of zeros does not pass with a zero checksum. It wraps at
  // 16 bits: a single word of 65000 gives 464. Word 31 is left out, as it holds the result.
  uint16_t sum = 1000;
  for (size_t i = 0; i < 31; ++i) sum = static_cast<uint16_t>(sum + Image[i]);
  return sum;
}

bool IsSettingsChecksumOk(const TSettingsImage& Image) { return Image[31] == SettingsChecksum(Image); }

void PrepareSettingsImage(TDevKind Kind, TSettingsImage& Image) {
  if (Kind == dkPlx1) {
    for (size_t w : {22, 23, 26, 27, 28, 29, 30}) Image[w] = 0xFFFF;
  } else if (Kind == dkQndr) {
    // Word 17 is the current gain, which GetMeasData applies to the relay's values only.
    for (size_t w : {1, 2, 3, 4, 5, 6, 17, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29}) Image[w] = 0xFFFF;
    Image[30] = 23128;
  }
  // Must come last, since the fills above change words the sum covers; for another kind this is
  // the only change.
  Image[31] = SettingsChecksum(Image);
}

// ---- events --------------------------------------------------------------------------------

uint8_t EventCheckByte(std::span<const uint8_t, EventEntrySize> Entry) {
  // The sum starts at 23, so an entry of eight zeros fails the check; only the low byte is kept,
  // 300 giving 44.
  uint32_t sum = 23;
  for (size_t i = 0; i < 7; ++i) sum += Entry[i];
  return static_cast<uint8_t>(sum);
}

bool IsEventValid(std::span<const uint8_t, EventEntrySize> Entry) {
  // Both tests are needed: the check byte can match while the packed time holds an impossible
  // month or hour.
  return Entry[7] == EventCheckByte(Entry) && UnpackRecTime(Entry.subspan<1, 6>()).IsValid();
}

size_t EventLogCount(std::span<const uint8_t> Head) {
  if (Head.size() < EventLogHead) return 0;
  // The cap bounds the buffer and the second read in ReadEventLog, whatever count the device
  // reports.
  return std::min<size_t>(GetLe16(Head.data() + 22), MaxEvents);
}

// ---- records -------------------------------------------------------------------------------

uint16_t RecBlockSum(std::span<const uint8_t, RecBlockSize> Block) {
  // A plain byte sum from zero, wrapping at 16 bits. A block of zeros therefore counts as valid,
  // so a matching sum alone does not show that a recording is there.
  uint16_t sum = 0;
  for (size_t i = 0; i < RecSumAt; ++i) sum = static_cast<uint16_t>(sum + Block[i]);
  return sum;
}

bool IsRecBlockValid(std::span<const uint8_t, RecBlockSize> Block) {
  return RecBlockSum(Block) == GetLe16(Block.data() + RecSumAt);
}

std::string RecFileName(TDateTime T) { return BildRzkFileName(T); }

}  // namespace corvanta::plx
