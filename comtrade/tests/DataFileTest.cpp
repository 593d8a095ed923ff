// The BINARY and ASCII data files: layouts, round trips and damaged data.

#include <algorithm>
#include <cstring>

#include "AllocationMeter.h"
#include "ComtradeCfg.h"
#include "ComtradeTestUtil.h"
#include "ComtradeLang.h"
#include "DataFileParsers.h"
#include "Exception.h"
#include "Language.h"

namespace corvanta {
namespace {

class DataFile : public ::testing::Test {
protected:
  void SetUp() override { test::FreshRegistries(); }

  // A .cfg of na analog and nd status channels with the given rate lines.
  static std::string Cfg(int na, int nd, const std::string& rates, const std::string& type, const std::string& tm = "1") {
    std::string s = "st,dev,1999\n" + std::to_string(na + nd) + "," + std::to_string(na) + "A," + std::to_string(nd) + "D\n";
    for (int i = 1; i <= na; ++i) s += std::to_string(i) + ",A" + std::to_string(i) + ",,,V,1,0,0,-32767,32767,1,1,P\n";
    for (int i = 1; i <= nd; ++i) s += std::to_string(i) + ",D" + std::to_string(i) + ",,,0\n";
    return s + "50\n" + rates + "01/01/2020,00:00:00.000000\n01/01/2020,00:00:00.000000\n" + type + "\n" + tm + "\n";
  }

  static std::string Record(uint32_t nr, uint32_t stamp, std::vector<int16_t> an, std::vector<uint16_t> st) {
    std::string r;
    auto put = [&](const void* p, size_t n) { r.append(static_cast<const char*>(p), n); };
    put(&nr, 4);
    put(&stamp, 4);
    for (int16_t v : an) put(&v, 2);
    for (uint16_t v : st) put(&v, 2);
    return r;
  }

  void Load(TComtrade& c, const std::string& cfg, const std::string& dat, test::Messages* m = nullptr) {
    TStringArray names = {"x.cfg", "x.dat"};
    TStreamArray streams;
    streams.push_back(std::make_unique<TDataStream>(cfg));
    streams.push_back(std::make_unique<TDataStream>(dat));
    c.Clear();
    FindParser("COMTRADE")->LoadFromStream(c, names, "", streams, m ? m->Out() : nullptr);
    c.ValidateData();
  }

  std::string LoadError(const std::string& cfg, const std::string& dat) {
    TComtrade c;
    try {
      Load(c, cfg, dat);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(DataFile, BinaryLayout) {
  // 3 analog and 17 status channels: 18-byte records; no sample count in the .cfg.
  std::string dat;
  for (uint32_t i = 0; i < 10; ++i)
    dat += Record(i == 3 ? 0 : 100 + i, i * 10, {int16_t(i), int16_t(-int(i)), -32768}, {uint16_t(1u << (i % 16)), 1});
  ASSERT_EQ(dat.size(), 180u);
  TComtrade c;
  Load(c, Cfg(3, 17, "0\n0,0\n", "BINARY", "10"), dat);
  ASSERT_EQ(c.BufSize(), 10);
  EXPECT_EQ(c.GetProbCnt(), 10);
  EXPECT_EQ(c.RateList().SamplNr(0), 100);
  EXPECT_EQ(c.RateList().SamplNr(3), 4);  // 0 keeps the model's number
  EXPECT_NEAR(c.RateList().Time(5), 50 * 10 / 1e6, 1e-15);
  EXPECT_EQ(c.AnList().GetItem(1)->FGetBinValue(7), -7);
  EXPECT_EQ(c.AnList().GetItem(2)->FGetBinValue(7), -32768);
  EXPECT_TRUE(c.CyfList().GetItem(2)->FGetValue(2));
  EXPECT_FALSE(c.CyfList().GetItem(2)->FGetValue(3));
  EXPECT_TRUE(c.CyfList().GetItem(16)->FGetValue(0));  // bit 0 of the second word
}

// Both readers widen a channel's range to the raw values they read, leaving out
// the missing-sample marker, with a warning for each side that grew.
TEST_F(DataFile, RangesFollowTheData) {
  const std::string head = "st,dev,1999\n2,2A,0D\n1,A1,,,V,1,0,0,-10,10,1,1,P\n2,A2,,,V,1,0,0,-10,10,1,1,P\n"
                           "50\n1\n1000,3\n01/01/2020,00:00:00.000000\n01/01/2020,00:00:00.000000\n";
  struct Case {
    const char* type;
    std::string dat;
  } cases[] = {
      {"BINARY", Record(1, 0, {5, -15}, {}) + Record(2, 0, {20, 3}, {}) + Record(3, 0, {-32768, 4}, {})},
      {"ASCII", "1,0,5,-15\n2,0,20,3\n3,0,-32768,4\n"},
  };
  for (const Case& k : cases) {
    TComtrade c;
    test::Messages m;
    Load(c, head + k.type + "\n1\n", k.dat, &m);
    EXPECT_EQ(c.AnList().GetItem(0)->RangMin, -10) << k.type;
    EXPECT_EQ(c.AnList().GetItem(0)->RangMax, 20) << k.type;
    EXPECT_EQ(c.AnList().GetItem(1)->RangMin, -15) << k.type;
    EXPECT_EQ(c.AnList().GetItem(1)->RangMax, 10) << k.type;
    EXPECT_EQ(m.Lines, (std::vector<std::string>{"Comtrade warning : Data > Max for : A1",
                                                 "Comtrade warning : Data < Min for : A2"}))
        << k.type;
  }
}

// The readers take samples into the ranges a stretch at a time: extremes in the
// first stretch, a middle one and the last, partial one all count, and the
// missing-sample marker never does.
TEST_F(DataFile, RangesOverLongData) {
  constexpr int kLines = 2500;
  struct Case {
    int at;
    int16_t value;
    int32_t lo, hi;
  } cases[] = {{0, 25, -10, 25}, {1030, -20, -20, 10}, {2499, 300, -10, 300}, {1500, -32768, -10, 10}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.at);
    std::string ascii, binary;
    for (int i = 0; i < kLines; ++i) {
      const int16_t v = i == k.at ? k.value : int16_t(i % 7 - 3);
      ascii += std::to_string(i + 1) + ",0," + std::to_string(v) + "\n";
      binary += Record(i + 1, 0, {v}, {});
    }
    for (const auto& [type, dat] : {std::pair{"ASCII", ascii}, std::pair{"BINARY", binary}}) {
      SCOPED_TRACE(type);
      std::string cfg = Cfg(1, 0, "1\n1000," + std::to_string(kLines) + "\n", type);
      cfg.replace(cfg.find("-32767,32767"), 12, "-10,10");
      TComtrade c;
      Load(c, cfg, dat);
      EXPECT_EQ(c.AnList().GetItem(0)->RangMin, k.lo);
      EXPECT_EQ(c.AnList().GetItem(0)->RangMax, k.hi);
    }
  }
}

TEST_F(DataFile, CancelStopsTheLoadInTheBlockItCameIn) {
  // A BINARY set of several read blocks on disk, whose watch stops the load at its
  // second block: no sample past that block is decoded or marked afterwards.
  constexpr int32_t kRecords = 1000000;  // 14 bytes each: four blocks
  test::TempDir dir;
  const std::string path = dir.Path + "/x.dat";
  {
    std::string dat;
    dat.reserve(size_t(kRecords) * 14);
    for (int32_t i = 0; i < kRecords; ++i) dat += Record(i + 1, 0, {int16_t(i % 100)}, {uint16_t(i & 1)});
    test::WriteFile(path, dat);
  }
  const std::string cfg = Cfg(1, 1, "1\n1000," + std::to_string(kRecords) + "\n", "BINARY");
  TStringArray names = {"x.cfg", path};
  TStreamArray streams;
  streams.push_back(std::make_unique<TDataStream>(cfg));
  streams.push_back(TDataStream::OverFile(path));
  TComtrade c;
  int blocks = 0;
  std::string error;
  try {
    test::AllocationPoison poison;  // what the load does not touch stays 0xA5
    TReadWatch watch([&](uint64_t Bytes) {
      if (Bytes > 0 && ++blocks == 2) throw Exception("Anuluj");
    });
    FindParser("COMTRADE")->LoadFromStream(c, names, "", streams, nullptr);
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_NE(error.find("Anuluj"), std::string::npos) << error;
  EXPECT_EQ(blocks, 2);
  const auto& samples = c.AnList().GetItem(0)->SDATA;
  ASSERT_EQ(samples.size(), size_t(kRecords));
  EXPECT_EQ(samples[1], 1);
  EXPECT_EQ(std::count(samples.begin(), samples.end(), I_MISSING_VAL), 0);
  EXPECT_EQ(uint32_t(samples.back()), 0xA5A5A5A5u);

  // The choice of visible channels that follows a load walks every sample: it is a step
  // of the load where a Cancel is taken as well.
  TComtrade whole;
  Load(whole, Cfg(1, 1, "1\n1000,2\n", "BINARY"), Record(1, 0, {1}, {0}) + Record(2, 0, {2}, {1}));
  TReadWatch watch([](uint64_t) { throw Exception("Anuluj"); });
  EXPECT_THROW(whole.AutoVisible(true, true, 1.0), Exception);
}

TEST_F(DataFile, AsciiLines) {
  TComtrade c;
  Load(c, Cfg(2, 2, "1\n1000,2\n", "ASCII"), "5,1000,12,-7,0,1\r\n 6 , , 3 , 4 , 2 , 0 \r\n\r\n");
  ASSERT_EQ(c.BufSize(), 2);
  EXPECT_EQ(c.RateList().SamplNr(0), 5);
  EXPECT_EQ(c.AnList().GetItem(0)->FGetBinValue(0), 12);
  EXPECT_EQ(c.AnList().GetItem(1)->FGetBinValue(0), -7);
  EXPECT_FALSE(c.CyfList().GetItem(0)->FGetValue(0));
  EXPECT_TRUE(c.CyfList().GetItem(1)->FGetValue(0));
  EXPECT_TRUE(c.CyfList().GetItem(0)->FGetValue(1));  // any non-zero value is 1
  EXPECT_NEAR(c.RateList().Time(1), 0.001, 1e-15);

  TComtrade v;
  Load(v, Cfg(1, 0, "0\n0,2\n", "ASCII", "10"), ",250,1\n,500,2");
  EXPECT_NEAR(v.RateList().Time(0), 0.0025, 1e-15);
  EXPECT_EQ(v.RateList().SamplNr(1), 2);

  EXPECT_EQ(LoadError(Cfg(2, 2, "1\n1000,2\n", "ASCII"), "1,0,1,2,0,1\n2,0,1,2,0\n"),
            "Błąd w linii 1 pliku danych: Brak pola");
  EXPECT_EQ(LoadError(Cfg(2, 2, "1\n1000,2\n", "ASCII"), "1,0,1,x,0,1\n"),
            "Błąd w linii 0 pliku danych: 'x' nie jest liczbą całkowitą");
  EXPECT_EQ(LoadError(Cfg(1, 0, "0\n0,1\n", "ASCII"), "1,t,1\n"),
            "Błąd w linii 0 pliku danych: odczyt czasu dla próbki nr  0 błąd:'t' nie jest liczbą całkowitą");
  EXPECT_EQ(LoadError(Cfg(1, 0, "0\n0,1\n", "ASCII"), "1," + std::string(100, '9') + ",1\n"),
            "Błąd w linii 0 pliku danych: odczyt czasu dla próbki nr  0 błąd:'" + std::string(64, '9') +
                "...' (długość 100) nie jest liczbą całkowitą");
  EXPECT_EQ(LoadError(Cfg(1, 0, "1\n1000,1\n", "ASCII"), std::string(100, '9') + ",0,1\n"),
            "Błąd w linii 0 pliku danych: '" + std::string(64, '9') + "...' (długość 100) nie jest liczbą całkowitą");
}

// Every shape of an ASCII value field: the plain ones and the ones the reader
// takes apart (blanks, signs, long digit runs, values beyond the type) give the
// same values and the same errors wherever they stand in the line.
TEST_F(DataFile, AsciiFieldShapes) {
  const std::string bad = "Błąd w linii 0 pliku danych: ";
  struct Case {
    std::string analog, status;
    int32_t value;
    bool state;
    std::string error;
  } cases[] = {
      {"0", "0", 0, false, ""},
      {"-0", "1", 0, true, ""},
      {"7", "-1", 7, true, ""},
      {"-32768", "0", -32768, false, ""},
      {"000000012", "000000000", 12, false, ""},
      {"0000000012", "0000000000", 12, false, ""},
      {"123456789", "999999999", 123456789, true, ""},
      {"1234567890", "12345678901", 1234567890, true, ""},
      {"2147483647", "0", 2147483647, false, ""},
      {"-2147483648", "0", INT32_MIN, false, ""},
      {" 15", "1 ", 15, true, ""},
      {"\t-3\t", " 0 ", -3, false, ""},
      {"+4", "+0", 4, false, ""},
      {"4", "0,9,x", 4, false, ""},  // fields behind the last channel are not read
      {" +4 ", "+1", 4, true, ""},
      {"2147483648", "0", 0, false, bad + "'2147483648' nie jest liczbą całkowitą"},
      {"-2147483649", "0", 0, false, bad + "'-2147483649' nie jest liczbą całkowitą"},
      {"5", "9223372036854775808", 0, false, bad + "'9223372036854775808' nie jest liczbą całkowitą"},
      {"", "0", 0, false, bad + "'' nie jest liczbą całkowitą"},
      {"-", "0", 0, false, bad + "'-' nie jest liczbą całkowitą"},
      {"--5", "0", 0, false, bad + "'--5' nie jest liczbą całkowitą"},
      {"- 5", "0", 0, false, bad + "'- 5' nie jest liczbą całkowitą"},
      {"+-5", "0", 0, false, bad + "'+-5' nie jest liczbą całkowitą"},
      {"5a", "0", 0, false, bad + "'5a' nie jest liczbą całkowitą"},
      {"0x10", "0", 0, false, bad + "'0x10' nie jest liczbą całkowitą"},
      {"1 2", "0", 0, false, bad + "'1 2' nie jest liczbą całkowitą"},
      {"1.5", "0", 0, false, bad + "'1.5' nie jest liczbą całkowitą"},
      {"5", "", 0, false, bad + "'' nie jest liczbą całkowitą"},
      {"5", "1;", 0, false, bad + "'1;' nie jest liczbą całkowitą"},
      // A field longer than any number can be ends the read at once and is quoted
      // only as far as a number could go.
      {std::string(1000000, '7'), "0", 0, false,
       bad + "'" + std::string(64, '7') + "...' (długość 1000000) nie jest liczbą całkowitą"},
      {"5", std::string(65, '1'), 0, false,
       bad + "'" + std::string(64, '1') + "...' (długość 65) nie jest liczbą całkowitą"},
      {std::string(40, ' ') + "-2147483648" + std::string(13, ' '), "0", INT32_MIN, false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("'" + k.analog + "' '" + k.status + "'");
    const std::string cfg = Cfg(1, 1, "1\n1000,1\n", "ASCII");
    const std::string dat = "1,0," + k.analog + "," + k.status + "\r\n";
    if (!k.error.empty()) {
      EXPECT_EQ(LoadError(cfg, dat), k.error);
      continue;
    }
    TComtrade c;
    Load(c, cfg, dat);
    ASSERT_EQ(c.BufSize(), 1);
    EXPECT_EQ(c.AnList().GetItem(0)->SDATA[0], k.value);
    EXPECT_EQ(c.CyfList().GetItem(0)->FGetValue(0), k.state);
  }
  // A field missing behind the last comma, and at the end of the line.
  EXPECT_EQ(LoadError(Cfg(2, 0, "1\n1000,1\n", "ASCII"), "1,0,5\n"), bad + "Brak pola");
  EXPECT_EQ(LoadError(Cfg(2, 0, "1\n1000,1\n", "ASCII"), "1,0,-\n"), bad + "'-' nie jest liczbą całkowitą");
}

TEST_F(DataFile, MissingShortAndOversizedData) {
  std::string cfg = Cfg(1, 1, "1\n1000,4\n", "BINARY");
  EXPECT_EQ(LoadError(cfg, ""), "");  // an empty stream is short, not missing
  TComtrade c;
  test::Messages m;
  std::string dat = Record(1, 0, {10}, {1}) + Record(2, 0, {20}, {0}) + "xyz";
  Load(c, cfg, dat, &m);
  ASSERT_EQ(c.BufSize(), 4);
  EXPECT_EQ(c.AnList().GetItem(0)->FGetBinValue(1), 20);
  EXPECT_EQ(c.AnList().GetItem(0)->FGetBinValue(2), I_MISSING_VAL);
  EXPECT_EQ(c.AnList().GetItem(0)->FGetBinValue(3), I_MISSING_VAL);
  EXPECT_EQ(c.RateList().BufSize(), 4);
  EXPECT_TRUE(m.Contains("brak 2 z 4 próbek"));

  TComtrade a;
  test::Messages ma;
  Load(a, Cfg(1, 0, "1\n1000,3\n", "ASCII"), "1,0,5\n2,0,6\n", &ma);
  EXPECT_EQ(a.BufSize(), 3);
  EXPECT_EQ(a.AnList().GetItem(0)->FGetBinValue(2), I_MISSING_VAL);
  EXPECT_TRUE(ma.Contains("brak 1 z 3 próbek"));
  test::Messages mx;
  Load(a, Cfg(1, 0, "1\n1000,1\n", "ASCII"), "1,0,5\n2,0,6\n", &mx);
  EXPECT_EQ(a.BufSize(), 1);
  EXPECT_TRUE(mx.Contains("zawiera 1 linii ponad 1"));

  // A count that the data cannot back is refused before anything is allocated.
  EXPECT_EQ(LoadError(Cfg(64, 0, "1\n1000,2000000000\n", "BINARY"), Record(1, 0, std::vector<int16_t>(64), {})),
            "x.dat: Niepoprawny plik *.DAT . Plik danych zawiera 1 próbek, a plik cfg podaje 2000000000.");
  EXPECT_EQ(LoadError(Cfg(64, 0, "1\n1000,2000000000\n", "ASCII"), "1,0" + std::string(64 * 2, ',') + "\n")
                .substr(0, 40),
            "Niepoprawny plik *.DAT . Plik danych zaw");
}

// Counts a set declares beyond what its files hold are refused before the model is
// made, in memory that follows the files' size: channels each with their line but a
// data file that holds none of their samples, samples far beyond a data file (BINARY,
// ASCII, variable rate), channels beyond the .cfg's lines.
TEST_F(DataFile, DeclaredCountsTheFilesCannotBackAreRefused) {
  std::string lines = "st,dev,1999\n200000,200000A,0D\n";
  for (int i = 1; i <= 5; ++i) lines += std::to_string(i) + ",A,,,V,1,0,0,-32767,32767,1,1,P\n";
  const std::string tooShort = "Niepoprawny plik *.DAT . Plik danych zawiera ";
  const struct {
    const char* name;
    std::string cfg, dat, error;
  } cases[] = {
      {"analog channels beside 64 bytes", Cfg(5000, 0, "1\n1000,3000\n", "BINARY"), std::string(64, '\0'),
       tooShort + "0 próbek, a plik cfg podaje 3000."},
      {"status channels beside 64 bytes", Cfg(0, 20000, "1\n1000,1000\n", "BINARY"), std::string(64, '\0'),
       tooShort + "0 próbek, a plik cfg podaje 1000."},
      {"ASCII channels beside one line", Cfg(5000, 0, "1\n1000,3000\n", "ASCII"), "1,0,5\n",
       tooShort + "1 próbek, a plik cfg podaje 3000."},
      {"samples beyond an empty BINARY file", Cfg(1, 0, "1\n1000,3000000\n", "BINARY"), "",
       tooShort + "0 próbek, a plik cfg podaje 3000000."},
      {"samples beyond one ASCII line", Cfg(1, 0, "1\n1000,3000000\n", "ASCII"), "1,0,5\n",
       tooShort + "1 próbek, a plik cfg podaje 3000000."},
      {"variable rate beyond an empty file", Cfg(1, 0, "0\n0,3000000\n", "BINARY"), "",
       tooShort + "0 próbek, a plik cfg podaje 3000000."},
      {"channels beyond the lines", lines, "", "Błąd w 2 linii pliku .cfg : Incorrect number of channels: 200000"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    size_t allocated = 0;
    std::string error;
    {
      test::AllocationMeter meter;
      error = LoadError(k.cfg, k.dat);
      allocated = meter.Total();
    }
    EXPECT_NE(error.find(k.error), std::string::npos) << error;
    const size_t files = k.cfg.size() + k.dat.size();
    // A channel's description and its line's fields, a few hundred bytes each: no sample.
    EXPECT_LT(allocated, 40 * files + (size_t(1) << 20));
  }
}

TEST_F(DataFile, RoundTripAndSlices) {
  TComtrade c;
  test::BuildFixture(c);
  for (auto mode : {fmBINARY, fmASCII}) {
    TStringArray ext;
    TStreamArray streams;
    FindParser("COMTRADE")->SaveToStream(c, ext, streams, DataFileModeName(mode), false, false, nullptr);
    TComtrade back;
    back.Clear();
    FindParser("COMTRADE")->LoadFromStream(back, ext, "", streams, nullptr);
    back.ValidateData();
    ASSERT_EQ(back.BufSize(), 10);
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < 10; ++i)
        EXPECT_EQ(back.AnList().GetItem(ch)->FGetBinValue(i), c.AnList().GetItem(ch)->FGetBinValue(i));
    for (int ch = 0; ch < 3; ++ch)
      for (int i = 0; i < 10; ++i)
        EXPECT_EQ(back.CyfList().GetItem(ch)->FGetValue(i), c.CyfList().GetItem(ch)->FGetValue(i));
    EXPECT_EQ(back.DataFileFormat(), mode);
  }

  // A slice from index 2 is numbered from 1 with its first stamp 0.
  c.ViewParam.SetStart(0.0021);
  c.ViewParam.SetStop(0.0061);
  TStringArray names = {".DAT"};
  TStreamArray streams;
  streams.push_back(std::make_unique<TDataStream>());
  TBinaryDataFileParser().SaveDataToStream(c, names, false, true, streams, nullptr);
  const std::string& bin = streams[0]->Bytes();
  ASSERT_EQ(bin.size(), 4u * (8 + 4 + 2));
  uint32_t nr, stamp;
  std::memcpy(&nr, bin.data(), 4);
  std::memcpy(&stamp, bin.data() + 4, 4);
  EXPECT_EQ(nr, 1u);
  EXPECT_EQ(stamp, 0u);
  std::memcpy(&stamp, bin.data() + 14 + 4, 4);
  EXPECT_EQ(stamp, 1000u);

  TAsciiDataFileParser().SaveDataToStream(c, names, true, true, streams, nullptr);
  EXPECT_EQ(streams[0]->Bytes().substr(0, 24), "1,0,-3000,0,1,0\r\n2,1000,");
}

// A file of the first revision has no multiplier line: its reader counts time stamps
// in microseconds, so the writer must encode them so, whatever the recording's own
// multiplier was.
TEST_F(DataFile, FirstRevisionStampsReadBackAtTheirTimes) {
  for (uint16_t rev : {uint16_t(1), uint16_t(1999)}) {
    for (auto mode : {fmBINARY, fmASCII}) {
      SCOPED_TRACE(testing::Message() << rev << " " << mode);
      TComtrade c;
      test::BuildFixture(c);
      c.FileParam.Rev_Year = rev;
      c.FileParam.TimeMultiplier = 10;
      c.RateList().Items(0)->Freq = 0;
      for (int i = 0; i < 10; ++i) c.RateList().FSetTime(i, i * 0.0013);
      TStringArray ext;
      TStreamArray streams;
      FindParser("COMTRADE")->SaveToStream(c, ext, streams, DataFileModeName(mode), false, false, nullptr);
      TComtrade back;
      FindParser("COMTRADE")->LoadFromStream(back, ext, "", streams, nullptr);
      back.ValidateData();
      ASSERT_EQ(back.BufSize(), 10);
      for (int i = 0; i < 10; ++i) EXPECT_NEAR(back.RateList().Time(i), i * 0.0013, 1e-9) << i;
    }
  }
}

// Raw values beyond 16 bits (the old missing markers 99999 and 999999 among them) load
// as values. Saved again, ASCII keeps every one; BINARY writes the ones it cannot hold as
// missing and says how many once; no sample reads back as another number.
TEST_F(DataFile, ValuesBeyondSixteenBitsSurviveOrAreSaidMissing) {
  const std::string cfg = Cfg(2, 1, "1\n1000,4\n", "ASCII");
  const std::string dat = "1,0,99999,5,1\r\n2,1000,999999,-7,0\r\n3,2000,-40000,32767,1\r\n4,3000,12,-32767,0\r\n";
  TComtrade c;
  test::Messages loadMessages;
  Load(c, cfg, dat, &loadMessages);
  TAnalogDescr& a1 = *c.AnList().GetItem(0);
  ASSERT_EQ(c.BufSize(), 4);
  EXPECT_EQ(a1.FGetBinValue(0), 99999);
  EXPECT_EQ(a1.FGetBinValue(1), 999999);
  bool exists = false;
  const double shown = a1.GetValue(dmPrimary, 0, exists);
  for (auto mode : {fmASCII, fmBINARY}) {
    SCOPED_TRACE(DataFileModeName(mode));
    TStringArray ext;
    TStreamArray streams;
    test::Messages m;
    FindParser("COMTRADE")->SaveToStream(c, ext, streams, DataFileModeName(mode), false, false, m.Out());
    TComtrade back;
    FindParser("COMTRADE")->LoadFromStream(back, ext, "", streams, nullptr);
    back.ValidateData();
    ASSERT_EQ(back.BufSize(), 4);
    const bool ascii = mode == fmASCII;
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < 4; ++i) {
        const int32_t was = c.AnList().GetItem(ch)->FGetBinValue(i);
        const int32_t now = back.AnList().GetItem(ch)->FGetBinValue(i);
        const bool fits = was >= -32767 && was <= 32767;
        EXPECT_EQ(now, ascii || fits ? was : I_MISSING_VAL) << ch << " " << i;
      }
    if (ascii) {
      EXPECT_DOUBLE_EQ(back.AnList().GetItem(0)->GetValue(dmPrimary, 0, exists), shown);
    }
    const std::string said = "3 wartości, których format pliku nie mieści, zapisano jako brakujące (-32768)\\w\\n";
    EXPECT_EQ(std::count(m.Lines.begin(), m.Lines.end(), said), ascii ? 0 : 1);
  }
}

// A derived channel holds its values as numbers: one beyond its range is never written
// as its range's end; one the format cannot hold is written missing and counted.
TEST_F(DataFile, DerivedValuesBeyondTheRangeAreNotCutToIt) {
  TComtrade c;
  test::BuildFixture(c);
  TAnalogDescr* d = c.AnList().AddSyg(mmDOUBLE);
  d->SetName("Suma");
  d->Multipl = 2;
  d->Offset = 0;
  d->RangMin = -10;
  d->RangMax = 10;
  c.FSetBufSize(10);
  const double values[] = {10, 80000, 6e9};  // raw 5, 40000 and beyond 32 bits
  for (int i = 0; i < 10; ++i) d->FSetValue(i, values[i % 3]);
  struct TCase {
    TDataFileFormat Mode;
    int32_t Raw[3];
    int Lost;
  };
  for (const TCase& t : {TCase{fmASCII, {5, 40000, I_MISSING_VAL}, 3}, TCase{fmBINARY, {5, I_MISSING_VAL, I_MISSING_VAL}, 6}}) {
    SCOPED_TRACE(DataFileModeName(t.Mode));
    TStringArray ext;
    TStreamArray streams;
    test::Messages m;
    FindParser("COMTRADE")->SaveToStream(c, ext, streams, DataFileModeName(t.Mode), false, false, m.Out());
    TComtrade back;
    FindParser("COMTRADE")->LoadFromStream(back, ext, "", streams, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back.AnList().GetItem(2)->FGetBinValue(i), t.Raw[i]) << i;
    EXPECT_TRUE(m.Contains(std::to_string(t.Lost) + " wartości, których format pliku nie mieści")) << t.Lost;
  }
}

// Each raw value of a 16-bit channel is its decimal text in the ASCII data file, at
// the ends of 16 bits and beyond them; only the one no file holds is written missing.
TEST_F(DataFile, AsciiRawTexts) {
  const int32_t raws[] = {0, -1, 1, 9, -9, 10, -10, 99, -100, 12345, -12345, 32767, -32767, I_MISSING_VAL,
                          32768, -32769, 40000, -99999, INT32_MAX, INT32_MIN + 1, INT32_MIN};
  const int n = static_cast<int>(std::size(raws));
  TComtrade c;
  c.RateList().AddRate()->Freq = 1000;
  c.RateList().SetSegmentEnd(0, n);
  c.FileParam.TimeMultiplier = 1;
  for (int ch = 0; ch < 2; ++ch) c.AnList().AddSyg(mmINT16)->SetName("U" + std::to_string(ch));
  c.CyfList().AddSyg()->SetName("D");
  c.FSetBufSize(n);
  for (int i = 0; i < n; ++i) {
    c.AnList().GetItem(0)->SDATA[i] = raws[i];
    c.AnList().GetItem(1)->SDATA[i] = raws[n - 1 - i];
    c.CyfList().GetItem(0)->BData[i] = static_cast<uint8_t>(i % 2);
    c.RateList().FSetTime(i, i * 0.001);
  }
  TStringArray names = {"a.dat"};
  TStreamArray streams;
  streams.push_back(std::make_unique<TDataStream>());
  test::Messages m;
  TAsciiDataFileParser().SaveDataToStream(c, names, false, false, streams, m.Out());
  auto text = [](int32_t raw) { return raw == INT32_MIN ? std::string("-32768") : std::to_string(raw); };
  std::string want;
  for (int i = 0; i < n; ++i)
    want += std::to_string(i + 1) + "," + std::to_string(i * 1000) + "," + text(raws[i]) + "," +
            text(raws[n - 1 - i]) + "," + std::to_string(i % 2) + "\r\n";
  EXPECT_EQ(streams[0]->Bytes(), want);
  EXPECT_TRUE(m.Contains("2 wartości, których format pliku nie mieści"));
}

TEST_F(DataFile, WriterGuards) {
  TComtrade c;
  test::BuildFixture(c);
  c.FileParam.TimeMultiplier = 0;
  c.AnList().GetItem(0)->FSetBinValue(0, 40000);
  c.AnList().GetItem(0)->FSetBinValue(1, -40000);
  TStringArray names = {"a.dat"};
  TStreamArray streams;
  streams.push_back(std::make_unique<TDataStream>());
  test::Messages m;
  TAsciiDataFileParser().SaveDataToStream(c, names, false, false, streams, m.Out());
  EXPECT_EQ(c.FileParam.TimeMultiplier, 1000);
  EXPECT_EQ(std::count(m.Lines.begin(), m.Lines.end(), "Ostrzeżenie: brak parametru \"TimeMultiplier\" w pliku cfg"), 1);
  // ASCII holds any raw value: written as it is, without a word.
  EXPECT_FALSE(m.Contains("format pliku nie mieści"));
  EXPECT_EQ(streams[0]->Bytes().substr(0, 16), "1,0,40000,-100,0");

  c.FileParam.TimeMultiplier = 0;
  TBinaryDataFileParser().SaveDataToStream(c, names, false, false, streams, m.Out());
  // BINARY cannot: both are written missing, and said so once.
  EXPECT_EQ(std::count(m.Lines.begin(), m.Lines.end(),
                       "2 wartości, których format pliku nie mieści, zapisano jako brakujące (-32768)\\w\\n"),
            1);
  int16_t raw[2];
  std::memcpy(&raw[0], streams[0]->Bytes().data() + 8, 2);
  std::memcpy(&raw[1], streams[0]->Bytes().data() + 8 + 16, 2);
  EXPECT_EQ(raw[0], -32768);
  uint32_t stamp;
  std::memcpy(&stamp, streams[0]->Bytes().data() + 4, 4);
  EXPECT_EQ(stamp, 0xFFFFFFFFu);

  TStringArray noDat = {"a.cfg"};
  try {
    TBinaryDataFileParser().SaveDataToStream(c, noDat, false, false, streams, nullptr);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "a.dat: brak strumienia *.dat");
  }
  TComtrade d;
  try {
    TStreamArray none;
    TAsciiDataFileParser().LoadDataFromStream(d, noDat, none, nullptr);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "a.dat: brak pliku dat");
  }
}

// The unit's texts come from the language dictionary, so a translation shows.
TEST(DataFileLanguage, TextsFromDictionary) {
  TScopedDictionary scoped;
  AddDataFileParsersLanguageGroup();
  AddDataFileParsersLanguageGroup();
  TXLangGroup* g = scoped.Dictionary().Find("DateFileParserUnit");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Value("KEY_DAT_NOT_FOUND"), "brak pliku dat");
  EXPECT_EQ(g->Value("KEY_PWRCUT"), "Wyłączenie");
  EXPECT_EQ(g->Value("KEY_CORRUPTED_REC"), "%s: uszkodzony plik danych. Obcięcie z %.3f[s] do %.3f[s]\\e");
  g->FindItem("KEY_DAT_NOT_FOUND")->Text = "no data file";
  TComtrade c;
  TStringArray names = {"a.cfg"};
  TStreamArray streams;
  try {
    TBinaryDataFileParser().LoadDataFromStream(c, names, streams, nullptr);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "a.dat: no data file");
  }
}

}  // namespace
}  // namespace corvanta

namespace corvanta {
namespace {

// Damaged sets (bytes flipped, cut or repeated at random places) load or fail
// with an error; none crashes or asks for a huge amount of memory.
TEST(DataFileRobustness, DamagedSetsNeverCrash) {
  test::FreshRegistries();
  TComtrade fixture;
  test::BuildFixture(fixture);
  for (const char* type : {"BINARY", "ASCII"}) {
    TStringArray ext;
    TStreamArray good;
    FindParser("COMTRADE")->SaveToStream(fixture, ext, good, type, false, false, nullptr);
    const std::string cfg = good[0]->Bytes(), dat = good[1]->Bytes();
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return n ? (seed >> 8) % n : 0;
    };
    const std::string digits = "0123456789,-.\n9";
    for (int round = 0; round < 3000; ++round) {
      std::string c2 = cfg, d2 = dat;
      std::string& victim = rnd(3) == 0 ? d2 : c2;
      for (int k = 0, edits = 1 + rnd(4); k < edits && !victim.empty(); ++k) {
        size_t at = rnd(uint32_t(victim.size()));
        switch (rnd(4)) {
          case 0: victim[at] = digits[rnd(uint32_t(digits.size()))]; break;
          case 1: victim.erase(at, 1 + rnd(8)); break;
          case 2: victim.insert(at, victim.substr(at, 1 + rnd(8))); break;
          default: victim[at] = static_cast<char>(rnd(256)); break;
        }
      }
      TStreamArray streams;
      streams.push_back(std::make_unique<TDataStream>(c2));
      streams.push_back(std::make_unique<TDataStream>(d2));
      TStringArray names = {"r.cfg", "r.dat"};
      TComtrade c;
      try {
        c.Clear();
        FindParser("COMTRADE")->LoadFromStream(c, names, "", streams, nullptr);
        c.ValidateData();
        ASSERT_EQ(c.RateList().BufSize(), c.BufSize());
        for (TAnalogDescr* a : c.AnList()) ASSERT_EQ(a->BufferSize(), c.BufSize());
      } catch (const std::exception&) {
      }
    }
  }
}

}  // namespace
}  // namespace corvanta
