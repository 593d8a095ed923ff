/*
 * Checks the text helpers for lists, hex, units, settings strings, dates and small conversions,
 * then the line stream and the atomic helpers. Most tests walk a table of inputs with their
 * expected results. The token readers move a cursor through one text, so their rows depend on each
 * other and must stay in the order of that text. The display format settings and the C locale
 * belong to the whole process, and the tests that change them put them back at the end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "CommaLocale.h"
#include "HxStrUtils.h"
#include "JqTools.h"
#include "VkBase.h"

using namespace corvanta;

// Empty pieces are dropped and spaces are kept. A delimiter between single or double quotes does
// not split, and the quotes stay in the piece. Line ends split as well, whatever the delimiter,
// and an unclosed quote runs to the end of the text.
TEST(HxStrUtils, StrToStringList) {
  const struct {
    const char* text;
    char delim;
    TStringList pieces;
  } cases[] = {
      {"a,b,,c", ',', {"a", "b", "c"}},
      {"a|\"b|c\"|d", '|', {"a", "\"b|c\"", "d"}},
      {"x 'y,z' w,v", ',', {"x 'y,z' w", "v"}},
      {"one\r\ntwo\nthree", ',', {"one", "two", "three"}},
      {" a , b ", ',', {" a ", " b "}},
      {"", ',', {}},
      {",,,", ',', {}},
      {"Pliki konfiguracji|*.set", '|', {"Pliki konfiguracji", "*.set"}},
      {"\"open,quote", ',', {"\"open,quote"}},
  };
  for (const auto& c : cases) {
    // The old entry shows that the list is cleared first, even when the text gives no pieces.
    TStringList list = {"old"};
    StrToStringList(c.text, list, c.delim);
    EXPECT_EQ(list, c.pieces) << c.text;
  }
}

TEST(HxStrUtils, HexTexts) {
  EXPECT_EQ(HexToByte("0A"), 0x0A);
  // Only the first two characters are read. They must be digits or capital letters, so 0a is
  // refused below.
  EXPECT_EQ(HexToByte("FF77"), 0xFF);
  for (const char* bad : {"0a", "G0", "1", "", " 1"}) {
    // Written out with try because the message is checked too, not just the type of the exception.
    try {
      HexToByte(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Hex conwert Error");
    }
  }
  const struct {
    const char* text;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"0A1b", false, "\x0A"}, {"00FF7", true, std::string("\x00\xFF", 2)}, {"", true, ""}, {"zz00", false, ""},
  };
  // Pairs are decoded from the left and the bytes before a bad pair stay in the stream: 0A1b
  // leaves the byte 0A and returns false. An odd last digit is ignored, so 00FF7 gives two bytes
  // and true.
  for (const auto& c : cases) {
    std::string stream;
    EXPECT_EQ(HexStrToStream(stream, c.text), c.ok) << c.text;
    EXPECT_EQ(stream, c.bytes) << c.text;
  }
}

// Outer spaces go first, then one pair of quotes around the rest. Tabs are not trimmed, and a
// quote without its partner stays.
TEST(HxStrUtils, CopyAndTrim) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"  abc  ", "abc"}, {" \"q v\" ", "q v"}, {"\"", "\""}, {"\"\"", ""}, {"\t x\t", "\t x\t"},
               {"   ", ""}, {"\"a", "\"a"}};
  for (const auto& c : cases) EXPECT_EQ(CopyAndTrim(c.in), c.out) << c.in;
}

// The prefix is multiplied into the one the unit already has: k on kV gives MV, m on mV gives uV,
// and k on mA cancels out to A. The m of min or of a lone m is no prefix, so these units are kept
// whole and give mmin and km.
TEST(HxStrUtils, PrefixedUnits) {
  const struct {
    const char* prefix;
    const char* units;
    const char* shown;
  } cases[] = {
      {"k", "V", "kV"},    {"k", " A", "kA"},  {"", " A ", "A"},   {"k", "kV", "MV"},  {"M", "kV", "GV"},
      {"k", "mA", "A"},    {"m", "kV", "V"},   {"m", "mV", "uV"},  {"", "kV", "kV"},   {"k", "Hz", "kHz"},
      {"k", "kHz", "MHz"}, {"k", "%", "k%"},   {"m", "min", "mmin"}, {"k", "", "k"},  {"M", "MW", "TW"},
      {"k", "m", "km"},    {"k", "kvar", "Mvar"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrefixedUnit(c.prefix, c.units), c.shown) << c.prefix << "|" << c.units;
}

TEST(HxStrUtils, NameValueItems) {
  // Quotes protect a semicolon in a value and an equals sign in a name. Outside quotes the last
  // equals sign splits, so a=b=c gives the name a=b and the value c.
  std::string text = " IP = \"192.168.1.5;x\" ;PORT=8001;a=b=c;flag; \"k=y\"=v";
  const char* cursor = text.c_str();
  const struct {
    const char* name;
    const char* value;
    bool more;
  } items[] = {
      {"IP", "192.168.1.5;x", true}, {"PORT", "8001", true}, {"a=b", "c", true},
      {"flag", "", true},           {"k=y", "v", false},
  };
  for (const auto& i : items) {
    std::string name, value;
    // The result tells whether a semicolon followed, not whether an item was read. The last item
    // returns false and still holds k=y and v, so a loop has to use the item before it stops.
    EXPECT_EQ(NextNameValue(cursor, name, value), i.more) << i.name;
    EXPECT_EQ(name, i.name);
    EXPECT_EQ(value, i.value);
  }
  // At the end the cursor stays on the terminating zero: further calls are safe.
  EXPECT_EQ(cursor, text.c_str() + text.size());
  for (int i = 0; i < 2; ++i) {
    std::string name = "x", value = "y";
    EXPECT_FALSE(NextNameValue(cursor, name, value));
    EXPECT_EQ(name, "");
    EXPECT_EQ(value, "");
    EXPECT_EQ(cursor, text.c_str() + text.size());
  }
  std::string name, value;
  // Takes a text and not a cursor, and reads just its first item; true means that more follows.
  EXPECT_TRUE(SplitNameValue("  Name  = \"va;lue\";rest", name, value));
  EXPECT_EQ(name, "Name");
  EXPECT_EQ(value, "va;lue");
}

// Spaces around a token are trimmed, those inside it stay, and quotes protect the separator and
// are removed. As with NextNameValue, false comes together with the last token, here last, and
// then again with empty tokens once the text is used up.
TEST(HxStrUtils, UniSubTokens) {
  std::string text = " TcpCmm ; \"192.168.1.5;8001\" ;\"\";  a b  ;last ";
  const char* cursor = text.c_str();
  const struct {
    const char* token;
    bool separated;
  } tokens[] = {{"TcpCmm", true}, {"192.168.1.5;8001", true}, {"", true}, {"a b", true}, {"last", false},
                {"", false},      {"", false}};
  for (const auto& t : tokens) {
    // The junk shows that the output is overwritten even when nothing is left to read.
    std::string s = "junk";
    EXPECT_EQ(GetUniSubTocken(';', cursor, s), t.separated) << t.token;
    EXPECT_EQ(s, t.token);
  }
  EXPECT_EQ(cursor, text.c_str() + text.size());
  std::string s;
  const char* empty = "";
  EXPECT_FALSE(GetUniSubTocken(';', empty, s));
  // A lone quote opens nothing and is returned as the token itself.
  const char* single = "\"";
  EXPECT_FALSE(GetUniSubTocken(';', single, s));
  EXPECT_EQ(s, "\"");
  const char* trailing = "a;";
  EXPECT_TRUE(GetUniSubTocken(';', trailing, s));
  // The empty token after a closing separator looks the same as a call on a finished text.
  EXPECT_FALSE(GetUniSubTocken(';', trailing, s));
  EXPECT_EQ(s, "");
}

TEST(HxStrUtils, DateTimeTexts) {
  TDateTime dt = 0;
  ASSERT_TRUE(TryEncodeDateTime({2021, 3, 5, 8, 7, 9, 45}, dt));
  EXPECT_EQ(HxDateTimeToStr(dt), "2021.03.05 08:07:09.045");
  // Zero stands for no date. Its question marks do not read back: the last row of the table below
  // expects false for them.
  EXPECT_EQ(HxDateTimeToStr(0), "????.??.?? ??:??:??.???");

  // The same moment without its milliseconds and without its seconds, from which the expected
  // values are built. The difference dt - noMs is the 45 ms alone, so a text whose seconds are not
  // accepted is expected as 08:07:00.045.
  TDateTime noMs = 0, noSec = 0;
  ASSERT_TRUE(TryEncodeDateTime({2021, 3, 5, 8, 7, 9, 0}, noMs));
  ASSERT_TRUE(TryEncodeDateTime({2021, 3, 5, 8, 7, 0, 0}, noSec));
  const struct {
    const char* text;
    bool ok;
    TDateTime value;
  } cases[] = {
      {"2021.03.05 08:07:09.045", true, dt},
      {"2021-03-05 08,07/09:045", true, dt},
      {"2021/03/05 08:07:09", true, noMs},
      {"2021:03:05 08.07", true, noSec},
      {"2021.03.05 08:07 09.045", true, noSec + (dt - noMs)},  // seconds need their separator
      {"2021.03.05 08:07:xx.045", true, noSec + (dt - noMs)},
      {"2021.03.05T08:07:09.045", false, 0},
      {"21.03.05 08:07:09", false, 0},
      {"2021.02.30 08:07:09", false, 0},
      {"2021.03.05 24:00:00", false, 0},
      {"2021.03.05 08:07:61", false, 0},
      {"", false, 0},
      {"????.??.?? ??:??:??.???", false, 0},
  };
  for (const auto& c : cases) {
    // The start value shows that a failed reading sets the result to zero and does not leave it
    // alone.
    TDateTime got = 123;
    EXPECT_EQ(HxStrToDateTime(got, c.text), c.ok) << c.text;
    // Values are in days: 1e-9 is less than a tenth of a millisecond, so an error of one
    // millisecond (about 1.2e-8) is still caught.
    EXPECT_NEAR(got, c.value, 1e-9) << c.text;
    EXPECT_NEAR(HxStrToDateTime(std::string_view(c.text)), c.value, 1e-9) << c.text;
  }
}

TEST(HxStrUtils, SmallConversions) {
  EXPECT_EQ(Bool2Str(true), "1");
  EXPECT_EQ(Bool2Str(false), "0");
  const struct {
    const char* text;
    bool value;
  } bools[] = {{"1", true}, {"tak", true}, {"TaK", true}, {"yes", true}, {"YES", true}, {"2", false},
               {"0", false}, {"true", false}, {" 1", false}, {"", false}};
  // Only 1, tak and yes count as true, in any case of letters; the word true and a 1 after a space
  // do not.
  for (const auto& b : bools) EXPECT_EQ(Str2Bool(b.text), b.value) << b.text;

  const struct {
    const char* text;
    bool ok;
    uint32_t ip;
  } ips[] = {
      {"192.168.1.5", true, 192u | 168u << 8 | 1u << 16 | 5u << 24},
      {"0.0.0.0", true, 0},
      {"1.2.3.4.junk", true, 0x04030201},
      {"1.2.3", false, 0},
      {"1.2.3.256", false, 0},
      {"1..3.4", false, 0},
      {"1.2.3.x", false, 0},
      {"-1.2.3.4", false, 0},
      {"1.2.3.", false, 0},
  };
  for (const auto& c : ips) {
    // Unlike the date reader, StrToIP leaves its target alone on failure, which the 77 shows.
    uint32_t ip = 77;
    EXPECT_EQ(StrToIP(c.text, ip), c.ok) << c.text;
    EXPECT_EQ(ip, c.ok ? c.ip : 77u) << c.text;
  }
  // The first argument is the answer, the second chooses the long form.
  EXPECT_EQ(BoolToYesNot(false, false), "n");
  EXPECT_EQ(BoolToYesNot(false, true), "not");
  EXPECT_EQ(BoolToYesNot(true, false), "y");
  EXPECT_EQ(BoolToYesNot(true, true), "yes");
  EXPECT_EQ(IifStr(true, "a", "c"), "a");
  EXPECT_EQ(IifInt(false, 1, 3), 3);
  // Matches do not overlap: in aaaaa they start at positions 0 and 2, and the last a is left over.
  EXPECT_EQ(CountOccurrences("aa", "aaaaa"), 2);
  EXPECT_EQ(CountOccurrences("\\", "a\\b\\c"), 2);
  EXPECT_EQ(CountOccurrences("", "abc"), 0);
  // A kB is 1024 bytes here, so 1536 gives 1.50.
  EXPECT_EQ(SizeToKBStr(1536), "1.50 kB");
  EXPECT_EQ(SizeToKBStr(0), "0.00 kB");
}

TEST(HxStrUtils, SizeToKBStrUsesTheDisplaySeparator) {
  TFormatSettings saved = LocaleFormatSettings();
  TFormatSettings comma = saved;
  comma.DecimalSeparator = ',';
  SetLocaleFormatSettings(comma);
  EXPECT_EQ(SizeToKBStr(1536), "1,50 kB");
  // The settings are shared by the whole process, and later tests expect the point.
  SetLocaleFormatSettings(saved);
  EXPECT_EQ(SizeToKBStr(1536), "1.50 kB");
}

// A windowed program takes the separator of the user's locale once it has set it.
TEST(HxStrUtils, TheDisplaySeparatorIsTheLocalesOnceLoaded) {
  const TFormatSettings saved = LocaleFormatSettings();
  {
    // The locale lasts as long as this object, but the settings loaded from it stay after the
    // block. That is why they are loaded once more below before the point is expected.
    TScopedLocale comma;
    if (comma.Name().empty()) GTEST_SKIP() << "no comma-decimal locale available on this machine";
    LoadLocaleFormatSettings();
    EXPECT_EQ(LocaleFormatSettings().DecimalSeparator, ',');
    EXPECT_EQ(SizeToKBStr(1536), "1,50 kB");
  }
  LoadLocaleFormatSettings();
  EXPECT_EQ(LocaleFormatSettings().DecimalSeparator, '.');
  SetLocaleFormatSettings(saved);
}

TEST(HxStrUtils, SameTextsUnderCommaLocale) {
  if (UseCommaLocale().empty()) GTEST_SKIP() << "no comma-decimal locale available on this machine";
  EXPECT_EQ(SizeToKBStr(1536), "1.50 kB");  // the C locale never decides it
  // File and protocol texts do not change with it.
  TDateTime dt = 0;
  ASSERT_TRUE(HxStrToDateTime(dt, "2021.03.05 08:07:09.045"));
  EXPECT_EQ(HxDateTimeToStr(dt), "2021.03.05 08:07:09.045");
  uint32_t ip = 0;
  EXPECT_TRUE(StrToIP("10.0.0.1", ip));
  // Without the switch back, the tests that follow would run under the comma locale.
  UseClassicLocale();
}

// Unlike StrToStringList, this split keeps the delimiter at the end of each piece and keeps empty
// pieces, so a closing delimiter adds an empty one. An empty delimiter leaves the text whole.
TEST(HxStrUtils, SplitAndJoin) {
  const struct {
    const char* delim;
    const char* text;
    TStringList pieces;
  } cases[] = {
      {"\\", "a\\b\\c", {"a\\", "b\\", "c"}},
      {"\\", "a\\b\\", {"a\\", "b\\", ""}},
      {"::", "x::y", {"x::", "y"}},
      {"\\", "", {""}},
      {"", "abc", {"abc"}},
  };
  for (const auto& c : cases) {
    TStringList list = {"old"};
    EXPECT_TRUE(SplitAtString(c.delim, c.text, list));
    EXPECT_EQ(list, c.pieces) << c.text;
  }
  EXPECT_EQ(JoinLastItems("\\", "C:\\A\\B\\x.txt", 2), "B\\x.txt");
  EXPECT_EQ(JoinLastItems("\\", "C:\\A\\B\\x.txt", 4), "");
  EXPECT_EQ(JoinLastItems("\\", "C:\\A\\B\\x.txt", 3), "A\\B\\x.txt");
}

// Two line feeds are one line end only when text follows. At the end of the text they leave an
// empty line behind, while a final CR LF does not.
TEST(TxtStream, ReadsLines) {
  const struct {
    const char* text;
    TStringList lines;
  } cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb", {"a", "b"}},          // two line feeds count as one line end
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\n", {"a"}},                // a final CR LF is one line end
      {"a\n\n", {"a", ""}},
      {"a\r", {"a"}},
      {"\r\n", {""}},
      {"", {}},
      {"a\rb\n", {"a", "b"}},
  };
  for (const auto& c : cases) {
    TTxtStream stream(c.text);
    TStringList lines;
    while (!stream.Eof()) {
      std::string line;
      stream.ReadLn(line);
      lines.push_back(line);
      // Stops the loop if ReadLn no longer moves on and Eof is never reached; no row expects more
      // than three lines.
      ASSERT_LE(lines.size(), 10u);
    }
    EXPECT_EQ(lines, c.lines) << c.text;
  }
  TTxtStream out;
  out.Write("");
  out.Write("ab");
  out.WriteLn("c");
  out.WriteLn("");
  EXPECT_EQ(out.Data(), "abc\r\n\r\n");
  std::string line = "x";
  // Reading at the end must clear the line and not keep the old x.
  out.SetPosition(out.Size());
  EXPECT_TRUE(out.Eof());
  out.ReadLn(line);
  EXPECT_EQ(line, "");
}

TEST(HxStrUtils, Utf8LengthAndPaddingCountCharactersNotBytes) {
  EXPECT_EQ(Utf8Length(""), 0u);
  // The word has four characters in seven bytes, so padding by bytes would add nothing to reach a
  // width of 6. A text longer than the width is not cut.
  EXPECT_EQ(Utf8Length("Łódź"), 4u);
  EXPECT_EQ(Utf8PadRight("Łódź", 6, '.'), "Łódź..");
  EXPECT_EQ(Utf8PadRight("abc", 2, ' '), "abc");
  EXPECT_EQ(Utf8PadRight("", 3, ' '), "   ");
}

TEST(JqTools, AtomicHelpers) {
  std::atomic<int32_t> counter{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // An increment that was not atomic could lose counts when the threads meet; with it the sum
      // is exactly 4 times 10000.
      for (int i = 0; i < 10000; ++i) LockedInc(counter);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(LockedRead(counter), 40000);
  // The new value comes first, and the old one is returned.
  EXPECT_EQ(LockedExchange(5, counter), 40000);
  EXPECT_EQ(LockedRead(counter), 5);
  // Compared as signed numbers, 0xFFFFFFFF would be -1 and 0x80000000 negative, and both results
  // would turn round.
  EXPECT_EQ(CompareUnsigned(0xFFFFFFFFu, 1), 1);
  EXPECT_EQ(CompareUnsigned(1, 0x80000000u), -1);
  EXPECT_EQ(CompareUnsigned(7, 7), 0);
}
