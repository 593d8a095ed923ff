/*
 * Checks how the locator turns its command line, its line-parameter file and its time-point texts
 * into run settings, and which errors the user sees when they are refused. Token lists go through
 * Scan, which folds a refusal into a code and a text so that good and bad lines are compared
 * alike. Line files are written to a temporary folder by the LineFileTest fixture and loaded
 * against its small recording. Time points are resolved on a recording that crosses midnight, and
 * the last test runs the built program. Messages are mostly compared in full, so rewording one in
 * the program means changing it here too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "DateTime.h"
#include "FolderWatch.h"
#include "Cp1250.h"
#include "LocatorRun.h"
#include "RunProgram.h"
#include "SafeFile.h"
#include "TempFolder.h"
#include "VkBase.h"

namespace corvanta {
namespace {

// Outcome of one scan: Code stays 0 and Text empty when nothing is refused, and Opts keeps
// whatever was set before a refusal.
struct TScan {
  int Code = 0;
  std::string Text;
  TLocOptions Opts;
};

TScan Scan(const std::vector<std::string>& tokens) {
  TScan r;
  TLocLog log;
  // Only ELocOption is turned into a result; another exception type leaves Scan and fails the
  // calling test.
  try {
    ScanCommandLine(tokens, r.Opts, log);
  } catch (const ELocOption& e) {
    r.Code = e.Code;
    r.Text = e.what();
  }
  return r;
}

// Help requests come back as code -1 without a text, even after valid switches, and wrong options
// as -5 with one. Letter case matters for the time switches (-Th is unknown, while -TH and -th are
// two different options), but -FT works as -ft and is echoed as typed. An option at the end of the
// list is reported as lacking its value, or as having an empty one.
TEST(CommandLine, Errors) {
  struct Case {
    std::vector<std::string> tokens;
    int code;
    std::string text;
  };
  const Case cases[] = {
      {{"/?"}, -1, ""},
      {{"?"}, -1, ""},
      {{"-L", "x.hdr", "rec", "/W", "/?"}, -1, ""},
      {{"-Th", "1"}, -5, "Nieznany parametr -Th w lini poleceń "},
      {{"rec", "-x"}, -5, "Nieznany parametr -x w lini poleceń "},
      {{"-ft", "zwL12"}, -5, "Błędny parametr -ft:  dopuszczalne rodzaje zwarć to: L1E,L2E,L3E,L12,L23,L31"},
      {{"-FT", "L4E"}, -5, "Błędny parametr -FT:  dopuszczalne rodzaje zwarć to: L1E,L2E,L3E,L12,L23,L31"},
      {{"-ft"}, -5, "Błędny parametr -ft:  dopuszczalne rodzaje zwarć to: L1E,L2E,L3E,L12,L23,L31"},
      {{"-nTn", "2", "-winLen", "20"}, -5,
       "Niewłaściwe użycie opcji -winTime. Opcje -nTn i -winLen wykluczają się, i można podać tylko raz w liście opcji)"},
      {{"-winLen", "20", "-NTN", "2"}, -5,
       "Niewłaściwe użycie opcji -nTn. Opcje -nTn i -winTime wykluczają się i można podać tylko raz w liście opcji)"},
      {{"-nTn", "1", "-nTn", "2"}, -5,
       "Niewłaściwe użycie opcji -nTn. Opcje -nTn i -winTime wykluczają się i można podać tylko raz w liście opcji)"},
      {{"-nTn", "x"}, -5, "Błędny parametr nTn=x w linii poleceń, Błąd: 'x' nie jest liczbą całkowitą"},
      {{"-nTn"}, -5, "Błędny parametr nTn= w linii poleceń, Błąd: '' nie jest liczbą całkowitą"},
      {{"-winLen", "2,5"}, -5, "-winLen: '2,5' nie jest liczbą"},
      {{"-TH"}, -5,
       "Błędny parametr TH:  w linii poleceń, Błąd: brak parametrów daty i godziny, oczekiwano parametru w formacie: "
       "dd/mm/yyyy,hh:mm:ss.zzzxxx"},
      {{"-th", "x"}, -5,
       "Błędny czas względny punktu zdrowego th: x w linii poleceń, Błąd: 'x' nie jest liczbą"},
      {{"-tf", "1,5"}, -5,
       "Błędny czas względny punktu zwarcia tf: 1,5 w linii poleceń, Błąd: '1,5' nie jest liczbą"},
      {{"rec", "-L"}, -5, "Brak wartości parametru -L w linii poleceń"},
  };
  for (const Case& c : cases) {
    TScan r = Scan(c.tokens);
    EXPECT_EQ(r.Code, c.code) << c.tokens[0];
    EXPECT_EQ(r.Text, c.text) << c.tokens[0];
  }
  // A clock time that does not parse names the point and carries the parser's text.
  TScan bad = Scan({"-TF", "32/01/2020,10:00:00.000000"});
  EXPECT_EQ(bad.Code, -5);
  // rfind with position 0 can match only at the start, so this is a starts-with test that leaves
  // the parser's own wording open.
  EXPECT_EQ(bad.Text.rfind("Błędny parametr TF: 32/01/2020,10:00:00.000000 w linii poleceń, Błąd: ", 0), 0u)
      << bad.Text;
  // The prefix above takes 75 bytes in UTF-8 (70 characters, five of them two bytes long), so a
  // longer text proves that the parser's message follows it.
  EXPECT_GT(bad.Text.size(), 75u);
}

TEST(CommandLine, Options) {
  // /X is no switch, so it is taken as a recording name and then replaced by rec.CFG. An unknown
  // token starting with a dash would be an error instead.
  TScan r = Scan({"/d", "/w", "/m", "-l", "line.hdr", "-ft", "l12", "-nTn", "3", "/X", "rec.CFG"});
  ASSERT_EQ(r.Code, 0) << r.Text;
  EXPECT_TRUE(r.Opts.DetailedLog);
  EXPECT_TRUE(r.Opts.WriteCopy);
  EXPECT_TRUE(r.Opts.InvertCurrents);
  EXPECT_EQ(r.Opts.LineFile, "line.hdr");
  EXPECT_EQ(r.Opts.ChosenLoop, zwL12);
  EXPECT_EQ(r.Opts.WindowOption, 1);
  EXPECT_EQ(r.Opts.Periods, 3);
  EXPECT_EQ(r.Opts.RecordingName, "rec.CFG");  // the later name wins

  TScan x = Scan({"/X"});
  EXPECT_EQ(x.Code, 0);
  EXPECT_EQ(x.Opts.RecordingName, "/X");
  EXPECT_FALSE(x.Opts.DetailedLog);

  // The value after -tf is taken as it stands, so -12.5 is not mistaken for a switch. Lower-case
  // -tf and -th set mode 2, a time relative to the trigger; upper-case -TH sets mode 1, a clock
  // time.
  TScan t = Scan({"-tf", "-12.5", "-th", "3", "-TH", "10:00:00.000000", "-winLen", "40", "/G", "r"});
  ASSERT_EQ(t.Code, 0) << t.Text;
  EXPECT_EQ(t.Opts.FaultMode, 2);
  EXPECT_EQ(t.Opts.FaultText, "-12.5");
  EXPECT_EQ(t.Opts.HealthyMode, 1);  // the later of -th and -TH
  EXPECT_EQ(t.Opts.HealthyText, "10:00:00.000000");
  EXPECT_EQ(t.Opts.WindowOption, 2);
  // The option is given in milliseconds and kept in seconds: 40 becomes 0.04.
  EXPECT_DOUBLE_EQ(t.Opts.WindowLen, 0.04);
  // No /d in this list: /G turns the detailed log on as well.
  EXPECT_TRUE(t.Opts.DetailedLog);
}

class LineFileTest : public testing::Test {
protected:
  void SetUp() override {
    for (int k = 0; k < 8; ++k) {
      int ch = FRun.Rec.AddChannel("K" + std::to_string(k + 1), "opis " + std::to_string(k + 1), "V", 4);
      (void)ch;
    }
    // Channel numbers in a line file are valid up to this count, which is why the refused cases
    // below use 9.
    FRun.FileChannelCount = 8;
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = FDir + "/" + name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. Binary mode keeps the line ends exactly as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  TempFolder FFolder;
  // Must stay declared after FFolder, because members are initialised in declaration order and
  // this one reads FFolder.Path.
  const std::string FDir = FFolder.Path;
  TLocRun FRun;
};

// A line file that passes the checks for eight channels. Channel numbers count from 1, and each
// entry ends in CR LF, which ChecksInTheirOrder relies on to cut one out.
const char* const GoodLine =
    "[SETTINGS]\r\nLINE.NAME=Linia\r\nLOC.IR=4\r\nLOC.IS=5\r\nLOC.IT=6\r\nLOC.UR=1\r\nLOC.US=2\r\nLOC.UT=3\r\n"
    "LOC.U0=0\r\nLOC.I0=8\r\nLOC.R1=0.1\r\nLOC.X1=0.4\r\nLOC.R0=0.3\r\nLOC.X0=1.2\r\nLOC.RM=0\r\nLOC.XM=0\r\n"
    "LOC.dl=100\r\nLOC.RANGE=120\r\n";

TEST_F(LineFileTest, ReadsTheLine) {
  TLocLog log;
  LoadLineParams(FRun, Write("line.HDR", GoodLine), log);
  const TComtrParam& p = FRun.P;
  // Numbers from the file are stored counting from 0: LOC.IR=4 becomes 3.
  EXPECT_EQ(p.IR, 3);
  EXPECT_EQ(p.UT, 2);
  EXPECT_EQ(p.U0, -1);  // 0: rebuilt
  EXPECT_EQ(p.I0, 7);
  // Voltages R, S, T come first, then currents R, S, T, whatever the order of the keys in the
  // file.
  EXPECT_EQ(p.Channels, (std::array<int, 6>{0, 1, 2, 3, 4, 5}));
  EXPECT_DOUBLE_EQ(p.X0, 1.2);
  EXPECT_DOUBLE_EQ(p.dl, 100);
  EXPECT_DOUBLE_EQ(p.RANGE, 120);
  EXPECT_EQ(p.Fault.Name, "TZ");
  EXPECT_EQ(p.Healthy.Name, "TG");
  // Found whatever the letter case of its extension.
  TLocRun other = FRun;
  EXPECT_NO_THROW(LoadLineParams(other, FDir + "/line.hdr", log));
}

// Each case spoils the good file in one place and expects the message of the check that covers it.
// A missing key, a value of the wrong sign and a number with a decimal comma share one message per
// group. LOC.RM must be present, though GoodLine shows that 0 is accepted for it.
TEST_F(LineFileTest, ChecksInTheirOrder) {
  struct Case {
    std::string change;  // lines appended after the good ones (later keys do not override: first wins)
    std::string removeKey;
    std::string message;
  };
  const Case cases[] = {
      {"", "LOC.IR", "Brak informacji o numerach sygnałów prądowych."},
      {"LOC.IS=0\r\n", "LOC.IS", "Brak informacji o numerach sygnałów prądowych."},
      {"", "LOC.US", "Brak informacji o numerach sygnałów napięciowych."},
      {"LOC.X0=-0.5\r\n", "LOC.X0", "Brak informacji o parametrach linii."},
      {"", "LOC.RM", "Brak informacji o parametrach linii."},
      {"LOC.R1=1,5\r\n", "LOC.R1", "Brak informacji o parametrach linii."},
      {"", "LOC.dl", "Brak informacji o długości linii lub zasięgu."},
      {"LOC.dl=0\r\n", "LOC.dl", "Brak informacji o długości linii lub zasięgu."},
      {"LOC.RANGE=-1\r\n", "LOC.RANGE", "Brak informacji o długości linii lub zasięgu."},
      {"LOC.UT=9\r\nLOC.IT=9\r\n", "LOC.UT", "Brak kanałów napięciowych o numerach podanych w pliku konfiguracji linii."},
      {"LOC.IT=9\r\n", "LOC.IT", "Numery kanałów prądowych poza zakresem"},
      {"LOC.U0=9\r\n", "LOC.U0", "Numer kanału Uo poza zakresem"},
      {"LOC.I0=9\r\n", "LOC.I0", "Numerk kanału Io poza zakresem"},
  };
  for (const Case& c : cases) {
    std::string text = GoodLine;
    size_t at = text.find(c.removeKey + "=");
    // Cuts the whole entry with its line end, for example 10 characters for LOC.RM=0. Since the
    // first of two equal keys wins, a changed value counts only once the good entry is gone.
    text.erase(at, text.find("\r\n", at) + 2 - at);
    text += c.change;
    // A fresh copy for each case, so that values loaded before an error cannot reach the next one.
    TLocRun run = FRun;
    TLocLog log;
    try {
      LoadLineParams(run, Write("l.hdr", text), log);
      ADD_FAILURE() << "no error for " << c.removeKey;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.removeKey;
    }
  }
  TLocLog log;
  try {
    LoadLineParams(FRun, FDir + "/none.hdr", log);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Błąd, nie znaleziono pliku parametrów linii " + FDir + "/none.hdr ");
  }
}

// A recording's or line's folder exchanged for another user's link to a folder of the
// user's outside the tree: the locator's lookups neither list nor look into that folder.
TEST_F(LineFileTest, NothingIsLookedUpThroughAnotherUsersLink) {
  const std::string fault = FDir + "/team/Dev/FAULT";
  TPlantedLink link(FDir + "/mine", fault, {"X.CFG", "line.HDR"});
  if (!link.Planted) GTEST_SKIP() << "planting another user's link needs root";
  // Puts a valid line file behind the link, so the load below would find good data if it followed
  // the link.
  WriteFileSafely(FDir + "/mine/line.HDR", GoodLine);
  // Takes the events caused by the setup out of the way, so that the final check counts only what
  // the lookups do.
  link.Watch.Events();
  EXPECT_EQ(FindFileNoCase(fault + "/X.cfg"), "");
  TLocLog log;
  EXPECT_ANY_THROW(LoadLineParams(FRun, fault + "/line.hdr", log));
  EXPECT_EQ(link.Watch.Events(), 0);
}

TEST(TimePoint, ClockTimesAndRelativeTimes) {
  InitVkBase();
  TWorkRecording rec;
  TDateTime day = 0;
  ASSERT_TRUE(TryEncodeDate(2020, 3, 1, day));
  // The recording runs from half a second before midnight to half a second after it, with the
  // trigger at sample 200. A clock time without a date can therefore fall on either day:
  // 00:00:00.1 lies 0.6 s after the start, which is sample 600.
  rec.StartTime = day + (86400.0 - 0.5) / 86400.0;  // 23:59:59.5
  rec.TrigTime = rec.StartTime + 0.2 / 86400.0;
  rec.SampleRate = 1000;
  rec.Length = 1.0;
  // One second at 1000 Hz with both ends included, so 1000 is the last valid sample.
  rec.AddChannel("a", "", "V", 1001);
  struct Case {
    int mode;
    std::string text;
    long sample;  // -1: refused
  };
  // Mode 1 takes clock times, mode 2 milliseconds from the trigger. The range is checked before
  // rounding: 799.6 gives 999.6 ms and rounds to sample 1000, while 800.4 gives 1000.4 ms and is
  // refused although it would round to 1000 too.
  const Case cases[] = {
      {1, "00:00:00.100000", 600},  // after midnight: the second day
      {1, "23:59:59.700000", 200},
      {1, "01/03/2020,23:59:59.600000", 100},
      {1, "02/03/2020,00:00:00.500000", 1000},
      {1, "02/03/2020,00:00:00.600000", -1},
      {1, "12:00:00.000000", -1},
      {1, "23:59:59.400000", -1},
      {2, "0", 200},
      {2, "-200", 0},
      {2, "-250", -1},
      {2, "799.6", 1000},
      {2, "800.4", -1},
  };
  for (const Case& c : cases) {
    TLocLog log;
    try {
      long s = SetTimePoint(rec, "TG", c.mode, c.text, log);
      // For a case marked -1 this line fails if the call returns a sample instead of throwing.
      EXPECT_EQ(s, c.sample) << c.text;
    } catch (const Exception& e) {
      EXPECT_EQ(c.sample, -1) << c.text << ": " << e.Message();
      if (c.mode == 2) {
        EXPECT_EQ(e.Message(), "Błędna wartość parametru TG: " + c.text + "[s], poza czasem rejestracji");
      }
    }
  }
  TLocLog log;
  try {
    SetTimePoint(rec, "TZ", 1, "12:00:00.000000", log);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Błędna wartość parametru TZ: 12:00:00.000000, poza czasem rejestracji <01/03/2020,23:59:59.500000 , "
              "02/03/2020,00:00:00.500000>");
  }
}


// The program on a terminal: "--help" and "--version" as programs here answer them;
// any other switch stays the locator's own, an unknown one its command-line error.
TEST(RanvelProgram, HelpVersionAndAnUnknownSwitch) {
  const std::string program = CORVANTA_BIN_DIR "/Ranvel";
  std::string usage;
  // The expected help is built from the program's own usage lines, so editing those does not break
  // this test.
  for (const char* line : UsageLines()) usage += std::string(line) + "\n";
  const struct {
    std::vector<std::string> Args;
    // Exit statuses are cut to one byte: the scan's -5 appears as 251 and its -1 as 255.
    int Status;
    std::string Out;  // the start of the standard output
    std::string Err;
  } cases[] = {
      {{"--help"}, 0, usage + "--help    - ta pomoc\n--version - wersja programu\n", ""},
      {{"/D", "-L", "line.hdr", "--version", "rec.cfg"}, 0, std::string("Ranvel ") + CORVANTA_VERSION + "\n", ""},
      {{"--bogus"}, 251, "\n**** Ranvel 2.0.0  2015.01.09\n\n", "Nieznany parametr --bogus w lini poleceń \n"},
      {{"/?"}, 255, "\n**** Ranvel 2.0.0  2015.01.09\n\nUżycie Ranvel", ""},
  };
  for (const auto& c : cases) {
    const TProgramRun run = RunProgramWithoutDisplay(program, c.Args);
    const std::string args = ::testing::PrintToString(c.Args);
    // Stops here if the program did not end, as its status and output would then mean nothing.
    ASSERT_TRUE(run.Ended) << args;
    EXPECT_EQ(run.Status, c.Status) << args;
    // The output is compared whole on success or when an error text is expected. For /? only its
    // start is compared, because the usage text goes on after it.
    EXPECT_EQ(c.Status == 0 || !c.Err.empty() ? run.Out : run.Out.substr(0, c.Out.size()), c.Out) << args;
    EXPECT_EQ(run.Err, c.Err) << args;
  }
}

}  // namespace
}  // namespace corvanta
