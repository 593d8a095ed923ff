// Version-2 recording images into COMTRADE sets: scaling, names, byte orders and
// damaged images, checked against the simulator's image generator.

#include <cmath>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "DeviceV2Func.h"
#include "PublicDef.h"
#include "HxStrUtils.h"
#include "TempFolder.h"
#include "TrvkImages.h"

using namespace corvanta;
using namespace corvanta::testing_trvk;
using sim::TrvkImage;
using sim::TrvkImageChannel;
namespace fs = std::filesystem;

namespace {

// The same image little-endian, as older software wrote its disk files.
std::string LittleEndian(const TrvkImage& Img) {
  // Img.Bytes() is big-endian. Only the multi-byte numbers are reversed below; texts and single
  // bytes read the same in either order and stay as they are.
  std::string b = Bytes(Img.Bytes());
  auto swap = [&](size_t at, size_t width) { std::reverse(b.begin() + long(at), b.begin() + long(at + width)); };
  // Offsets 60, 64 and 68 are the two sample counts and the rate, the same fields that
  // DamagedImages overwrites.
  for (size_t at : {0, 4, 8, 16, 20, 36, 52, 60, 64, 68}) swap(at, 4);
  for (size_t at : {24, 32, 34, 40, 48, 50}) swap(at, 2);
  const size_t n = size_t(Img.Head.Pre) + Img.Head.Post;
  // The channel blocks start right behind the 196-byte header. Each has a head of 88 bytes, a
  // 4-byte marker included, and then its words.
  size_t p = 196;
  for (const TrvkImageChannel& c : Img.Channels) {
    swap(p, 4);
    swap(p + 4 + 8, 4);
    swap(p + 4 + 12, 4);
    swap(p + 4 + 24, 2);
    swap(p + 4 + 26, 2);
    p += 88;
    // An analog channel takes one word a sample, a binary one packs 16 samples into a word,
    // rounded up: 43 samples give (43 + 15) / 16 = 3 words. A wrong count here would shift p for
    // each later block.
    const size_t words = c.Analog ? n : (n + 15) / 16;
    for (size_t w = 0; w < words; ++w) swap(p + 2 * w, 2);
    p += 2 * words;
  }
  return b;
}

class ImageV2 : public testing::Test {
protected:
  void SetUp() override { InitComtradeSubsystem(); }
  // The set converted from Strm into the test folder under "*".
  int32_t Convert(std::string_view Strm, bool HasText, bool Binary, std::string& Name) {
    // Name goes in as a pattern and comes back as the path of the .CFG file written, with "*"
    // replaced by the trigger time.
    Name = Dir / "*";
    return Def.ConvertImage(Strm, Name, HasText, Binary);
  }
  TempFolder Dir;
  // Converting an image needs no connection, so the device functions get a null device.
  TDeviceV2Func Def{nullptr};
};

TEST_F(ImageV2, BinaryAndAsciiSetsUnderTheTriggerTimesName) {
  const TrvkImage img = SampleImage();
  // Both rounds expect the same name in the same folder, so the ASCII set takes the place of the
  // binary one; the format check below would catch a set left from the first round.
  for (bool binary : {true, false}) {
    std::string name;
    ASSERT_EQ(Convert(Bytes(img.Bytes()), false, binary, name), 0);
    EXPECT_EQ(name, Dir / "20240506_070809_250.CFG");
    EXPECT_TRUE(fs::exists(Dir / "20240506_070809_250.DAT"));
    TComtrade rec;
    rec.LoadFromFile(name);
    EXPECT_EQ(rec.DataFileFormat(), binary ? fmBINARY : fmASCII);
    EXPECT_EQ(rec.FileParam.Station_Name, "ID=7 Stacja testowa");
    EXPECT_EQ(rec.FileParam.Rec_Dev_Id, "TR-VKEV NS=1234");
    EXPECT_EQ(HxDateTimeToStr(rec.FileParam.WzwTime()), "2024.05.06 07:08:09.250");
    // 100 samples at 1 kHz before the trigger.
    EXPECT_EQ(HxDateTimeToStr(rec.FileParam.StartPomTime()), "2024.05.06 07:08:09.150");
    EXPECT_DOUBLE_EQ(rec.RateList().Items(0)->Freq, 1000);
    EXPECT_EQ(rec.AnList()[1]->PS, svPrimary);
    EXPECT_DOUBLE_EQ(rec.AnList()[1]->Primary, 12.5);
    EXPECT_DOUBLE_EQ(rec.AnList()[1]->Secondary, 5);
    ExpectSameValues(rec, img);
  }
  // Nothing but the set is left in the folder.
  for (const auto& e : fs::directory_iterator(Dir.Path))
    EXPECT_EQ(e.path().stem(), "20240506_070809_250") << e.path();
}

TEST_F(ImageV2, EitherByteOrderAndTheDiskFormatTexts) {
  const TrvkImage img = SampleImage(3, 40);
  // Each text is tried with both byte orders, because the order has to be found from the image
  // itself and not from the format text in front of it.
  for (const std::string text : {"[Trvk FORMAT 1.1   ]", "[Trvk FORMAT 2.0   ]"})
    for (bool big : {true, false}) {
      std::string name;
      ASSERT_EQ(Convert(text + (big ? Bytes(img.Bytes()) : LittleEndian(img)), true, true, name), 0) << text;
      TComtrade rec;
      rec.LoadFromFile(name);
      ExpectSameValues(rec, img);
    }
}

TEST_F(ImageV2, FullScaleIsClippedAndTrailingBytesAreIgnored) {
  TrvkImage img = SampleImage(0, 4);
  // One channel of four words, matching the four samples the header announces.
  img.Channels.resize(1);
  img.Channels[0].Words = {16384, 32767, -32768, 8192};
  // Eight stray bytes behind the last block still give 0, while the twenty in DamagedImages give
  // -609.
  std::string bytes = Bytes(img.Bytes()) + std::string(8, '\x55');
  std::string name;
  ASSERT_EQ(Convert(bytes, false, true, name), 0);
  TComtrade rec;
  rec.LoadFromFile(name);
  const TAnalogDescr* a = rec.AnList()[0];
  // The word 8192 reads as 50, so 16384 would be 100. Words are held to 16383 in either direction:
  // 100 * 16383 / 16384 = 99.9939. An unclipped 100 would miss the tolerance of 0.0005.
  EXPECT_NEAR(a->GetValue(0), 99.994, 0.0005);
  EXPECT_NEAR(a->GetValue(1), 99.994, 0.0005);
  EXPECT_NEAR(a->GetValue(2), -99.994, 0.0005);
  EXPECT_NEAR(a->GetValue(3), 50, 1e-9);
}

TEST_F(ImageV2, TheDestinationNamedByTheCaller) {
  std::string name = Dir / "nagranie.cfg";
  ASSERT_EQ(Def.ConvertImage(Bytes(SampleImage().Bytes()), name, false, true), 0);
  // A name without "*" is kept as given, and the data file follows the lower case of its
  // extension.
  EXPECT_EQ(name, Dir / "nagranie.cfg");
  EXPECT_TRUE(fs::exists(Dir / "nagranie.dat"));
}

// Each damage: the code, and whether a set (with how many channels) is left.
TEST_F(ImageV2, DamagedImages) {
  const std::string good = Bytes(SampleImage().Bytes());
  // With 400 samples an analog block takes 88 + 800 = 888 bytes, so the second block starts at 196
  // + 888 = 1084. Damage placed there leaves exactly one whole channel.
  const size_t firstBlock = 196, analogBlock = 88 + 2 * 400;
  auto with = [&](size_t at, std::string bytes) {
    std::string s = good;
    // Overwrites in place, so the length and the offsets behind the damage stay as they were.
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char* Name;
    std::string Image;
    int32_t Code;
    int Channels;  // -1: nothing saved
  };
  // Damage to the header saves nothing; damage behind it keeps the channels read up to that point.
  // Two counts of 0x7FFFFFFF add up to 4294967294, which a signed 32-bit sum would turn into -2,
  // so the limit has to be checked on a wider sum.
  const Case cases[] = {
      {"cut header", good.substr(0, 150), -609, -1},
      {"first marker", with(4, std::string("\x25\x37\xAB\x23", 4)), -609, -1},
      {"rate 0", with(68, std::string(4, '\0')), -609, -1},
      {"negative pre-trigger count", with(60, "\xFF\xFF\xFF\xFE"), -609, -1},
      {"huge N", with(64, "\x7F\x00\x00\x00"), -609, -1},
      {"N beyond 32 bits", with(60, "\x7F\xFF\xFF\xFF") .replace(64, 4, "\x7F\xFF\xFF\xFF"), -609, -1},
      // A header alone holds none of the samples it announces: refused, nothing made.
      {"header only", good.substr(0, 196), -609, -1},
      {"header and a tail", good.substr(0, 196) + std::string(8, '\0'), -609, -1},
      {"bytes beyond the last block", good + std::string(20, '\x55'), -609, 4},
      {"foreign block marker", with(firstBlock + analogBlock, "\x25\x37\xAB\x56"), -609, 1},
      {"block cut short", good.substr(0, firstBlock + analogBlock + 300), -609, 1},
      {"block head cut short", good.substr(0, firstBlock + analogBlock + 40), -609, 1},
  };
  for (const Case& c : cases) {
    // Damage the device gives otherwise when asked again was done on the way: nothing
    // is saved and the answer counts as spoilt.
    TempFolder spoilt;
    std::string other = spoilt / "*";
    int asked = 0;
    // The callback answers whether the device gives the same damage again. This one counts its
    // calls and answers false.
    EXPECT_EQ(Def.ConvertImage(c.Image, other, false, true, [&] { return ++asked, false; }),
              c.Code == 0 ? 0 : int32_t(rc::BadCrc))
        << c.Name;
    EXPECT_EQ(asked, c.Code == 0 ? 0 : 1) << c.Name;
    EXPECT_TRUE(fs::is_empty(spoilt.Path) || c.Code == 0) << c.Name;

    TempFolder dir;
    std::string name = dir / "*";
    // Here the damage is confirmed as the recording's own, so the image's code comes back and the
    // whole channels are saved.
    EXPECT_EQ(Def.ConvertImage(c.Image, name, false, true, [] { return true; }), c.Code) << c.Name;
    if (c.Channels < 0) {
      EXPECT_TRUE(fs::is_empty(dir.Path)) << c.Name;
      continue;
    }
    ASSERT_TRUE(fs::exists(name)) << c.Name;
    TComtrade rec;
    rec.LoadFromFile(name);
    // Analog and binary channels are counted together, as the blocks of both kinds follow one
    // another in the image.
    EXPECT_EQ(rec.AnList().Count() + rec.CyfList().Count(), c.Channels) << c.Name;
  }
  std::string name = Dir / "*";
  // An unknown format number is refused even with a good image behind it, and so is a text shorter
  // than the full format line.
  EXPECT_EQ(Def.ConvertImage("[Trvk FORMAT 3.0   ]" + good, name, true, true), -609);
  EXPECT_EQ(Def.ConvertImage("[Trvk", name, true, true), -609);
}

// Images cut and overwritten at generated places never crash and answer 0 or -609.
TEST_F(ImageV2, GeneratedDamage) {
  const std::string good = Bytes(SampleImage(10, 60).Bytes());
  // The fixed seed repeats the same damage on each run, so a failing k can be looked at again.
  std::mt19937 gen(1234);
  for (int k = 0; k < 100; ++k) {
    std::string s = good.substr(0, std::uniform_int_distribution<size_t>(0, good.size())(gen));
    // Up to four bytes are overwritten. The check for an empty string comes first because size() -
    // 1 would wrap around on it.
    for (int f = std::uniform_int_distribution<int>(0, 4)(gen); f > 0 && !s.empty(); --f)
      s[std::uniform_int_distribution<size_t>(0, s.size() - 1)(gen)] = char(gen());
    std::string name = Dir / "*";
    const int32_t r = Def.ConvertImage(s, name, false, k % 2 == 0);
    EXPECT_TRUE(r == 0 || r == -609) << k << ": " << r;
  }
}

}  // namespace
