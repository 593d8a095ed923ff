// Conversion of downloaded recordings: standard names, in place and renamed sets, binary
// and text data, rejected sets, recordings already stored under the standard name, and a
// failure that must leave the downloaded files and no half-written set.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AllocationMeter.h"
#include "ComtradeFiles.h"
#include "ComtradeText.h"
#include "FileConwert.h"
#include "FileNames.h"
#include "FrameworkTestEnv.h"
#include "IniFile.h"
#include "SafeFile.h"

using namespace corvanta;
using namespace corvanta::test;
namespace fs = std::filesystem;

namespace {

const std::string kSample = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii";
const std::string kOther = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_bin";
const std::string kStdName = "20110112_055530_078";  // trigger time of sample_ascii

std::vector<std::string> Listing(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The set Source (without extension) copied into Folder as Name.cfg and Name.dat.
std::string CopySet(const std::string& Source, const std::string& Folder, const std::string& Name) {
  fs::copy_file(Source + ".cfg", Folder + Name + ".cfg");
  fs::copy_file(Source + ".dat", Folder + Name + ".dat");
  return Folder + Name + ".cfg";
}

void ExpectSameRecording(const std::string& A, const std::string& B) {
  TComtrade a, b;
  a.LoadFromFile(A);
  b.LoadFromFile(B);
  ASSERT_EQ(a.GetProbCnt(), b.GetProbCnt());
  ASSERT_EQ(a.AnList().Count(), b.AnList().Count());
  ASSERT_EQ(a.CyfList().Count(), b.CyfList().Count());
  EXPECT_GT(a.GetProbCnt(), 0);
  for (int c = 0; c < a.AnList().Count(); ++c)
    for (int32_t i = 0; i < a.GetProbCnt(); ++i) {
      bool ea = false, eb = false;
      ASSERT_DOUBLE_EQ(a.AnList()[c]->GetValue(i, ea), b.AnList()[c]->GetValue(i, eb)) << c << "/" << i;
    }
  for (int c = 0; c < a.CyfList().Count(); ++c)
    for (int32_t i = 0; i < a.GetProbCnt(); ++i) {
      bool ea = false, eb = false;
      ASSERT_EQ(a.CyfList()[c]->GetValue(i, ea), b.CyfList()[c]->GetValue(i, eb)) << c << "/" << i;
    }
  EXPECT_DOUBLE_EQ(a.FileParam.WzwTime(), b.FileParam.WzwTime());
}

std::string DataFormatLine(const std::string& Cfg) {
  const std::string text = ReadWholeFile(Cfg);
  for (const char* f : {"\nBINARY", "\nASCII"})
    if (text.find(f) != std::string::npos) return f + 1;
  return "?";
}

// A recording's ".inf" as the program reads and writes it (code page 1250).
TMemIniFile ReadInf(const std::string& Path) {
  TMemIniFile ini;
  ini.SetText(FileTextToUtf8(ReadWholeFile(Path)));
  return ini;
}

void WriteInf(const std::string& Path, const TMemIniFile& Ini) { WriteFileSafely(Path, Utf8ToFileText(Ini.GetText())); }

class FileConwertTest : public FrameworkTest {
protected:
  TTempDir FDir;
};

}  // namespace

TEST(BildRzkFileNameTest, StandardNames) {
  auto at = [](int y, int mo, int d, int h, int mi, int s, int ms) {
    TDateTime t = 0;
    EXPECT_TRUE(TryEncodeDateTime({y, mo, d, h, mi, s, ms}, t));
    return t;
  };
  EXPECT_EQ(BildRzkFileName(at(2014, 5, 20, 12, 5, 55, 123)), "20140520_120555_123");
  EXPECT_EQ(BildRzkFileName(at(2009, 1, 1, 0, 0, 0, 7)), "20090101_000000_007");
  // Rounded to the nearest millisecond, carrying into the next day.
  EXPECT_EQ(BildRzkFileName(at(2009, 12, 31, 23, 59, 59, 999) + 0.0006 / 86400), "20100101_000000_000");
}

TEST_F(FileConwertTest, InPlaceKeepsTheNameAndDeletesNothing) {
  const std::string cfg = CopySet(kSample, FDir.Path(), "R0001");
  std::string txt = "unchanged", err = "x";
  ASSERT_TRUE(KonwerComtrade(cfg, true, false, {}, txt, err)) << err;
  EXPECT_EQ(txt, cfg);
  EXPECT_EQ(err, "");
  EXPECT_EQ(DataFormatLine(cfg), "BINARY");
  EXPECT_EQ(Listing(FDir.Path()), (std::vector<std::string>{"R0001.cfg", "R0001.dat", "R0001.inf"}));
  ExpectSameRecording(cfg, kSample + ".cfg");
}

TEST_F(FileConwertTest, StandardNameReplacesTheDownloadedFiles) {
  const std::string cfg = CopySet(kSample, FDir.Path(), "R0001");
  std::ofstream(FDir.Path() + "R0001.inf") << "[x]\n";
  std::string txt, err;
  ASSERT_TRUE(KonwerComtrade(cfg, false, true, {}, txt, err)) << err;
  EXPECT_EQ(txt, FDir.Path() + kStdName + ".cfg");
  EXPECT_EQ(DataFormatLine(txt), "ASCII");
  EXPECT_EQ(Listing(FDir.Path()),
            (std::vector<std::string>{kStdName + ".cfg", kStdName + ".dat", kStdName + ".inf"}));
  ExpectSameRecording(txt, kSample + ".cfg");

  // Converting the set again under its standard name rewrites it in place.
  std::string again;
  ASSERT_TRUE(KonwerComtrade(txt, true, true, {}, again, err)) << err;
  EXPECT_EQ(again, txt);
  EXPECT_EQ(Listing(FDir.Path()).size(), 3u);
  EXPECT_EQ(DataFormatLine(txt), "BINARY");
  ExpectSameRecording(txt, kSample + ".cfg");
}

// Whichever way a set is converted (BINARY record by record, or loaded whole), the files
// and the messages are those of a whole load and save.
TEST_F(FileConwertTest, ConvertedSetIsWhatAWholeLoadAndSaveGives) {
  const struct {
    const char* What;
    std::string Source;
    bool BinMode;
    uint64_t Cut;  // bytes taken off the end of the data
  } cases[] = {
      {"BINARY kept BINARY", kOther, true, 0},
      {"BINARY cut short", kOther, true, 3 * 18 + 5},
      {"BINARY saved as text", kOther, false, 0},
      {"text saved as BINARY", kSample, true, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string dir = FDir.Path() + std::to_string(n++) + "/", ref = dir + "ref/";
    fs::create_directories(ref);
    const std::string cfg = CopySet(c.Source, dir, "R0001"), refCfg = CopySet(c.Source, ref, "R0001");
    if (c.Cut)
      for (const std::string& d : {dir + "R0001.dat", ref + "R0001.dat"}) fs::resize_file(d, fs::file_size(d) - c.Cut);
    std::vector<std::string> wholeMsg, convMsg;
    TComtrade whole;
    whole.LoadFromFile(refCfg, [&](const std::string& S) { wholeMsg.push_back(S); });
    whole.SaveToFile(ref + "whole.cfg", false, c.BinMode ? fmBINARY : fmASCII, false, false,
                     [&](const std::string& S) { wholeMsg.push_back(S); });
    std::string txt, err;
    ASSERT_TRUE(KonwerComtrade(cfg, c.BinMode, true, [&](const std::string& S) { convMsg.push_back(S); }, txt, err))
        << err;
    for (const char* ext : {".cfg", ".dat", ".hdr", ".inf"}) {
      const std::string got = ChangeFileExt(txt, ext), want = ref + "whole" + ext;
      ASSERT_EQ(fs::exists(got), fs::exists(want)) << ext;
      if (fs::exists(want)) {
        EXPECT_EQ(ReadWholeFile(got), ReadWholeFile(want)) << ext;
      }
    }
    EXPECT_EQ(convMsg, wholeMsg);
  }
}

TEST_F(FileConwertTest, RejectedSetLeavesTheFilesAsTheyWere) {
  std::ofstream(FDir.Path() + "R0001.cfg") << "not a configuration\n";
  std::ofstream(FDir.Path() + "R0001.dat") << "1,2,3\n";
  const auto before = Listing(FDir.Path());
  const std::string cfgBytes = ReadWholeFile(FDir.Path() + "R0001.cfg");
  std::string txt = "unchanged", err;
  EXPECT_FALSE(KonwerComtrade(FDir.Path() + "R0001.cfg", true, true, {}, txt, err));
  EXPECT_EQ(txt, "unchanged");
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(Listing(FDir.Path()), before);
  EXPECT_EQ(ReadWholeFile(FDir.Path() + "R0001.cfg"), cfgBytes);
}

// A written set passes the check only as the reader would take it: BINARY data of
// exactly the announced records, a .cfg that parses, ASCII samples that parse.
TEST_F(FileConwertTest, WrittenSetIsCheckedAsTheReaderTakesIt) {
  for (bool binary : {true, false}) {
    const std::string dir = FDir.Path() + (binary ? "b/" : "a/");
    fs::create_directory(dir);
    const std::string cfg = CopySet(kSample, dir, "R0001");
    std::string txt, err;
    ASSERT_TRUE(KonwerComtrade(cfg, binary, false, {}, txt, err)) << err;
    EXPECT_NO_THROW(CheckWrittenSet(cfg, binary));
  }
  const std::string bin = FDir.Path() + "b/R0001", text = FDir.Path() + "a/R0001";
  const std::string dat = ReadWholeFile(bin + ".dat"), cfg = ReadWholeFile(bin + ".cfg");
  const std::string textDat = ReadWholeFile(text + ".dat");
  const size_t record = 8 + 2 * 4 + 2;  // the sample's four analog channels and one status word
  ASSERT_EQ(dat.size() % record, 0u);
  const struct {
    const char* What;
    std::string Set, Ext, Bytes;
    bool Binary;
  } cases[] = {
      {"one record short", bin, ".dat", dat.substr(0, dat.size() - record), true},
      {"one record more", bin, ".dat", dat + dat.substr(0, record), true},
      {"a broken record", bin, ".dat", dat.substr(0, dat.size() - 1), true},
      {"a .cfg that does not parse", bin, ".cfg", cfg.substr(0, cfg.size() / 2), true},
      {"ASCII data under a BINARY check", text, ".dat", textDat, true},
      {"a text sample that does not parse", text, ".dat", "1,0,x,y,z\n" + textDat, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string file = c.Set + c.Ext, before = ReadWholeFile(file);
    WriteFileSafely(file, c.Bytes);
    EXPECT_THROW(CheckWrittenSet(c.Set + ".cfg", c.Binary), EUnreadableSet);
    WriteFileSafely(file, before);
  }
}

// A downloaded recording of many channels is converted holding one set of channel
// descriptions at a time: the recording's own go once its set is written, before the
// check of the set loads the set's (together they were three descriptions' worth). A
// description is the channel object (128 bytes) and one block of its texts: under 320
// bytes a channel in all (463 when the object took 320 bytes and its texts four strings).
TEST_F(FileConwertTest, ConversionHoldsOneDescriptionAChannel) {
  const auto peak = [&](int Channels) {
    const std::string dir = FDir.Path() + std::to_string(Channels) + "/";
    fs::create_directory(dir);
    std::string cfg = "st,rej,1999\r\n" + std::to_string(Channels) + "," + std::to_string(Channels) + "A,0D\r\n";
    for (int c = 1; c <= Channels; ++c)
      cfg += std::to_string(c) + ",U" + std::to_string(c) + ",A,,kV,0.01,0,0,-1000,1000,1,1,P\r\n";
    cfg += "50\r\n1\r\n1000,2\r\n05/03/2024,10:20:30.356000\r\n05/03/2024,10:20:30.456000\r\nBINARY\r\n1\r\n";
    WriteFileSafely(dir + "R0001.cfg", cfg);
    std::string dat(2 * (8 + 2 * size_t(Channels)), '\0');
    dat[0] = 1;
    dat[8 + 2 * size_t(Channels)] = 2;
    WriteFileSafely(dir + "R0001.dat", dat);
    std::string txt, err;
    test::AllocationMeter meter;
    EXPECT_TRUE(KonwerComtrade(dir + "R0001.cfg", true, false, {}, txt, err)) << err;
    return double(meter.Peak());
  };
  const double few = peak(500), many = peak(4500);
  EXPECT_LT((many - few) / 4000, 320.0) << few << " and " << many << " bytes at the peak";
}

TEST_F(FileConwertTest, AnotherRecordingUnderTheStandardNameIsKept) {
  // A different recording stored under the same standard name (same trigger time).
  CopySet(kOther, FDir.Path(), kStdName);
  const std::string otherCfg = ReadWholeFile(FDir.Path() + kStdName + ".cfg");
  std::string txt, err;
  ASSERT_TRUE(KonwerComtrade(CopySet(kSample, FDir.Path(), "R0001"), true, true, {}, txt, err)) << err;
  EXPECT_EQ(txt, FDir.Path() + kStdName + "_1.cfg");
  EXPECT_EQ(ReadWholeFile(FDir.Path() + kStdName + ".cfg"), otherCfg);
  ExpectSameRecording(txt, kSample + ".cfg");

  // The same recording downloaded again replaces its own earlier copy.
  ASSERT_TRUE(KonwerComtrade(CopySet(kSample, FDir.Path(), "R0001"), true, true, {}, txt, err)) << err;
  EXPECT_EQ(txt, FDir.Path() + kStdName + "_1.cfg");
  EXPECT_FALSE(fs::exists(FDir.Path() + kStdName + "_2.cfg"));
  EXPECT_FALSE(fs::exists(FDir.Path() + "R0001.cfg"));
}

// The ".cfg" goes last; when it cannot be put in place, the members moved before it
// leave the standard name again.
TEST_F(FileConwertTest, FailedLastStepLeavesNoStrayMembers) {
  const std::string cfg = CopySet(kSample, FDir.Path(), "R0001");
  fs::create_directory(FDir.Path() + kStdName + ".cfg");
  const auto before = Listing(FDir.Path());
  std::string txt = "unchanged", err;
  EXPECT_FALSE(KonwerComtrade(cfg, true, true, {}, txt, err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(txt, "unchanged");
  EXPECT_EQ(Listing(FDir.Path()), before);
  ExpectSameRecording(cfg, kSample + ".cfg");
}

TEST_F(FileConwertTest, FailedWriteLeavesNoHalfSetAndKeepsTheDownload) {
  const std::string cfg = CopySet(kSample, FDir.Path(), "R0001");
  fs::create_directory(FDir.Path() + kStdName + ".dat");  // the data file cannot go there
  const auto before = Listing(FDir.Path());
  std::string txt, err;
  EXPECT_FALSE(KonwerComtrade(cfg, true, true, {}, txt, err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(Listing(FDir.Path()), before);  // no temporary file, no ".cfg" under the new name
  ExpectSameRecording(cfg, kSample + ".cfg");
}

// A recording downloaded again replaces its set, but what the user and the program
// wrote into its ".inf" stays: the comment and the maker's values the device does not
// send; the device's own values are the new ones.
TEST_F(FileConwertTest, ReplacedSetKeepsTheUsersValuesOfItsInf) {
  std::string first, err;
  ASSERT_TRUE(KonwerComtrade(CopySet(kSample, FDir.Path(), "R0001"), true, true, {}, first, err)) << err;
  const std::string inf = ChangeFileExt(first, ".inf");
  TMemIniFile stored = ReadInf(inf);
  stored.WriteString("Vorntek RecAttribs", "Komment", "zwarcie na linii 2, ważne");
  stored.WriteString("Vorntek RecAttribs", "TrigSrcDescr", "stary opis");
  stored.WriteString("Vorntek RecAttribs", "Reviewed", "1");
  WriteInf(inf, stored);

  struct {
    const char* Case;
    std::function<std::string()> Write;  // writes the recording again, returns its ".cfg"
  } cases[] = {
      {"download converted again",
       [&] {
         std::string txt, e;
         EXPECT_TRUE(KonwerComtrade(CopySet(kSample, FDir.Path(), "R0001"), true, true, {}, txt, e)) << e;
         return txt;
       }},
      {"set saved whole over it",
       [&] {
         TComtrade rec;
         rec.LoadFromFile(kSample + ".cfg");
         SaveComtradeWhole(rec, first, true, {});
         return first;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    EXPECT_EQ(c.Write(), first);
    const TMemIniFile now = ReadInf(inf);
    EXPECT_EQ(now.ReadString("Vorntek RecAttribs", "Komment", ""), "zwarcie na linii 2, ważne");
    EXPECT_EQ(now.ReadString("Vorntek RecAttribs", "Reviewed", ""), "1");
    EXPECT_EQ(now.ReadString("Vorntek RecAttribs", "TrigSrcDescr", "?"), "");  // the device's value
    EXPECT_EQ(Listing(FDir.Path()), (std::vector<std::string>{kStdName + ".cfg", kStdName + ".dat", kStdName + ".inf"}));
  }
}

TEST_F(FileConwertTest, ReplacingASetMovesItWholeAndKeepsTheUsersComment) {
  std::string first, err;
  ASSERT_TRUE(KonwerComtrade(CopySet(kSample, FDir.Path(), "R0001"), true, true, {}, first, err)) << err;
  TMemIniFile stored = ReadInf(ChangeFileExt(first, ".inf"));
  stored.WriteString("Vorntek RecAttribs", "Komment", "komentarz");
  WriteInf(ChangeFileExt(first, ".inf"), stored);
  fs::create_directory(FDir.Path() + "new");
  std::string copy;
  ASSERT_TRUE(KonwerComtrade(CopySet(kOther, FDir.Path() + "new/", "X"), false, false, {}, copy, err)) << err;
  ReplaceComtradeSet(copy, first);
  EXPECT_EQ(Listing(FDir.Path() + "new"), std::vector<std::string>{});
  ExpectSameRecording(first, kOther + ".cfg");
  EXPECT_EQ(ReadInf(ChangeFileExt(first, ".inf")).ReadString("Vorntek RecAttribs", "Komment", ""), "komentarz");
}

TEST_F(FileConwertTest, LeftoversOfAnInterruptedWriteGoWhenTheFolderIsWrittenNext) {
  const std::vector<std::string> leftovers = {".~R00001.cfg", ".~R00001.dat", ".~R00001.inf",
                                              ".~cnv4242_0.cfg", ".~cnv4242_0.DAT", ".~cnv4242_0.HDR",
                                              ".~R00001.dat.tmp0a1b2c3d0001"};
  const std::vector<std::string> others = {".~notes.txt", "SPIS.~XML", "a~.cfg", "keep.cfg", "SPIS.XML.tmp0a1b2c3d0001"};
  for (const auto& f : leftovers) std::ofstream(FDir.Path() + f) << "part";
  for (const auto& f : others) std::ofstream(FDir.Path() + f) << "mine";
  fs::create_directory(FDir.Path() + ".~dir.cfg");
  TComtrade rec;
  rec.LoadFromFile(kSample + ".cfg");
  SaveComtradeWhole(rec, FDir.Path() + kStdName + ".cfg", true, {});
  std::vector<std::string> expected = others;
  expected.push_back(".~dir.cfg");
  for (const char* e : {".cfg", ".dat", ".inf"}) expected.push_back(kStdName + e);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(FDir.Path()), expected);
  for (const auto& f : others) EXPECT_EQ(ReadWholeFile(FDir.Path() + f), "mine");
}

#include <sys/stat.h>
#include <unistd.h>

#include "OtherUser.h"

namespace {

// While another user exchanges the container's name with his link to another folder, a
// set that is written meets the link or is stored whole; whatever fails says the file it
// met, never an empty name: the set's written configuration is looked up once.
TEST_F(FileConwertTest, ASetWrittenWhileTheFolderIsExchangedNeverMeetsAnEmptyName) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  constexpr uid_t kTeamMate = 60071;
  const std::string team = FDir.Path() + "/team", fault = team + "/FAULT", decoy = team + "/.FAULT",
                    elsewhere = FDir.Path() + "/elsewhere";
  fs::create_directories(fault);
  fs::create_directories(elsewhere);
  chmod(FDir.Path().c_str(), 0755);
  chmod(team.c_str(), 0777);
  ASSERT_EQ(symlink(elsewhere.c_str(), decoy.c_str()), 0);
  ASSERT_EQ(lchown(decoy.c_str(), kTeamMate, kTeamMate), 0);
  TComtrade rec;
  rec.LoadFromFile(kSample + ".cfg");
  std::vector<std::string> failures;
  {
    TNameExchanger teamMate(kTeamMate, fault, decoy);
    ASSERT_TRUE(teamMate.Started());
    for (int i = 0; i < 1000; ++i) {
      for (const bool bin : {false, true}) {
        try {
          SaveComtradeStdName(rec, fault + "/", bin, nullptr, ".cfg");
        } catch (const std::exception& e) {
          failures.push_back(e.what());
        }
      }
    }
  }
  for (const std::string& f : failures) EXPECT_EQ(f.find("\"\""), std::string::npos) << f;
}

}  // namespace
