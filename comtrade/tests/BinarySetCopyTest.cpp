// A BINARY set copied record by record into BINARY or ASCII data: the same files and
// messages as a whole load and save, and the sets it leaves to the whole load.

#include <cstdint>
#include <functional>

#include "AllocationMeter.h"
#include "BinarySetCopy.h"
#include "ComtradeTestUtil.h"

namespace corvanta {
namespace {

using test::Messages;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// One set on disk, described in a line or two.
struct TSetCase {
  const char* Name;
  int Analog, Status;
  std::string Rates;       // the rate lines of the .cfg
  std::string Revision;    // the year field of the first line; "" for none
  int Records;             // records in the .dat
  // Raw value of analog channel c in record i; status words come from Status().
  std::function<int16_t(int, int)> Value;
  std::function<uint32_t(int)> Stamp = nullptr;  // the time stamp of record i; none: 250 i
  std::string Hdr = {}, Inf = {}, DefaultInf = {};
  std::function<uint32_t(int)> Number = nullptr;  // the number of record i; none: 1000 + 3 i
  std::string Multiplier = "10";                  // the time multiplier of a revised .cfg
};

std::string Cfg(const TSetCase& C) {
  std::string s = "st\xB9" "cja,rej" + (C.Revision.empty() ? std::string() : "," + C.Revision) + "\r\n";
  s += std::to_string(C.Analog + C.Status) + "," + std::to_string(C.Analog) + "A," + std::to_string(C.Status) + "D\r\n";
  const bool revised = !C.Revision.empty() && C.Revision != "1";
  for (int c = 1; c <= C.Analog; ++c)
    s += std::to_string(c) + ",U" + std::to_string(c) + ",A,linia,kV,0.01,0.5,0,-1000,1000" +
         (revised ? ",100,1,P" : ",100") + "\r\n";
  for (int d = 1; d <= C.Status; ++d) s += std::to_string(d) + ",B" + std::to_string(d) + (revised ? ",,," : ",") + "0\r\n";
  s += "50\r\n" + C.Rates + "05/03/2024,10:20:30.356000\r\n05/03/2024,10:20:30.456000\r\nBINARY\r\n";
  if (revised) s += C.Multiplier + "\r\n";
  return s;
}

std::string Dat(const TSetCase& C) {
  std::string s;
  auto put = [&s](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  };
  for (int i = 0; i < C.Records; ++i) {
    put(C.Number ? C.Number(i) : uint32_t(1000 + 3 * i), 4);  // the device's own numbering
    put(C.Stamp ? C.Stamp(i) : uint32_t(i) * 250, 4);
    for (int c = 0; c < C.Analog; ++c) put(uint16_t(C.Value(c, i)), 2);
    for (int w = 0; w < (C.Status + 15) / 16; ++w) put(uint32_t(0xA5C3u * (i + 1) + w) & 0xFFFF, 2);  // spare bits set
  }
  return s;
}

std::string Write(const TSetCase& C, const std::string& Folder) {
  const std::string cfg = Folder + "/r.cfg";
  WriteFile(cfg, Cfg(C));
  WriteFile(Folder + "/r.dat", Dat(C));
  if (!C.Hdr.empty()) WriteFile(Folder + "/r.hdr", C.Hdr);
  if (!C.Inf.empty()) WriteFile(Folder + "/r.inf", C.Inf);
  if (!C.DefaultInf.empty()) WriteFile(Folder + "/Default.inf", C.DefaultInf);
  return cfg;
}

const auto kWave = [](int c, int i) { return int16_t((i * 37 + c * 11) % 1500 - 700); };

std::vector<TSetCase> CopiedCases() {
  const std::string oneRate = "1\r\n1000,40\r\n";
  return {
      {"one rate, 17 status channels", 3, 17, oneRate, "1999", 40, kWave},
      {"two rates", 2, 3, "2\r\n1000,10\r\n250,40\r\n", "1999", 40, kWave},
      {"time stamps", 2, 2, "0\r\n0,40\r\n", "1999", 40, kWave, [](int i) { return uint32_t(i * i + 7); }},
      {"stamps running back wrap", 1, 1, "0\r\n0,5\r\n", "1999", 5, kWave,
       [](int i) { return uint32_t(500 - 100 * i); }},
      {"values beyond the ranges", 2, 0, oneRate, "1999", 40, [](int c, int i) { return int16_t(c ? -30000 + i : 20000 + i); }},
      {"missing samples, a channel of them only", 3, 1, oneRate, "1999", 40,
       [](int c, int i) { return int16_t(c == 1 || i % 5 == 0 ? -32768 : i * (c ? -1 : 1)); }},
      {"status channels only", 0, 5, oneRate, "1999", 40, kWave},
      {"first revision", 2, 2, oneRate, "", 40, kWave},
      {"longer data than announced", 2, 2, oneRate, "1999", 55, kWave},
      {"header, information file and folder defaults", 2, 2, oneRate, "1999", 40, kWave, nullptr,
       "Linia 1\r\nZwarcie\r\n",
       "[Public Analog_Channel_#1]\r\nPen_Color=255\r\nChannel_Visible=0\r\n[Vorntek RecAttribs]\r\nKomment=uwaga\r\n",
       "[Public Status_Channel_#2]\r\nPen_Color=65280\r\n"},
      {"records numbered 0 among others", 2, 1, oneRate, "1999", 40, kWave, nullptr, {}, {}, {},
       [](int i) { return i % 3 ? uint32_t(5000 - i) : 0u; }},
      {"no time multiplier", 2, 1, oneRate, "1999", 40, kWave, nullptr, {}, {}, {}, nullptr, "0"},
  };
}

class BinarySetCopy : public ::testing::Test {
protected:
  void SetUp() override { test::FreshRegistries(); }
  TempDir Dir;
};

std::string Member(const std::string& Cfg, const char* Ext) {
  const std::string name = Cfg.substr(0, Cfg.size() - 4) + Ext;
  return std::filesystem::exists(name) ? ReadFile(name) : "<none>";
}

TEST_F(BinarySetCopy, WritesWhatAWholeLoadAndSaveWrites) {
  int n = 0;
  for (const TDataFileFormat mode : {fmBINARY, fmASCII})
    for (const TSetCase& c : CopiedCases()) {
      SCOPED_TRACE(std::string(c.Name) + (mode == fmASCII ? ", ASCII" : ", BINARY"));
      const std::string folder = Dir.Path + "/" + std::to_string(n++);
      std::filesystem::create_directories(folder);
      const std::string cfg = Write(c, folder);

      Messages wholeMsg, copyMsg;
      TComtrade whole;
      whole.LoadFromFile(cfg, wholeMsg.Out());
      whole.SaveToFile(folder + "/whole.cfg", false, mode, false, false, wholeMsg.Out());

      TComtrade rec;
      TBinarySetCopy copy;
      ASSERT_TRUE(copy.Load(rec, cfg, mode, copyMsg.Out()));
      EXPECT_EQ(rec.BufSize(), 0);  // no sample is held
      EXPECT_DOUBLE_EQ(rec.FileParam.WzwTime(), whole.FileParam.WzwTime());
      copy.SaveToFile(rec, folder + "/copy.cfg", copyMsg.Out());

      for (const char* ext : {".cfg", ".dat", ".hdr", ".inf"})
        EXPECT_EQ(Member(folder + "/copy.cfg", ext), Member(folder + "/whole.cfg", ext)) << ext;
      EXPECT_EQ(copyMsg.Lines, wholeMsg.Lines);
    }
}

TEST_F(BinarySetCopy, TheCasesReachWhatTheyAreAbout) {
  // The table above is only worth its names when the whole save shows them.
  const std::vector<TSetCase> cases = CopiedCases();
  auto saved = [&](size_t Index, Messages& Msg) {
    const std::string folder = Dir.Path + "/c" + std::to_string(Index);
    std::filesystem::create_directories(folder);
    TComtrade whole;
    whole.LoadFromFile(Write(cases[Index], folder), Msg.Out());
    whole.SaveToFile(folder + "/whole.cfg", false, fmBINARY, false, false, Msg.Out());
    return folder + "/whole.cfg";
  };
  Messages m3, m4;
  saved(3, m3);
  EXPECT_FALSE(m3.Lines.empty());  // the wrapped stamps are reported
  saved(4, m4);
  EXPECT_TRUE(m4.Contains("Data > Max")) << ::testing::PrintToString(m4.Lines);
  EXPECT_TRUE(m4.Contains("Data < Min"));
  Messages m9;
  EXPECT_NE(Member(saved(9, m9), ".hdr"), "<none>");
}

// The information file of a copied set, byte for byte as the program has always written
// it: the maker's values it keeps (a repeated name, another letter case, 8-bit text), a
// hidden channel, status channels, two rates; and the same set saved with its visible
// channels only.
TEST_F(BinarySetCopy, WritesTheInformationFileAsBefore) {
  TSetCase c = CopiedCases()[1];
  c.Inf = "[Public Analog_Channel_#2]\r\nChannel_Visible=0\r\nUserWaveComment=pr\xB9" "d  A\r\n"
          "[Vorntek RecAttribs]\r\nKomment=uwaga \xB3\xF3" "d\xBF\r\nDevList=12;34\r\nextra = 1\r\nEXTRA=2\r\n"
          "id=9\r\n[Public Status_Channel_#3]\r\nPen_Color=65280\r\nIsTrigSource=1\r\n";
  const std::string cfg = Write(c, Dir.Path);
  TComtrade rec;
  TBinarySetCopy copy;
  ASSERT_TRUE(copy.Load(rec, cfg, fmASCII, nullptr));
  copy.SaveToFile(rec, Dir.Path + "/copy.cfg", nullptr);
  EXPECT_EQ(ReadFile(Dir.Path + "/copy.inf"), ReadFile(CORVANTA_TEST_DATA "/copied.inf"));
  rec.LoadFromFile(cfg);
  rec.SaveToFile(Dir.Path + "/visible.cfg", false, fmBINARY, true, false);
  EXPECT_EQ(ReadFile(Dir.Path + "/visible.inf"), ReadFile(CORVANTA_TEST_DATA "/visible.inf"));
}

// What a copy holds at its peak grows with the channels by little more than their
// descriptions: the set's text files go out as they are made, never held whole (the
// .cfg's text took some 0.2 kB a channel, the .inf as a settings model some 3 kB).
TEST_F(BinarySetCopy, HoldsLittleMoreAChannelThanItsDescription) {
  const auto peak = [&](int Channels) {
    TSetCase c{"many channels", Channels, 3, "1\r\n1000,2\r\n", "1999", 2, kWave};
    const std::string folder = Dir.Path + "/" + std::to_string(Channels);
    std::filesystem::create_directories(folder);
    TComtrade rec;
    TBinarySetCopy copy;
    EXPECT_TRUE(copy.Load(rec, Write(c, folder), fmBINARY, nullptr));
    test::AllocationMeter meter;
    copy.SaveToFile(rec, folder + "/copy.cfg", nullptr);
    return double(meter.Peak());
  };
  const double few = peak(500), many = peak(4500);
  EXPECT_LT((many - few) / 4000, 64.0) << few << " and " << many << " bytes at the peak";
}

TEST_F(BinarySetCopy, LeavesOtherSetsToTheWholeLoad) {
  struct TRefused {
    const char* Name;
    std::function<void(const std::string& Folder)> Spoil;
  };
  const TSetCase base = CopiedCases()[0];
  const std::vector<TRefused> refused = {
      {"data shorter than announced", [](const std::string& F) {
         std::filesystem::resize_file(F + "/r.dat", std::filesystem::file_size(F + "/r.dat") - 1);
       }},
      {"no data file", [](const std::string& F) { std::filesystem::remove(F + "/r.dat"); }},
      {"text data", [&](const std::string& F) {
         std::string cfg = Cfg(base);
         cfg.replace(cfg.find("BINARY"), 6, "ASCII");
         WriteFile(F + "/r.cfg", cfg);
       }},
      {"a .cfg the reader refuses", [](const std::string& F) { WriteFile(F + "/r.cfg", "st,rej,1999\r\nx\r\n"); }},
      {"no sample count", [&](const std::string& F) {
         std::string cfg = Cfg(base);
         cfg.replace(cfg.find("1000,40"), 7, "1000,0");
         WriteFile(F + "/r.cfg", cfg);
       }},
  };
  int n = 0;
  for (const TRefused& r : refused) {
    SCOPED_TRACE(r.Name);
    const std::string folder = Dir.Path + "/r" + std::to_string(n++);
    std::filesystem::create_directories(folder);
    const std::string cfg = Write(base, folder);
    r.Spoil(folder);
    Messages msg;
    TComtrade rec;
    TBinarySetCopy copy;
    EXPECT_FALSE(copy.Load(rec, cfg, fmBINARY, msg.Out()));
    EXPECT_TRUE(msg.Lines.empty());
    EXPECT_THROW(copy.SaveToFile(rec, folder + "/copy.cfg", msg.Out()), EComtrade);
    EXPECT_FALSE(std::filesystem::exists(folder + "/copy.cfg"));
  }
}

}  // namespace
}  // namespace corvanta
