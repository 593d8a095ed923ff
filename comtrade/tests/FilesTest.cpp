// Recording files: registries, loading and saving sets on disk, .inf and
// "Default.inf", zipped sets and the public sample sets.

#include <sys/stat.h>
#include <zip.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>

#include "AllocationMeter.h"
#include "BinarySetCopy.h"
#include "ComtradeCfg.h"
#include "ComtradeEx.h"
#include "ComtradeLang.h"
#include "ComtradeTestUtil.h"
#include "ComtradeText.h"
#include "FileNames.h"
#include "FileSizeLimit.h"
#include "FolderWatch.h"
#include "IniFile.h"
#include "LocaleBytes.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "ProgramLocale.h"
#include "SafeFile.h"

namespace corvanta {
namespace {

using test::Messages;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class ForeignFormat : public TFileInterface {
public:
  ForeignFormat(std::string name, std::string descr, std::string ext)
      : FName(std::move(name)), FDescr(std::move(descr)), FExt(std::move(ext)) {}
  std::string FileFormatName() const override { return FName; }
  std::string FileTypeDscr() const override { return FDescr; }
  std::string FileTypeExt() const override { return FExt; }
  void SaveInfToStream(TComtrade&, TDataStream&) const override {}
  TCheckResult CheckFile(TDataStream& data) const override {
    return TCheckResult::Of(data.Bytes().rfind(FName, 0) == 0);
  }
  void SaveDefaultInfToStream(TComtrade&, TDataStream&) const override {}
  void SaveToStream(TComtrade&, TStringArray&, TStreamArray&, const std::string&, bool, bool,
                    const TMsgOut&) const override {}
  void LoadFromStream(TComtrade& c, const TStringArray&, const std::string&, TStreamArray&,
                      const TMsgOut&) const override {
    c.FileParam.Station_Name = FName;
  }

private:
  std::string FName, FDescr, FExt;
};

class Files : public ::testing::Test {
protected:
  void SetUp() override { test::FreshRegistries(); }
  TempDir Dir;
};

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : members) {
    char* copy = static_cast<char*>(malloc(bytes.size() + 1));
    memcpy(copy, bytes.data(), bytes.size());
    zip_source_t* s = zip_source_buffer(z, copy, bytes.size(), 1);
    ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

TEST_F(Files, Registries) {
  ClearComtradeRegistries();
  EXPECT_EQ(GetFileParserFilter(), "|Wszystkie pliki|*.*");
  RegisterFileParser(std::make_shared<ForeignFormat>("SVO", "Rejestrator SVO", "*.svo"), -1);
  RegisterFileParser(std::make_shared<ForeignFormat>("WZQ", "Rejestrator WZQ", "*.bin;*.wzq"), -1);
  InitComtradeSubsystem();
  ASSERT_EQ(GetFileParserCount(), 3);
  EXPECT_EQ(GetFileParser(0)->FileFormatName(), "COMTRADE");
  EXPECT_EQ(GetFileParser(2)->FileFormatName(), "WZQ");
  EXPECT_EQ(GetFileParser(3), nullptr);
  EXPECT_EQ(GetFileParser(-1), nullptr);
  EXPECT_NE(FindParser("COMTRADE"), nullptr);
  EXPECT_EQ(FindParser("comtrade"), nullptr);
  EXPECT_EQ(GetFileParserFilter(),
            "Plik comtrade|*.cfg;*.zip|Rejestrator SVO|*.svo|Rejestrator WZQ|*.bin;*.wzq|Wszystkie pliki|*.*");
  EXPECT_EQ(GetFileParserFilterAllFirst(),
            "Wszystkie pliki|*.*|Plik comtrade|*.cfg;*.zip|Rejestrator SVO|*.svo|Rejestrator WZQ|*.bin;*.wzq");
  std::vector<std::string> versions;
  GetModuleVersions(versions);
  EXPECT_NE(std::find(versions.begin(), versions.end(), "$Header: comtrade/ComtradeFiles.cpp recording files and formats"),
            versions.end());
  EXPECT_NE(FindComtradeDataFileParser("BINARY"), nullptr);
  EXPECT_NE(FindComtradeDataFileParser("ASCII"), nullptr);
  EXPECT_EQ(FindComtradeDataFileParser("ascii"), nullptr);
  TStringArray names = {"/a/b.cfg", "/a/B.DAT", "/x/Default.inf"};
  EXPECT_EQ(FindExtIndex(".dat", names), 1);
  EXPECT_EQ(FindExtIndex(".HDR", names), -1);
  EXPECT_EQ(FindFileIndex("DEFAULT.INF", names), 2);

  // Detection over the registered formats, in order.
  WriteFile(Dir / "r.svo", "SVO data");
  TComtrade c;
  Messages m;
  int index = -1;
  EXPECT_TRUE(c.LoadFromFileDetectFormat(Dir / "r.svo", index, m.Out()));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(c.FileParam.Station_Name, "SVO");
  EXPECT_TRUE(m.Contains("Test formatu COMTRADE"));
  EXPECT_TRUE(m.Contains("Rozpoznano format. Plik " + (Dir / "r.svo") + " jest typu SVO"));
  WriteFile(Dir / "junk.bin", "\x01\x02");
  m.Lines.clear();
  EXPECT_FALSE(c.LoadFromFileDetectFormat(Dir / "junk.bin", index, m.Out()));
  EXPECT_EQ(m.Lines.back(), "Nierozpoznany format pliku: " + (Dir / "junk.bin") + "\\n");
}

// The detection's progress and refusal lines come from the language dictionary, so an
// English user reads them in English.
TEST_F(Files, DetectionLinesFollowTheDictionary) {
  TComtrade fixture;
  test::BuildFixture(fixture);
  fixture.SaveToFile(Dir / "rec.cfg");
  WriteFile(Dir / "junk.bin", "\x01\x02");
  TScopedDictionary scoped;
  AddDataFileParsersLanguageGroup();
  TXLangGroup* g = scoped.Dictionary().Find("DateFileParserUnit");
  ASSERT_NE(g, nullptr);
  g->FindItem("KEY_TEST_FORMAT")->Text = "Testing format %s";
  g->FindItem("KEY_FORMAT_DETECTED")->Text = "Format detected. File %s is of type %s";
  g->FindItem("KEY_UNKNOWN_FORMAT")->Text = "Unrecognised file format: %s";
  TComtrade c;
  Messages m;
  int index = -1;
  ASSERT_TRUE(c.LoadFromFileDetectFormat(Dir / "rec.cfg", index, m.Out()));
  EXPECT_EQ(m.Lines, (std::vector<std::string>{"Testing format COMTRADE",
                                               "Format detected. File " + (Dir / "rec.cfg") + " is of type COMTRADE"}));
  m.Lines.clear();
  EXPECT_FALSE(c.LoadFromFileDetectFormat(Dir / "junk.bin", index, m.Out()));
  EXPECT_EQ(m.Lines.back(), "Unrecognised file format: " + (Dir / "junk.bin") + "\\n");
}

// A file no format claims comes back with why: each reason a format gave, once (the
// candidate format is asked again with the others), and the conclusion last. Progress
// lines are no reasons, whatever their ending.
TEST_F(Files, DetectionReturnsTheRefusalsReason) {
  WriteFile(Dir / "junk.cfg", "not a recording\n");
  TComtrade c;
  Messages m;
  std::string why;
  for (int candidate : {-1, 0}) {
    int index = candidate;
    m.Lines.clear();
    EXPECT_FALSE(c.LoadFromFileDetectFormat(Dir / "junk.cfg", index, m.Out(), &why));
    const std::string conclusion = "Nierozpoznany format pliku: " + (Dir / "junk.cfg");
    ASSERT_GT(why.size(), conclusion.size()) << why;
    EXPECT_EQ(why.rfind("Błąd w ", 0), 0u) << why;
    EXPECT_EQ(why.find('\n'), why.size() - conclusion.size() - 1) << why;
    EXPECT_TRUE(why.ends_with("\n" + conclusion)) << why;
    // The pane is told the same.
    EXPECT_TRUE(m.Contains(why.substr(0, why.find('\n')))) << why;
    EXPECT_EQ(m.Lines.back(), conclusion + "\\n");
  }
  // A note on the way (an archive's member kept in a folder) is said, but is no reason.
  MakeZip(Dir / "nocfg.zip", {{"sub/rec.dat", "1,0,5\n"}});
  int index = -1;
  m.Lines.clear();
  EXPECT_FALSE(c.LoadFromFileDetectFormat(Dir / "nocfg.zip", index, m.Out(), &why));
  EXPECT_TRUE(m.Contains("sub/rec.dat"));
  EXPECT_EQ(why, "Nierozpoznany format pliku: " + (Dir / "nocfg.zip"));
  // A loaded file leaves the reason as it was.
  TComtrade fixture;
  test::BuildFixture(fixture);
  fixture.SaveToFile(Dir / "rec.cfg");
  why = "untouched";
  index = -1;
  EXPECT_TRUE(c.LoadFromFileDetectFormat(Dir / "rec.cfg", index, m.Out(), &why));
  EXPECT_EQ(why, "untouched");
}

TEST_F(Files, SaveAndLoadSets) {
  TComtrade c;
  test::BuildFixture(c);
  for (auto mode : {fmBINARY, fmASCII}) {
    std::string name = Dir / (mode == fmASCII ? "asc.cfg" : "bin.cfg");
    c.SaveToFile(name, false, mode, false, false);
    TComtrade back;
    back.LoadFromFile(name);
    EXPECT_TRUE(back.DataOk());
    EXPECT_EQ(back.DataFileFormat(), mode);
    ASSERT_EQ(back.BufSize(), 10);
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < 10; ++i) {
        bool e1, e2;
        EXPECT_DOUBLE_EQ(back.AnList().GetItem(ch)->GetValue(dmPrimary, i, e1),
                         c.AnList().GetItem(ch)->GetValue(dmPrimary, i, e2));
      }
    EXPECT_NEAR(back.RateList().Time(9), 0.009, 1e-12);
    EXPECT_FALSE(back.AnList().GetItem(1)->Visible());
    EXPECT_EQ(back.AnList().GetItem(0)->PenColor, 255u);
    EXPECT_EQ(back.AnList().GetItem(1)->UserWaveComment(), "prąd fazy A");
    EXPECT_EQ(back.RecAttribs.ID, 42);
    EXPECT_EQ(back.RecAttribs.Komment, "próba");
    EXPECT_EQ(back.HdrFile, c.HdrFile);
    EXPECT_EQ(back.FileParam.UsStartPomTime.GetComtradeStr(), "07/03/2024,12:30:15.250000");
    std::string inf = ReadFile(ChangeFileExt(name, ".inf"));
    EXPECT_NE(inf.find(mode == fmASCII ? "File_Type=ASCII\r\n" : "File_Type=BINARY\r\n"), std::string::npos);
    EXPECT_NE(ReadFile(name).find(mode == fmASCII ? "\r\nASCII\r\n" : "\r\nBINARY\r\n"), std::string::npos);
  }
  // Detection with no candidate tests the formats in order.
  TComtrade det;
  Messages m;
  int index = -1;
  ASSERT_TRUE(det.LoadFromFileDetectFormat(Dir / "bin.cfg", index, m.Out()));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(m.Lines, (std::vector<std::string>{"Test formatu COMTRADE",
                                               "Rozpoznano format. Plik " + (Dir / "bin.cfg") + " jest typu COMTRADE"}));
  EXPECT_EQ(det.BufSize(), 10);

  // An AutoScale channel is rescaled in the recording itself when saved.
  c.AnList().GetItem(1)->AutoScale = true;
  c.SaveToFile(Dir / "scaled.cfg");
  EXPECT_EQ(c.AnList().GetItem(1)->RangMax, 32767);
  EXPECT_EQ(c.AnList().GetItem(1)->Offset, 0);
  EXPECT_EQ(c.AnList().GetItem(1)->Primary, 400);
  c.AnList().GetItem(1)->AutoScale = false;

  // Saving with an empty header removes the old .hdr.
  ASSERT_TRUE(std::filesystem::exists(Dir / "bin.hdr"));
  c.HdrFile.clear();
  c.SaveToFile(Dir / "bin.cfg");
  EXPECT_FALSE(std::filesystem::exists(Dir / "bin.hdr"));
  EXPECT_TRUE(std::filesystem::exists(Dir / "bin.dat"));
}

// The ISA choice writes the first revision's form (month first, no year field) for that
// save only; a plain save writes 1997.
TEST_F(Files, IsaChoiceWritesTheFirstRevision) {
  TComtrade c;
  test::BuildFixture(c);
  c.SaveToFile(Dir / "isa.cfg", false, fmASCII, false, true);
  EXPECT_EQ(c.FileParam.Rev_Year, 1997);
  TComtrade isa;
  isa.LoadFromFile(Dir / "isa.cfg");
  EXPECT_EQ(isa.FileParam.Rev_Year, 1);
  EXPECT_EQ(isa.FileParam.UsWzwTime.GetComtradeStr(), c.FileParam.UsWzwTime.GetComtradeStr());
  c.SaveToFile(Dir / "plain.cfg", false, fmASCII, false, false);
  TComtrade plain;
  plain.LoadFromFile(Dir / "plain.cfg");
  EXPECT_EQ(plain.FileParam.Rev_Year, 1997);
  EXPECT_NE(test::ReadFile(Dir / "isa.cfg"), test::ReadFile(Dir / "plain.cfg"));
}

TEST_F(Files, GoldenInf) {
  TComtrade c;
  test::BuildFixture(c);
  std::string inf;
  c.SaveInfToStream(inf);
  EXPECT_EQ(inf, ReadFile(CORVANTA_TEST_DATA "/fixture.inf"));
  EXPECT_EQ(inf.rfind("[Vorntek RecAttribs]\r\n"), inf.find("[Vorntek RecAttribs]\r\n"));
  EXPECT_GT(inf.find("[Vorntek RecAttribs]"), inf.find("[Public Status_Channel_#3]"));

  // A view window moves the start time written.
  c.ViewParam.SetStart(0.25);
  c.ViewParam.SetStop(0.5);
  c.SaveInfToStream(inf);
  EXPECT_NE(inf.find("File_Start_Time=07/03/2024,12:30:15.500000\r\n"), std::string::npos);

  // Line breaks in user texts cannot add keys.
  c.RecAttribs.Komment = "a\r\n[X]\nb=1";
  c.SaveInfToStream(inf);
  EXPECT_NE(inf.find("Komment=a  [X] b=1\r\n"), std::string::npos);

  TComtrade fresh;
  fresh.SaveInfToStream(inf);
  EXPECT_NE(inf.find("[Vorntek RecAttribs]\r\nTrigSrcDescr=\r\nKomment=\r\nID=0\r\nInterrupted=0\r\n"),
            std::string::npos);
}

TEST_F(Files, DefaultInfAndOwnInf) {
  TComtrade c;
  test::BuildFixture(c);
  c.AnList().GetItem(1)->SetVisible(true);
  c.SaveToFile(Dir / "one.cfg");
  c.SaveToFile(Dir / "two.cfg");
  std::filesystem::remove(Dir / "two.inf");
  WriteFile(Dir / "one.inf", "[Public Analog_Channel_#2]\r\nChannel_Visible=0\r\n");
  WriteFile(Dir / "Default.inf",
            "[Public Analog_Channel_#1]\r\nPen_Color=4660\r\nUserWaveComment=z folderu\r\n"
            "[Public Analog_Channel_#2]\r\nChannel_Visible=1\r\n");
  TComtrade one, two;
  one.LoadFromFile(Dir / "one.cfg");
  two.LoadFromFile(Dir / "two.cfg");
  EXPECT_FALSE(one.AnList().GetItem(1)->Visible());
  EXPECT_EQ(one.AnList().GetItem(0)->PenColor, 4660u);
  EXPECT_EQ(one.AnList().GetItem(0)->UserWaveComment(), "");  // the own .inf lacks the key
  EXPECT_EQ(two.AnList().GetItem(0)->PenColor, 4660u);
  EXPECT_EQ(two.AnList().GetItem(0)->UserWaveComment(), "z folderu");
  EXPECT_TRUE(two.AnList().GetItem(1)->Visible());

  TStringArray names;
  FindParser("COMTRADE")->GetFilesNeeded(Dir / "two.cfg", names, true);
  EXPECT_EQ(names, (TStringArray{Dir / "two.cfg", Dir / "two.dat", Dir / "two.hdr", Dir / "Default.inf"}));
  FindParser("COMTRADE")->GetFilesNeeded("", names, false);
  EXPECT_EQ(names, (TStringArray{".CFG", ".DAT", ".HDR", ".INF"}));

  // Only the visible channels saved: the .inf describes those same channels.
  c.AnList().GetItem(0)->SetVisible(false);
  c.AnList().GetItem(1)->PenColor = 77;
  c.SaveToFile(Dir / "vis.cfg", false, fmBINARY, true, false);
  TComtrade vis;
  vis.LoadFromFile(Dir / "vis.cfg");
  ASSERT_EQ(vis.AnList().Count(), 1);
  EXPECT_EQ(vis.AnList().GetItem(0)->Name(), "Ia");
  EXPECT_EQ(vis.AnList().GetItem(0)->PenColor, 77u);

  c.FileName = Dir / "vis.cfg";
  c.SaveDefaultInfFile();
  EXPECT_EQ(ReadFile(Dir / "Default.inf").rfind(
                "[Public Analog_Channel_#1]\r\nPen_Color=255\r\nBackground_Color=16777215\r\nChannel_Visible=0\r\n"
                "UserWaveComment=\r\n\r\n[Public Analog_Channel_#2]\r\n",
                0),
            0u);
}

// The .inf read a piece at a time reads what a whole settings file of it reads.
TEST_F(Files, AnInfReadsAsAWholeSettingsFileWould) {
  struct TCase {
    const char* Name;
    std::string Inf;
    uint32_t Pen;
    bool Visible;
    std::string Comment;
  };
  const std::vector<TCase> cases = {
      {"repeated key: the first", "[Public Analog_Channel_#1]\r\nPen_Color=5\r\nPen_Color=6\r\n", 5, false, ""},
      {"repeated section continues the first",
       "[Public Analog_Channel_#1]\r\nPen_Color=5\r\n[x]\r\n[PUBLIC analog_channel_#1]\r\nchannel_visible=1\r\nPEN_COLOR=7\n",
       5, true, ""},
      {"no number keeps the value", "[Public Analog_Channel_#1]\nPen_Color=czerwony\nPen_Color=9\n", 255, false, ""},
      {"not the channel's name", "[Public Analog_Channel_#01]\nPen_Color=9\n[ Public Analog_Channel_#1]\nPen_Color=9\n",
       255, false, ""},
      {"code page text", "[Public Analog_Channel_#1]\rUserWaveComment= \xB9 \r", 255, false, "\xC4\x85"},
      {"UTF-8 text", "\xEF\xBB\xBF[Public Analog_Channel_#1]\r\nUserWaveComment=\xC4\x85\r\nChannel_Visible=$1", 255,
       true, "\xC4\x85"},
  };
  for (const TCase& t : cases) {
    TComtrade c;
    LoadCfg(c, "st,rej,1999\r\n1,1A,0D\r\n1,U1,A,linia,kV,0.01,0.5,0,-1000,1000,100,1,P\r\n"
               "50\r\n1\r\n1000,2\r\n05/03/2024,10:20:30.356000\r\n05/03/2024,10:20:30.456000\r\nBINARY\r\n1\r\n",
            nullptr);
    TAnalogDescr& a = *c.AnList().GetItem(0);
    a.PenColor = 255;
    a.SetVisible(false);
    a.SetUserWaveComment("stary");
    TDataStream inf(t.Inf);
    TComtradeInterface::LoadInfFile(c, &inf);
    EXPECT_EQ(a.PenColor, t.Pen) << t.Name;
    EXPECT_EQ(a.Visible(), t.Visible) << t.Name;
    EXPECT_EQ(a.UserWaveComment(), t.Comment) << t.Name;
  }
}

namespace {

// The .cfg of a BINARY recording of Channels analog channels and two samples.
std::string ManyChannelCfg(int Channels) {
  std::string cfg = "st,rej,1999\r\n" + std::to_string(Channels) + "," + std::to_string(Channels) + "A,0D\r\n";
  for (int c = 1; c <= Channels; ++c)
    cfg += std::to_string(c) + ",U" + std::to_string(c) + ",A,linia,kV,0.01,0.5,0,-1000,1000,100,1,P\r\n";
  cfg += "50\r\n1\r\n1000,2\r\n05/03/2024,10:20:30.356000\r\n05/03/2024,10:20:30.456000\r\nBINARY\r\n1\r\n";
  return cfg;
}

}  // namespace

// A .cfg of many channels given up to its reader is held once while it is read: no
// list of its lines, no second copy as UTF-8 (each took about a line's length again). A
// channel then costs its description alone, the viewer's extended one too: the channel
// object (128 or 136 bytes), one block of its texts and its place in the list (343 bytes
// when the object took 320 or 328, its texts and rarely set values 176 of them).
TEST_F(Files, ACfgOfManyChannelsIsHeldOnceWhileRead) {
  const auto peak = [](int Channels) {
    std::string cfg = ManyChannelCfg(Channels);
    TComtrade read;
    test::AllocationMeter meter;
    LoadCfg(read, std::move(cfg), nullptr);
    EXPECT_EQ(read.AnList().GetItem(Channels - 1)->Name(), "U" + std::to_string(Channels));
    return double(meter.Peak());
  };
  const struct {
    const char* Classes;
    void (*Init)();
  } kinds[] = {{"base", InitComtradeClasses}, {"extended", InitComtradeEx}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.Classes);
    k.Init();
    const double few = peak(500), many = peak(4500);
    EXPECT_LT((many - few) / 4000, 200.0) << few << " and " << many << " bytes at the peak";
  }
  InitComtradeClasses();
}

// A recording of many channels: what reading its .inf holds at its peak, a channel.
TEST_F(Files, TheInfOfManyChannelsIsReadASectionAtATime) {
  const auto peak = [](int Channels) {
    const std::string cfg = ManyChannelCfg(Channels);
    TComtrade written;
    LoadCfg(written, cfg, nullptr);
    for (TAnalogDescr* a : written.AnList()) a->SetUserWaveComment("uwaga " + a->Name());
    TDataStream inf(TComtradeInterface::InfText(written, "BINARY"));
    TComtrade read;
    LoadCfg(read, cfg, nullptr);
    test::AllocationMeter meter;
    TComtradeInterface::LoadInfFile(read, &inf);
    const double held = double(meter.Peak());
    EXPECT_EQ(read.AnList().GetItem(Channels - 1)->UserWaveComment(), "uwaga U" + std::to_string(Channels));
    return held;
  };
  const double few = peak(500), many = peak(4500);
  EXPECT_LT((many - few) / 4000, 128.0) << few << " and " << many << " bytes at the peak";
}

TEST_F(Files, BadSets) {
  TComtrade c;
  test::BuildFixture(c);
  c.SaveToFile(Dir / "r.cfg");
  std::filesystem::remove(Dir / "r.dat");
  TComtrade back;
  // Each missing file is named, never the class that missed it.
  EXPECT_EQ(ErrorOf([&] { back.LoadFromFile(Dir / "r.cfg"); }), std::string(Dir / "r.dat") + ": brak pliku dat");
  EXPECT_FALSE(back.DataOk());
  int index = 0;
  EXPECT_EQ(ErrorOf([&] { back.LoadFromFileDetectFormat(Dir / "r.cfg", index, nullptr); }),
            std::string(Dir / "r.dat") + ": brak pliku dat");

  c.SaveToFile(Dir / "a.cfg", false, fmASCII, false, false);
  std::filesystem::remove(Dir / "a.dat");
  EXPECT_EQ(ErrorOf([&] { back.LoadFromFile(Dir / "a.cfg"); }), std::string(Dir / "a.dat") + ": brak pliku dat");

  WriteFile(Dir / "empty.cfg", "");
  WriteFile(Dir / "empty.dat", "");
  EXPECT_EQ(ErrorOf([&] { back.LoadFromFile(Dir / "empty.cfg"); }),
            "Błąd w 0 linii pliku .cfg : za mało linii (jest 0, potrzeba 1)");
  EXPECT_EQ(ErrorOf([&] { back.LoadFromFile(Dir / "nothing.cfg"); }),
            std::string(Dir / "nothing.cfg") + ": brak pliku cfg");

  // The .dat is found whatever the case of its extension.
  c.SaveToFile(Dir / "up.cfg");
  std::filesystem::rename(Dir / "up.dat", Dir / "up.DAT");
  EXPECT_EQ(ErrorOf([&] { back.LoadFromFile(Dir / "up.cfg"); }), "");
  EXPECT_EQ(back.BufSize(), 10);

  // Selecting a part needs a view window.
  EXPECT_EQ(ErrorOf([&] { c.SaveToFile(Dir / "p.cfg", true, fmBINARY, false, false); }),
            "Nie zaznaczono wycinka czasu do zapisu");
}

// A named pipe is no recording: it is refused at once instead of waiting for a writer,
// whichever way the set is opened.
TEST_F(Files, APipeIsRefusedAtOnce) {
  for (const char* name : {"pipe.cfg", "pipe.zip"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(mkfifo((Dir / name).c_str(), 0600), 0);
    TComtrade c;
    int index = 0;
    const std::string error = ErrorOf([&] { c.LoadFromFileDetectFormat(Dir / name, index, nullptr); });
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

TEST_F(Files, ZippedSets) {
  TComtrade c;
  test::BuildFixture(c);
  c.AnList().GetItem(0)->SetVisible(false);
  c.SaveToFile(Dir / "rec.cfg");
  std::string cfg = ReadFile(Dir / "rec.cfg"), dat = ReadFile(Dir / "rec.dat"), inf = ReadFile(Dir / "rec.inf");
  // Files of the same names beside the archive stay as they are.
  WriteFile(Dir / "rec.cfg", "user's own file");
  std::filesystem::remove(Dir / "rec.dat");

  MakeZip(Dir / "set.zip", {{"rec.cfg", cfg}, {"rec.dat", dat}, {"rec.inf", inf}});
  TComtrade z;
  int index = -1;
  Messages m;
  ASSERT_TRUE(z.LoadFromFileDetectFormat(Dir / "set.zip", index, m.Out()));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(z.BufSize(), 10);
  EXPECT_FALSE(z.AnList().GetItem(0)->Visible());
  EXPECT_EQ(z.FileName, Dir / "set.zip");
  EXPECT_EQ(ReadFile(Dir / "rec.cfg"), "user's own file");
  EXPECT_FALSE(std::filesystem::exists(Dir / "rec.dat"));

  // Member names with folders are read from memory, reported, and never used as paths.
  MakeZip(Dir / "evil.zip", {{"../evil.cfg", cfg}, {"/tmp/x/evil.dat", dat}});
  m.Lines.clear();
  ASSERT_TRUE(z.LoadFromFileDetectFormat(Dir / "evil.zip", index, m.Out()));
  EXPECT_EQ(z.BufSize(), 10);
  EXPECT_TRUE(m.Contains("../evil.cfg"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(Dir.Path).parent_path() / "evil.cfg"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/x/evil.dat"));

  MakeZip(Dir / "nocfg.zip", {{"rec.dat", dat}});
  m.Lines.clear();
  EXPECT_FALSE(z.LoadFromFileDetectFormat(Dir / "nocfg.zip", index, m.Out()));
  EXPECT_EQ(m.Lines.back(), "Nierozpoznany format pliku: " + (Dir / "nocfg.zip") + "\\n");

  WriteFile(Dir / "broken.zip", "PK not really");
  std::string err = ErrorOf([&] { z.LoadFromFileDetectFormat(Dir / "broken.zip", index, nullptr); });
  EXPECT_EQ(err, "Extract zip file " + (Dir / "broken.zip") + " failed, error code " + std::to_string(ZIP_ER_NOZIP));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path), std::filesystem::directory_iterator()), 7);
}

// Sets the size a member of the archive declares, in its local and central headers.
void DeclareSize(const std::string& path, const std::string& member, uint32_t size) {
  std::string zip = ReadFile(path);
  auto le16 = [&](size_t at) { return size_t(uint8_t(zip[at])) | size_t(uint8_t(zip[at + 1])) << 8; };
  auto put32 = [&](size_t at) {
    for (int b = 0; b < 4; ++b) zip[at + b] = char(size >> (8 * b));
  };
  int patched = 0;
  for (size_t at = 0; (at = zip.find("PK", at)) != std::string::npos && at + 46 < zip.size(); ++at) {
    if (zip.compare(at, 4, "PK\3\4") == 0 && zip.compare(at + 30, le16(at + 26), member) == 0) put32(at + 22), ++patched;
    if (zip.compare(at, 4, "PK\1\2") == 0 && zip.compare(at + 46, le16(at + 28), member) == 0) put32(at + 24), ++patched;
  }
  ASSERT_EQ(patched, 2);
  WriteFile(path, zip);
}

TEST_F(Files, ZipMembersAreInflatedWithinBounds) {
  TComtrade c;
  test::BuildFixture(c);
  c.SaveToFile(Dir / "rec.cfg");
  const std::string cfg = ReadFile(Dir / "rec.cfg"), dat = ReadFile(Dir / "rec.dat");
  std::string noise(size_t(4) << 20, '\0');
  uint32_t x = 1;
  for (char& ch : noise) ch = char((x = x * 1103515245u + 12345u) >> 24);
  // A member that inflates a thousand-fold, one that says it is shorter than it is,
  // and a large member that packs as real data does.
  MakeZip(Dir / "bomb.zip", {{"rec.cfg", cfg}, {"rec.dat", dat}, {"pad.bin", std::string(size_t(32) << 20, '\0')}});
  MakeZip(Dir / "liar.zip", {{"rec.cfg", cfg}, {"rec.dat", dat}});
  DeclareSize(Dir / "liar.zip", "rec.dat", static_cast<uint32_t>(dat.size() - 8));
  MakeZip(Dir / "large.zip", {{"rec.cfg", cfg}, {"rec.dat", dat}, {"noise.bin", noise}});
  noise = std::string();
  struct Case {
    const char* zip;
    const char* error;  // "" for a set that loads
  } cases[] = {
      {"bomb.zip", "failed: member pad.bin is too large"},
      {"liar.zip", "failed: member rec.dat inflates past its declared size of"},
      {"large.zip", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.zip);
    TComtrade z;
    int index = -1;
    std::string err;
    size_t allocated = 0;
    {
      test::AllocationMeter meter;
      err = ErrorOf([&] { ASSERT_TRUE(z.LoadFromFileDetectFormat(Dir / k.zip, index, nullptr)); });
      allocated = meter.Total();
    }
    if (*k.error) {
      EXPECT_NE(err.find("Extract zip file " + (Dir / k.zip) + " " + k.error), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(z.BufSize(), 10);
    }
    // Nothing is held whole: the memory a load takes is a piece of a member, not the member.
    EXPECT_LT(allocated, size_t(3) << 20);
  }
}

// The three public sample sets agree with the values an independent reader gives.
TEST_F(Files, PublicSampleSets) {
  for (const char* set : {"sample_ascii", "sample_bin", "sample_iso8859-1"}) {
    std::string base = std::string(CORVANTA_SHARED_DATA) + "/comtrade/" + set;
    TComtrade c;
    c.LoadFromFile(base + ".cfg");
    std::vector<std::string> rows = SplitLines(ReadFile(base + ".expected.csv"));
    ASSERT_EQ(c.BufSize(), static_cast<int32_t>(rows.size() - 1)) << set;
    const int na = c.AnList().Count(), nd = c.CyfList().Count();
    for (size_t r = 1; r < rows.size(); ++r) {
      std::vector<std::string> f = CmtrStringToStrings(rows[r], ',');
      ASSERT_EQ(f.size(), size_t(2 + na + nd));
      const int32_t i = static_cast<int32_t>(r - 1);
      EXPECT_EQ(c.RateList().SamplNr(i), ComStrToInt(f[0]));
      EXPECT_NEAR(c.RateList().Time(i), ComStrToFloat(f[1]), 1e-6 * std::max(1.0, ComStrToFloat(f[1])));
      for (int ch = 0; ch < na; ++ch) {
        TAnalogDescr* a = c.AnList().GetItem(ch);
        bool exist;
        // a*x + b as the file defines it: the mode of the file's own side.
        double v = a->GetValue(a->PS == svPrimary ? dmPrimary : dmSecoundary, i, exist);
        double want = ComStrToFloat(f[2 + ch]);
        EXPECT_NEAR(v, want, 1e-6 * std::max(1.0, std::fabs(want))) << set << " sample " << i << " ch " << ch;
      }
      for (int ch = 0; ch < nd; ++ch) EXPECT_EQ(c.CyfList().GetItem(ch)->FGetValue(i), f[2 + na + ch] == "1");
    }
  }
  TComtrade iso;
  iso.LoadFromFile(std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_iso8859-1.cfg");
  EXPECT_EQ(iso.FileParam.Rec_Dev_Id, "Oscilógrafo");
  EXPECT_EQ(iso.FileParam.Rev_Year, 2013);
  EXPECT_EQ(iso.AnList().GetItem(0)->PS, svSecoundary);
}


std::vector<std::string> FilesIn(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What the program keeps in the maker's section of the .inf (the device listing that
// keeps a downloaded recording from being downloaded again) outlives every save of
// the recording: the set and its .inf alone.
TEST_F(Files, TheMakersSectionKeepsTheProgramsValues) {
  TComtrade c;
  test::BuildFixture(c);
  c.SaveToFile(Dir / "rec.cfg");
  std::string inf = ReadFile(Dir / "rec.inf");
  inf += "ListedID=7\r\nListedRmtName=REC0007.CFG\r\nListedPcName=rec.cfg\r\n";
  WriteFile(Dir / "rec.inf", inf);
  TComtrade loaded;
  loaded.LoadFromFile(Dir / "rec.cfg");
  loaded.RecAttribs.Komment = "nowy";
  loaded.AnList().GetItem(0)->SetVisible(false);
  struct TCase {
    const char* What;
    std::function<std::string()> Save;  // the .inf written
  } cases[] = {
      {"a save of visible channels under a new name",
       [&] {
         loaded.SaveToFile(Dir / "copy.cfg", false, fmASCII, true, false);
         return ReadFile(Dir / "copy.inf");
       }},
      {"a save over the recording itself",
       [&] {
         loaded.SaveToFile(Dir / "rec.cfg", false, fmBINARY, false, false);
         return ReadFile(Dir / "rec.inf");
       }},
      {"the .inf alone", [&] {
         loaded.SaveInfFile();
         return ReadFile(Dir / "rec.inf");
       }},
  };
  for (const TCase& t : cases) {
    TMemIniFile ini;
    ini.SetText(FileTextToUtf8(t.Save()));
    EXPECT_EQ(ini.ReadString("Vorntek RecAttribs", "ListedID", ""), "7") << t.What;
    EXPECT_EQ(ini.ReadString("Vorntek RecAttribs", "ListedRmtName", ""), "REC0007.CFG") << t.What;
    EXPECT_EQ(ini.ReadString("Vorntek RecAttribs", "ListedPcName", ""), "rec.cfg") << t.What;
    EXPECT_EQ(ini.ReadString("Vorntek RecAttribs", "Komment", ""), "nowy") << t.What;
    EXPECT_EQ(ini.ReadInteger("Vorntek RecAttribs", "ID", 0), 42) << t.What;
    EXPECT_EQ(ini.ReadSection("Vorntek RecAttribs").size(), 7u) << t.What;
  }
}

// A set is written whole or not at all: a disk that refuses the data file part-way
// leaves no file of a new set, and an old set under the name as it was.
TEST_F(Files, ASaveThatFailsPartWayLeavesNoHalfSet) {
  TComtrade c;
  test::BuildFixture(c);
  // Enough samples that the data file is far larger than the others.
  c.RateList().SetSegmentEnd(0, 20000);
  c.FSetBufSize(20000);
  c.SaveToFile(Dir / "old.cfg", false, fmASCII, false, false);
  const std::string oldCfg = ReadFile(Dir / "old.cfg"), oldDat = ReadFile(Dir / "old.dat");
  c.HdrFile = {"nowy nagłówek"};
  const auto before = FilesIn(Dir.Path);
  for (const std::string name : {"new.cfg", "old.cfg"}) {
    std::string error;
    {
      FileSizeLimit limit(64 << 10);
      error = ErrorOf([&] { c.SaveToFile(Dir / name, false, fmASCII, false, false); });
    }
    EXPECT_NE(error, "") << name;
    EXPECT_EQ(FilesIn(Dir.Path), before) << name;
  }
  EXPECT_EQ(ReadFile(Dir / "old.cfg"), oldCfg);
  EXPECT_EQ(ReadFile(Dir / "old.dat"), oldDat);
}

// The device's container folder exchanged for another user's link to a folder of the
// user's outside the tree: a set's files are not looked up there (listed or probed), so
// no name found there becomes the name written, nothing is read from it and nothing
// written into it.
TEST_F(Files, ASetsFilesAreNotLookedUpThroughAnotherUsersLink) {
  const std::string fault = Dir / "team/Dev/FAULT";
  TPlantedLink link(Dir / "mine", fault, {"X.cfg", "X.DAT", "X.HDR", "X.INF", "DEFAULT.INF"});
  if (!link.Planted) GTEST_SKIP() << "planting another user's link needs root";
  TStringArray names;
  FindParser("COMTRADE")->GetFilesNeeded(fault + "/X.cfg", names, true);
  EXPECT_EQ(names, (TStringArray{fault + "/X.cfg", fault + "/X.dat"}));
  TComtrade c;
  EXPECT_ANY_THROW(c.LoadFromFile(fault + "/X.cfg"));
  TBinarySetCopy copy;
  try {
    EXPECT_FALSE(copy.Load(c, fault + "/X.cfg", fmBINARY, nullptr));
  } catch (const EFileError&) {
  }
  test::BuildFixture(c);
  c.FileName = fault + "/X.cfg";
  EXPECT_THROW(c.SaveInfFile(), ELinkRefused);
  EXPECT_THROW(c.SaveDefaultInfFile(), ELinkRefused);
  EXPECT_EQ(link.Watch.Events(), 0);
  EXPECT_EQ(ReadFile(Dir / "mine/X.INF"), "mine");
}

// A recording's files hold the same bytes whatever the locale of the program that writes
// them: their numbers take "." (only the CSV export takes the user's separator).
TEST_F(Files, EveryFileOfARecordingIsTheSameInACommaLocale) {
  auto fixture = [](TComtrade& c) {
    test::BuildFixture(c);
    c.AnList().GetItem(1)->TimeSkew = 2.5;
    c.RateList().Items(0)->Freq = 1000.5;
    c.FileParam.NominalLineFreq = 16.7;
    c.FileParam.TimeMultiplier = 0.5;
  };
  auto set = [&](TDataFileFormat Mode, bool Isa) {
    return [=](const std::string& Folder) {
      TComtrade c;
      fixture(c);
      c.SaveToFile(Folder + "/rec.cfg", false, Mode, false, Isa);
    };
  };
  auto copied = [&](TDataFileFormat Mode) {
    return [=](const std::string& Folder) {
      TComtrade source;
      fixture(source);
      source.SaveToFile(Folder + "/source.cfg", false, fmBINARY, false, false);
      TBinarySetCopy copy;
      TComtrade c;
      ASSERT_TRUE(copy.Load(c, Folder + "/source.cfg", Mode, nullptr));
      copy.SaveToFile(c, Folder + "/rec.cfg", nullptr);
    };
  };
  testfiles::ExpectSameBytesInEveryLocale<TScopedProgramLocale>(
      Dir.Path,
      {{"ASCII set", set(fmASCII, false)},
       {"BINARY set", set(fmBINARY, false)},
       {"set of the first revision", set(fmASCII, true)},
       {"ASCII set copied as it arrives", copied(fmASCII)},
       {"BINARY set copied as it arrives", copied(fmBINARY)},
       {"information file alone",
        [&](const std::string& Folder) {
          TComtrade c;
          fixture(c);
          c.FileName = Folder + "/rec.cfg";
          c.SaveInfFile();
        }},
       {"folder defaults",
        [&](const std::string& Folder) {
          TComtrade c;
          fixture(c);
          c.FileName = Folder + "/rec.cfg";
          c.SaveDefaultInfFile();
        }}});
}

}  // namespace
}  // namespace corvanta
