// The check of a downloaded data file: records in order pass, whatever pieces they come
// in; a piece that came twice, a record cut short, a file that ends early or a time that
// runs back is a spoilt download.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "DownloadCheck.h"
#include "TempFolder.h"

using namespace corvanta;

namespace {

constexpr int kSamples = 40;

// A set of two analog and three status channels: records of 8 + 2 * 2 + 2 = 14 bytes.
std::string Cfg(const char* Format) {
  return std::string("St,Dev,1999\r\n5,2A,3D\r\n") + "1,IA,,,A,1,0,0,-32767,32767,1,1,P\r\n" +
         "2,IB,,,A,1,0,0,-32767,32767,1,1,P\r\n" + "1,D1,,,0\r\n2,D2,,,0\r\n3,D3,,,0\r\n50\r\n1\r\n1000," +
         std::to_string(kSamples) + "\r\n01/03/2021,10:00:00.000000\r\n01/03/2021,10:00:00.010000\r\n" + Format +
         "\r\n1\r\n";
}

std::string Binary(const std::function<uint32_t(int)>& Stamp = [](int I) { return uint32_t(I * 1000); }) {
  std::string dat;
  auto le = [&dat](uint32_t V, int Bytes) {
    for (int i = 0; i < Bytes; ++i) dat.push_back(char(V >> (8 * i)));
  };
  for (int i = 0; i < kSamples; ++i) {
    le(uint32_t(i + 1), 4);
    le(Stamp(i), 4);
    le(uint32_t(i * 7), 2);
    le(uint32_t(-i), 2);
    le(uint32_t(i % 8), 2);
  }
  return dat;
}

std::string Ascii() {
  std::string dat;
  for (int i = 0; i < kSamples; ++i)
    dat += std::to_string(i + 1) + "," + std::to_string(i * 1000) + "," + std::to_string(i * 7) + "," +
           std::to_string(-i) + ",0,1,0\r\n";
  return dat;
}

// Data whose piece [From, From + Size) is replaced by the piece before it: a transfer
// that took an answer twice keeps its length.
std::string Repeated(std::string Dat, size_t From, size_t Size) {
  Dat.replace(From, Size, Dat.substr(From - Size, Size));
  return Dat;
}

TEST(DownloadCheck, RecordsInOrderPassAndASpoiltTransferIsCaught) {
  const std::string bin = Binary(), text = Ascii();
  struct TCase {
    const char* Name;
    const char* Format;
    std::string Dat;
    bool Spoilt;
  } cases[] = {
      {"binary", "BINARY", bin, false},
      {"binary, no stamps", "BINARY", Binary([](int) { return 0xFFFFFFFFu; }), false},
      {"binary, a piece twice", "BINARY", Repeated(bin, 64, 32), true},
      {"binary, a piece of whole records twice", "BINARY", Repeated(bin, 160, 80), true},
      {"binary, cut short", "BINARY", bin.substr(0, bin.size() - 3), true},
      {"binary, records missing", "BINARY", bin.substr(0, bin.size() - 2 * 14), true},
      {"binary, time runs back", "BINARY", Binary([](int I) { return uint32_t(I == 9 ? 1 : I * 1000); }), true},
      {"text", "ASCII", text, false},
      {"text, a piece twice", "ASCII", Repeated(text, 100, 50), true},
      {"text, lines missing", "ASCII", text.substr(0, text.rfind("\r\n40,") + 2), true},
  };
  TempFolder folder;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ofstream(folder.File("r.cfg"), std::ios::binary) << Cfg(c.Format);
    std::ofstream(folder.File("r.dat"), std::ios::binary) << c.Dat;
    // The whole file, and the same bytes in uneven pieces as they arrive.
    if (c.Spoilt) {
      EXPECT_THROW(TDatRecordCheck(folder.File("r.cfg")).CheckFile(folder.File("r.dat")), ESpoiltDownload);
    } else {
      EXPECT_NO_THROW(TDatRecordCheck(folder.File("r.cfg")).CheckFile(folder.File("r.dat")));
    }
    TDatRecordCheck pieces(folder.File("r.cfg"));
    const auto feed = [&] {
      for (size_t at = 0; at < c.Dat.size(); at += 7) pieces.Take(c.Dat.data() + at, std::min<size_t>(7, c.Dat.size() - at));
      pieces.End();
    };
    if (c.Spoilt) {
      EXPECT_THROW(feed(), ESpoiltDownload);
    } else {
      EXPECT_NO_THROW(feed());
    }
  }
}

// A ".cfg" that does not read is left to the conversion, which says what is wrong.
TEST(DownloadCheck, ASetWithoutAReadableCfgIsNotJudged) {
  TempFolder folder;
  std::ofstream(folder.File("r.cfg"), std::ios::binary) << "not a cfg";
  std::ofstream(folder.File("r.dat"), std::ios::binary) << "whatever";
  EXPECT_NO_THROW(TDatRecordCheck(folder.File("r.cfg")).CheckFile(folder.File("r.dat")));
}

}  // namespace
