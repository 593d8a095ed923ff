// Text helpers of the drivers: tokens, text streams read byte by byte, address, MAC
// and size texts, fixed fields, and ini files carried as device bytes.

#include <gtest/gtest.h>

#include <array>

#include "HxStrUtils.h"
#include "StreamIni.h"
#include "VkBase.h"

using namespace corvanta;

namespace {

// The bool tells whether a separator ended the token, so the last token gives false. Each call
// moves the cursor on, and a further call at the end of the text gives an empty token again.
TEST(DriverText, TokensSplitOutsideQuotes) {
  const struct {
    std::string text;
    std::vector<std::pair<std::string, bool>> tokens;
  } cases[] = {
      {"COM1;9600", {{"COM1", true}, {"9600", false}}},
      {"\"a;b\";c", {{"a;b", true}, {"c", false}}},
      {"   ;x", {{"", true}, {"x", false}}},
      {"\ttab\t;y", {{"\ttab\t", true}, {"y", false}}},  // only blanks are trimmed
      {"", {{"", false}, {"", false}}},
  };
  for (const auto& c : cases) {
    const char* cursor = c.text.c_str();
    for (const auto& [token, separated] : c.tokens) {
      // Filled beforehand so that an empty token has to be written by the call and cannot be a
      // leftover.
      std::string s = "junk";
      EXPECT_EQ(GetUniSubTocken(';', cursor, s), separated) << c.text;
      EXPECT_EQ(s, token) << c.text;
    }
  }
}

TEST(DriverText, TxtStreamReadsBytesAndLines) {
  TTxtStream s(std::string("abc\r\ndef"));
  std::string line;
  s.ReadLn(line);
  EXPECT_EQ(line, "abc");
  EXPECT_TRUE(s.CheckNextByte("xd"));
  EXPECT_FALSE(s.CheckNextByte("\r\n"));
  s.ReadLn(line);
  EXPECT_EQ(line, "def");
  EXPECT_TRUE(s.Eof());
  // ReadChar gives a zero at the end without moving on, so the position stays at 8 (3 + 2 + 3
  // bytes). That zero is no byte of the text, and CheckNextByte must not match it.
  EXPECT_EQ(s.ReadChar(), '\0');
  EXPECT_FALSE(s.CheckNextByte(std::string_view("\0", 1)));
  EXPECT_EQ(s.Position(), 8u);
  s.Rewind();
  EXPECT_EQ(s.ReadChar(), 'a');
  EXPECT_EQ(s.Position(), 1u);

  // Two line end characters in a row, equal or not, close one line. An empty line therefore needs
  // more of them: CR LF CR LF gives "a", "", "b".
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\n\nb", {"a", "b"}},      // two single line ends count as one
      {"a\r\rb", {"a", "b"}},
      {"a\n\rb\r\n", {"a", "b"}},  // LF CR is one line end too
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    TTxtStream t(c.bytes);
    std::vector<std::string> got;
    while (!t.Eof()) {
      t.ReadLn(line);
      got.push_back(line);
    }
    EXPECT_EQ(got, c.lines) << c.bytes;
  }
}

TEST(DriverText, TrimAtZero) {
  std::string block(16384, '\0');
  std::fill_n(block.begin(), 300, 'x');
  TTxtStream s(block);
  s.TrimAtZero();
  EXPECT_EQ(s.Size(), 300u);
  TTxtStream plain(std::string("no zero"));
  plain.TrimAtZero();
  EXPECT_EQ(plain.Data(), "no zero");
}

TEST(DriverText, AddressAndMacTexts) {
  const struct {
    // The first octet sits in the lowest byte: 0x0100A8C0 holds C0, A8, 00, 01 from the bottom up,
    // which is 192.168.0.1.
    uint32_t value;
    const char* text;
  } ips[] = {{0x0100A8C0u, "192.168.0.1"}, {0, "0.0.0.0"}, {0xFFFFFFFFu, "255.255.255.255"}};
  for (const auto& c : ips) {
    EXPECT_EQ(IPToStr(c.value), c.text);
    uint32_t back = 1;
    EXPECT_TRUE(StrToIP(c.text, back));
    EXPECT_EQ(back, c.value);
  }
  for (const char* bad : {"1.2.3.256", "1.2.3", "1..2.3", "a.b.c.d"}) {
    // A refused text must leave the output as it was, so a caller can keep a default in it.
    uint32_t ip = 7;
    EXPECT_FALSE(StrToIP(bad, ip)) << bad;
    EXPECT_EQ(ip, 7u) << bad;
  }
  const std::array<uint8_t, 6> mac{0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
  EXPECT_EQ(MacToStr(mac), "00-0A-1B-2C-3D-4E");
}

TEST(DriverText, SizeTexts) {
  const struct {
    // Sizes are cut, not rounded: 1048575 / 1024 is 1023.999 and shows as 1023.9. From 1048576 on
    // the unit is MB with two decimals.
    uint64_t count;
    const char* text;
  } cases[] = {
      {0, "0.0 kB"},
      {1536, "1.5 kB"},
      {1048575, "1023.9 kB"},
      {1048576, "1.00 MB"},
      {1101005, "1.05 MB"},
      {4294967295ull, "4095.99 MB"},  // a 4 GiB card, not a negative size
  };
  for (const auto& c : cases) EXPECT_EQ(SizeToText(c.count), c.text) << c.count;

  // The decimal separator is a program-wide setting, so it has to be put back at the end, or later
  // tests would format with a comma.
  TFormatSettings saved = LocaleFormatSettings();
  EXPECT_EQ(SizeToMBStr(1572864), "1.50 MB");
  EXPECT_EQ(SizeToMBStr(3221225472ull), "3072.00 MB");
  TFormatSettings comma = saved;
  comma.DecimalSeparator = ',';
  SetLocaleFormatSettings(comma);
  EXPECT_EQ(SizeToMBStr(1572864), "1,50 MB");
  SetLocaleFormatSettings(saved);
}

TEST(DriverText, FixedFields) {
  // Text stops at the first zero or at the given length, so C, D and E are ignored and a full
  // field needs no terminator.
  const char field[6] = {'A', 'B', '\0', 'C', 'D', 'E'};
  const char full[3] = {'x', 'y', 'z'};
  const char polish[2] = {'\xB3', '\0'};  // "ł" in code page 1250
  EXPECT_EQ(StrFromFixed(field, 6), "AB");
  EXPECT_EQ(StrFromFixed(full, 3), "xyz");
  EXPECT_EQ(StrFromFixed(full, 2), "xy");
  EXPECT_EQ(StrFromFixed(nullptr, 5), "");
  EXPECT_EQ(StrFromFixed(polish, 2), "ł");
}

// ---- ini files as device bytes ----------------------------------------------------------

TEST(StreamIni, LoadsLinesUpToAZeroByte) {
  // The explicit length 25 carries the bytes past the zeros into the string. Only the 14 bytes
  // before the first zero end up in the ini.
  const struct {
    std::string bytes;
    std::string text;  // GetText of the result
  } cases[] = {
      {std::string("[IP]\r\nDHCP=1\r\n\0\0\0[X]\r\nY=2\r\n", 25), "[IP]\r\nDHCP=1\r\n\r\n"},
      {"[A]", "[A]\r\n\r\n"},                            // no line end: one line
      {"[A]\n\n\nK=v\r\n", "[A]\r\nK=v\r\n\r\n"},        // empty lines dropped
      {"[A]\r\nK=\xB3\r\n", "[A]\r\nK=ł\r\n\r\n"},       // code page 1250 read as such
  };
  for (const auto& c : cases) {
    TStreamIniFile ini;
    ini.LoadFromStream(c.bytes);
    EXPECT_EQ(ini.GetText(), c.text);
  }
}

TEST(StreamIni, SavedAndLoadedBackUnchanged) {
  TStreamIniFile ini;
  ini.WriteString("NET", "IP", "10.0.0.2");
  ini.WriteString("NET", "MASK", "255.0.0.0");
  ini.WriteString("A", "Z", "ź");
  ini.WriteString("NET", "GATE", "10.0.0.1");
  // Saving appends, so the bytes already there stay in front, and substr(5) takes them off again
  // before loading.
  std::string bytes = "head:";
  ini.SaveToStream(bytes);
  EXPECT_EQ(bytes, "head:[NET]\r\nIP=10.0.0.2\r\nMASK=255.0.0.0\r\nGATE=10.0.0.1\r\n\r\n[A]\r\nZ=\x9F\r\n\r\n");
  TStreamIniFile back;
  back.LoadFromStream(bytes.substr(5));
  EXPECT_EQ(back.GetText(), ini.GetText());
  EXPECT_TRUE(back.SameAs(ini));
}

TEST(StreamIni, AddressesCopyAndComparison) {
  TStreamIniFile ini;
  ini.WriteIP("NET", "IP", 0x0100A8C0u);
  EXPECT_EQ(ini.ReadString("NET", "IP", ""), "192.168.0.1");
  EXPECT_EQ(ini.ReadIP("NET", "IP", "1.1.1.1"), 0x0100A8C0u);
  ini.WriteString("NET", "BAD", "1.2.3.999");
  EXPECT_EQ(ini.ReadIP("NET", "BAD", "10.0.0.1"), 0x0100000Au);
  EXPECT_EQ(ini.ReadIP("NET", "NONE", "10.0.0.1"), 0x0100000Au);

  TStreamIniFile a, b;
  a.SetText("[S]\nX=1\nY=2\n[T]\nZ=3\n");
  b.SetText("[T]\nZ=3\n[S]\nY=2\nX=1\n");
  EXPECT_TRUE(a.SameAs(b));  // order does not matter
  b.WriteString("S", "Y", "two");
  EXPECT_FALSE(a.SameAs(b));
  EXPECT_FALSE(b.SameAs(a));
  b.WriteString("S", "Y", "2");
  b.WriteString("S", "EMPTY", "");
  EXPECT_TRUE(a.SameAs(b));  // a key only one side has, empty, reads the same
  b.WriteString("S", "x", "1");  // names ignore letter case, values do not
  EXPECT_TRUE(a.SameAs(b));
  b.WriteString("S", "X", "1 ");
  EXPECT_FALSE(a.SameAs(b));

  TStreamIniFile dest;
  // CopyFrom merges: X is overwritten in place, KEEP survives, and Y and section T are appended.
  dest.SetText("[S]\nX=old\nKEEP=k\n");
  dest.CopyFrom(a);
  EXPECT_EQ(dest.GetText(), "[S]\r\nX=1\r\nKEEP=k\r\nY=2\r\n\r\n[T]\r\nZ=3\r\n\r\n");
}

}  // namespace
