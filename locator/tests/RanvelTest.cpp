// Runs the Ranvel program on generated recordings and checks its exit code and files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Comtrade.h"
#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "DateTime.h"
#include "FaultGenerator.h"
#include "LocatorRun.h"
#include "LocatorTesting.h"
#include "IniFile.h"
#include "LocaleBytes.h"
#include "MathVFunc.h"
#include "ProgramLocale.h"
#include "SafeFile.h"
#include "VkBase.h"
#include "WorkComtrade.h"
#include "FileNames.h"

extern char** environ;

namespace corvanta {
namespace {

using test::TFaultCase;
using test::TRecordingSetup;
using test::WriteLine;
using test::WriteRecording;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The status and both console streams, as the program wrote them (UTF-8).
struct TRunResult {
  int Code = 0;
  std::string Out, Err;
  std::string Console() const { return Out + Err; }
};

TRunResult RunRanvel(const std::vector<std::string>& args, const std::string& cwd,
                     const std::vector<std::string>& environment = {}) {
  const std::string program = CORVANTA_BIN_DIR "/Ranvel";
  const std::string out = cwd + "/console.txt", err = cwd + "/errors.txt";
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> variables = environment;
  for (char** e = environ; *e; ++e) variables.emplace_back(*e);  // the first of a name counts
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  TRunResult r;
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return r;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  r.Code = static_cast<int8_t>(WEXITSTATUS(status));
  r.Out = ReadFile(out);
  r.Err = ReadFile(err);
  return r;
}

// The distances and the direction read back from a report.
struct TReport {
  std::string Text;
  double NoCorr = NAN, Corr = NAN;
  std::string DistNoCorrText;
  std::string Direction;
};

TReport ReadReport(const std::string& path) {
  TReport r;
  r.Text = Cp1250ToUtf8(ReadFile(path));
  std::smatch m;
  static const std::regex dist(
      "Metoda bez korekcji\\.\r\n  Odległość  \\.+ : ([0-9.]+) \\[km\\]\r\n.*\r\n"
      "Metoda z korekcją rezystancji przejścia\\.\r\n  Odległość  \\.+ : ([0-9.]+) \\[km\\]");
  if (std::regex_search(r.Text, m, dist)) {
    r.DistNoCorrText = m[1];
    r.NoCorr = std::stod(m[1]);
    r.Corr = std::stod(m[2]);
  }
  static const std::regex dir("Kierunek zwarcia \\.+ :( do przodu| do tyłu)");
  if (std::regex_search(r.Text, m, dir)) r.Direction = m[1];
  return r;
}

class RanvelTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    InitVkBase();
    InitComtradeSubsystem();
  }
  void SetUp() override {
    char tmpl[] = "/tmp/ranvel-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    FDir = tmpl;
  }
  void TearDown() override {
    if (!std::getenv("RANVEL_TEST_KEEP")) std::system(("rm -rf '" + FDir + "'").c_str());
  }

  // Writes rec.cfg/.dat and rec.hdr (the default line file) and runs Ranvel on them.
  TRunResult Locate(const TRecordingSetup& setup, double lineLength, std::vector<std::string> options = {},
                    const std::string& name = "rec") {
    WriteRecording(FDir + "/" + name + ".cfg", setup);
    WriteLine(FDir + "/" + name + ".hdr", lineLength, setup.Case);
    options.push_back(name + ".cfg");
    return RunRanvel(options, FDir);
  }
  TMemIniFile Results(const std::string& name = "rec") const { return TMemIniFile(FDir + "/" + name + ".LOC2"); }

  std::string FDir;
};

TFaultCase RanvelCase(double fs, double f = 50.0) {
  TFaultCase c;
  c.F = f;
  c.Fs = fs;
  c.FaultSample = static_cast<long>(std::lround(0.12 * fs));
  c.Count = static_cast<long>(std::lround(0.24 * fs));
  return c;
}

TEST_F(RanvelTest, BoltedFaultIsLocatedExactly) {
  struct Rate {
    double fs, f;
  };
  for (Rate r : {Rate{1000, 50}, Rate{4000, 50}, Rate{1920, 60}}) {
    for (double d : {60.0, 85.0}) {
      SCOPED_TRACE(testing::Message() << r.fs << " Hz / " << r.f << " Hz, " << d << " km");
      TRecordingSetup setup;
      setup.Case = RanvelCase(r.fs, r.f);
      setup.Case.Distance = d;
      TRunResult run = Locate(setup, 100);
      EXPECT_EQ(run.Code & (1 | 8 | 16), 1 | 8 | 16) << run.Console();
      TReport rep = ReadReport(FDir + "/rec.LOC");
      // Printed to 0.1 km, so within 0.05 km: better than 0.1 % of the distance.
      EXPECT_EQ(rep.DistNoCorrText, FixedText(d, 1)) << rep.Text;
      EXPECT_NEAR(rep.Corr, d, 0.05);
      EXPECT_EQ(rep.Direction, " do przodu");
      TMemIniFile res = Results();
      EXPECT_EQ(res.ReadInteger("LOC_RESULTS", "RET_CODE", 0), run.Code);
      EXPECT_EQ(res.ReadString("LOC_RESULTS", "FAULT_TYPE_TXT", ""), "L1E");
    }
  }
}

TEST_F(RanvelTest, FaultResistanceKeepsBothDistancesClose) {
  // Expected values from a separate model of the same line (see the core tests):
  // the report prints them to 0.1 km.
  struct Model {
    double rf;
    const char *d1, *d2;
    int code;
  };
  for (double fs : {1000.0, 4000.0}) {
    for (Model m : {Model{5, "39.7", "40.3", 27}, Model{10, "39.4", "40.5", 27}, Model{20, "39.2", "41.1", 25}}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz, Rf " << m.rf);
      TRecordingSetup setup;
      setup.Case = RanvelCase(fs);
      setup.Case.Rf = m.rf;
      TRunResult run = Locate(setup, 100);
      EXPECT_EQ(run.Code, m.code);
      TReport rep = ReadReport(FDir + "/rec.LOC");
      EXPECT_NEAR(rep.NoCorr, 40.0, 3.0) << rep.Text;
      EXPECT_NEAR(rep.Corr, 40.0, 3.0) << rep.Text;
      EXPECT_EQ(rep.DistNoCorrText, m.d1);
      EXPECT_EQ(FixedText(rep.Corr, 1), m.d2);
      EXPECT_EQ(rep.Direction, " do przodu");
    }
  }
}

TEST_F(RanvelTest, Direction) {
  struct Dir {
    double distance, rf;
    bool behind;
    const char* text;
  };
  for (Dir d : {Dir{20, 20, false, " do przodu"}, Dir{50, 0, false, " do przodu"}, Dir{0, 0, true, " do tyłu"}}) {
    SCOPED_TRACE(d.text);
    TRecordingSetup setup;
    setup.Case = RanvelCase(1000);
    setup.Case.Distance = d.distance;
    setup.Case.Rf = d.rf;
    setup.Case.Behind = d.behind;
    setup.Case.FarSource = d.behind;
    TRunResult run = Locate(setup, 100);
    ASSERT_GT(run.Code, 0) << run.Console();
    EXPECT_EQ((run.Code & 16) != 0, !d.behind);
    EXPECT_EQ(ReadReport(FDir + "/rec.LOC").Direction, d.text);
  }

  // A fault through 20 ohm at a fifth of the line: the loop current lags the phase
  // voltage by 38.4 degrees (separate model), well inside the forward sector.
  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  setup.Case.Distance = 20;
  setup.Case.Rf = 20;
  TRunResult run = Locate(setup, 100, {"/D"});
  EXPECT_EQ(run.Code, 25);
  EXPECT_NE(Cp1250ToUtf8(ReadFile(FDir + "/rec.OUT")).find("\r\nKat widzenia zwarcia : 38.4 [deg]\r\n"),
            std::string::npos);
}

TEST_F(RanvelTest, FaultBeyondTheReach) {
  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  setup.Case.Length = 200;
  setup.Case.Distance = 160;
  TRunResult run = Locate(setup, 100);
  EXPECT_EQ(run.Code, 16);
  TMemIniFile res = Results();
  EXPECT_EQ(res.ReadString("LOC_RESULTS", "RET_CODE", ""), "16");
  EXPECT_EQ(res.ReadString("LOC_RESULTS", "FAULT_TYPE", ""), "0");
  EXPECT_EQ(res.ReadString("LOC_RESULTS", "FAULT_TYPE_TXT", ""), "L1E");
  EXPECT_EQ(res.ReadString("LOC_RESULTS", "TF_VALID", ""), "0");
  EXPECT_EQ(res.ReadString("LOC_RESULTS", "TF", "x"), "");
  EXPECT_NE(ReadReport(FDir + "/rec.LOC").Text.find("\r\n  Nie wyznaczono punktu zwarcia.\r\n"), std::string::npos);
}

TEST_F(RanvelTest, InvertedAndSecondaryCurrents) {
  struct Variant {
    bool invert;
    double ratio;
    TDataFileFormat format;
  };
  for (Variant v : {Variant{true, 0, fmBINARY}, Variant{false, 400, fmASCII}}) {
    SCOPED_TRACE(v.invert ? "inverted" : "secondary");
    TRecordingSetup setup;
    setup.Case = RanvelCase(1000);
    setup.Case.Distance = 60;
    setup.InvertCurrents = v.invert;
    setup.SecondaryRatio = v.ratio;
    setup.Format = v.format;
    TRunResult run = Locate(setup, 100, v.invert ? std::vector<std::string>{"/M"} : std::vector<std::string>{});
    EXPECT_EQ(run.Code & 25, 25);
    TReport rep = ReadReport(FDir + "/rec.LOC");
    EXPECT_EQ(rep.DistNoCorrText, "60.0") << rep.Text;
    EXPECT_EQ(rep.Text.find("UWAGA!.  PRĄD DO OBLICZEŃ JEST ODWRÓCONY") != std::string::npos, v.invert);
    EXPECT_EQ(Results().ReadString("PARAMS", "INVERT_CURRENT", ""), v.invert ? "1" : "0");
  }
}

TEST_F(RanvelTest, PrefixedUnitsGiveTheDistanceOfBaseUnits) {
  struct Units {
    const char *u, *i;
  };
  double basePeak = 0;  // of the channel UL1 in the copy of the run in V and A
  for (Units u : {Units{"V", "A"}, Units{"kV", "A"}, Units{"V", "kA"}, Units{"mV", "A"}, Units{"kV", "kA"},
                  Units{"MV", "mA"}, Units{" kV", "KA "}}) {
    SCOPED_TRACE(testing::Message() << "[" << u.u << "] [" << u.i << "]");
    TRecordingSetup setup;
    setup.Case = RanvelCase(1000);
    setup.Case.Distance = 60;
    setup.Units[0] = u.u;
    setup.Units[1] = u.i;
    TRunResult run = Locate(setup, 100, {"/W"});
    EXPECT_EQ(run.Code & 25, 25) << run.Console();
    TReport rep = ReadReport(FDir + "/rec.LOC");
    EXPECT_EQ(rep.DistNoCorrText, "60.0") << rep.Text;
    EXPECT_NEAR(rep.Corr, 60.0, 1.0);  // 1 % of the line
    // The loop impedance of a bolted fault at 60 km of 0.1+j0.4 ohm/km: 24.7 ohm.
    EXPECT_NE(rep.Text.find("Punkt zwarcia\r\n  Impedancja .......................... : 24.7"), std::string::npos)
        << rep.Text;
    // The copy holds the samples in the units it names.
    TComtrade copy;
    copy.LoadFromFile(FDir + "/rec_X.cfg");
    copy.FSetDataMode(dmPrimary);
    EXPECT_EQ(copy.AnList()[0]->Units(), "V");
    EXPECT_EQ(copy.AnList()[3]->Units(), "A");
    double peak = 0;
    for (int32_t k = 0; k < 100; ++k) peak = std::max(peak, std::fabs(copy.AnList()[0]->GetValue(k)));
    if (basePeak == 0) basePeak = peak;
    EXPECT_NEAR(peak, basePeak, 1e-3 * basePeak);
    EXPECT_GT(peak, 50000);
  }
}

TEST_F(RanvelTest, ChannelsThatHoldNoVoltageOrCurrentAreNamed) {
  struct Units {
    const char *u, *i, *message;
  };
  for (Units u : {Units{"Hz", "A", "Kanał UR (AN1; UL1) ma jednostkę [Hz], a lokalizacja wymaga napięcia (V, mV, kV, MV)."},
                  Units{"", "A", "Kanał UR (AN1; UL1) ma jednostkę [], a lokalizacja wymaga napięcia (V, mV, kV, MV)."},
                  Units{"V", "kV", "Kanał IR (AN4; IL1) ma jednostkę [kV], a lokalizacja wymaga prądu (A, mA, kA, MA)."},
                  Units{"V", "%", "Kanał IR (AN4; IL1) ma jednostkę [%], a lokalizacja wymaga prądu (A, mA, kA, MA)."}}) {
    SCOPED_TRACE(testing::Message() << "[" << u.u << "] [" << u.i << "]");
    TRecordingSetup setup;
    setup.Case = RanvelCase(1000);
    setup.Units[0] = u.u;
    setup.Units[1] = u.i;
    TRunResult run = Locate(setup, 100);
    EXPECT_EQ(run.Code, -4);
    EXPECT_EQ(Results().ReadString("LOC_RESULTS", "RET_TXT", ""), Utf8ToCp1250(u.message));
    const std::string report = ReadReport(FDir + "/rec.LOC").Text;
    EXPECT_NE(report.find(std::string(u.message) + "\r\nBłąd, Kod=-4\r\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("Odległość"), std::string::npos);
  }
}

TEST_F(RanvelTest, GivenTimePoints) {
  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  setup.Case.Distance = 60;
  // Trigger at 100 ms; the fault starts at sample 120, the point is taken 40 ms later.
  TRunResult run = Locate(setup, 100, {"-tf", "60", "-th", "-30"});
  EXPECT_EQ(run.Code & 25, 25) << run.Console();
  TMemIniFile res = Results();
  EXPECT_EQ(res.ReadString("LOC_RESULTS", "TF_VALID", ""), "1");
  EXPECT_EQ(res.ReadString("LOC_RESULTS", "TF", ""), "17/05/2024,10:15:30.410000");
  EXPECT_EQ(res.ReadString("LOC_RESULTS", "TH_VALID", ""), "1");
  EXPECT_EQ(res.ReadString("LOC_RESULTS", "TH", ""), "17/05/2024,10:15:30.320000");
  TReport rep = ReadReport(FDir + "/rec.LOC");
  EXPECT_EQ(rep.DistNoCorrText, "60.0");
  EXPECT_NEAR(rep.Corr, 60.0, 0.05);
  EXPECT_NE(rep.Text.find("  Wybór punktu TZ do obliczeń ...: manual\r\n"), std::string::npos);

  // A clock time past the end of the recording ends the run at stage -2.
  run = RunRanvel({"-TF", "17/05/2024,10:15:31.000000", "rec.cfg"}, FDir);
  EXPECT_EQ(run.Code, -2);
  EXPECT_EQ(Results().ReadString("LOC_RESULTS", "RET_TXT", ""),
            Utf8ToCp1250("Błędna wartość parametru TZ: 17/05/2024,10:15:31.000000, poza czasem rejestracji "
                         "<17/05/2024,10:15:30.250000 , 17/05/2024,10:15:30.489000>"));
}

namespace {
// No Polish letter in a text of the English program, the recording's own words aside.
void ExpectNoPolishWord(std::string text) {
  for (const std::string own : {"Stacja Wólka", "Linia testowa", "Prąd fazy", "Napięcie fazy"})
    for (size_t at; (at = text.find(own)) != std::string::npos;) text.erase(at, own.size());
  for (const char* letter : {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż"})
    EXPECT_EQ(text.find(letter), std::string::npos) << letter << " in\n" << text;
}
}  // namespace

// Told English, a run that stops says why in English, in its report and its result file,
// with no Polish word left: the locator's own messages and the recording reader's.
TEST_F(RanvelTest, AStoppedRunSaysWhyInTheLanguageItIsTold) {
  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  WriteRecording(FDir + "/rec.cfg", setup);
  WriteLine(FDir + "/line.hdr", 100, setup.Case, "LOC.I0=7\r\n");
  struct TCase {
    std::vector<std::string> Args;
    const char* Report;  // the report's name
    const char* Said;
  } cases[] = {
      {{"rec.cfg"}, "rec", "Error, the line parameter file rec.hdr was not found "},
      {{"-L", "line.hdr", "rec.cfg"}, "rec", "Io channel number out of range"},
      {{"-L", "line.hdr", "none.cfg"}, "none", "none.cfg: no cfg file"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Said);
    const TRunResult run = RunRanvel(c.Args, FDir, {"CORVANTA_LANGUAGE=English"});
    EXPECT_LT(run.Code, 0);
    EXPECT_EQ(Cp1250ToUtf8(Results(c.Report).ReadString("LOC_RESULTS", "RET_TXT", "")), std::string(c.Said).substr(0, std::string(c.Said).find_last_not_of(' ') + 1));
    std::string report = ReadReport(FDir + "/" + c.Report + ".LOC").Text;
    EXPECT_NE(report.find(std::string("\r\n") + c.Said + "\r\nError, code=" + std::to_string(run.Code) + "\r\n"),
              std::string::npos)
        << report;
    ExpectNoPolishWord(report);
  }
  // A run that finds the fault, with its detailed log: the log in English too.
  WriteLine(FDir + "/rec.hdr", 100, setup.Case);
  const TRunResult run = RunRanvel({"/D", "rec.cfg"}, FDir, {"CORVANTA_LANGUAGE=English"});
  EXPECT_GT(run.Code, 0);
  const std::string log = Cp1250ToUtf8(ReadFile(FDir + "/rec.OUT"));
  EXPECT_NE(log.find("Computing the impedance of L1-E\r\n"), std::string::npos) << log;
  ExpectNoPolishWord(log);
  ExpectNoPolishWord(ReadReport(FDir + "/rec.LOC").Text);
}

TEST_F(RanvelTest, FailedRunsStillWriteTheirFiles) {
  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  WriteRecording(FDir + "/rec.cfg", setup);
  // No line file: stage -4.
  TRunResult run = RunRanvel({"rec.cfg"}, FDir);
  EXPECT_EQ(run.Code, -4);
  TMemIniFile res = Results();
  EXPECT_EQ(res.ReadString("LOC_RESULTS", "RET_CODE", ""), "-4");
  EXPECT_EQ(res.ReadString("LOC_RESULTS", "FAULT_TYPE", ""), "-1");
  EXPECT_EQ(res.ReadString("LOC_RESULTS", "TF_VALID", ""), "0");
  EXPECT_NE(ReadFile(FDir + "/rec.LOC2").find(Utf8ToCp1250("\r\nRET_TXT=Błąd, nie znaleziono pliku parametrów linii rec.hdr \r\n")),
            std::string::npos);
  std::string report = ReadReport(FDir + "/rec.LOC").Text;
  EXPECT_NE(report.find("\r\nBłąd, nie znaleziono pliku parametrów linii rec.hdr \r\nBłąd, Kod=-4\r\n"),
            std::string::npos)
      << report;

  // Channels the recording does not have: stage -4 with the line file's text.
  WriteLine(FDir + "/line.hdr", 100, setup.Case, "LOC.I0=7\r\n");
  run = RunRanvel({"-L", "line.hdr", "rec.cfg"}, FDir);
  EXPECT_EQ(run.Code, -4);
  EXPECT_EQ(Cp1250ToUtf8(Results().ReadString("LOC_RESULTS", "RET_TXT", "")), "Numerk kanału Io poza zakresem");

  // A recording that is not there, or not a recording: stage -3.
  run = RunRanvel({"-L", "line.hdr", "none.cfg"}, FDir);
  EXPECT_EQ(run.Code, -3);
  EXPECT_TRUE(Exists(FDir + "/none.LOC2"));
  std::ofstream(FDir + "/bad.cfg") << "to nie jest rejestracja\r\n";
  run = RunRanvel({"-L", "line.hdr", "bad.cfg"}, FDir);
  EXPECT_EQ(run.Code, -3);
  EXPECT_EQ(Results("bad").ReadString("LOC_RESULTS", "RET_CODE", ""), "-3");
  EXPECT_FALSE(Results("bad").ReadString("LOC_RESULTS", "RET_TXT", "").empty());

  // A zero nominal frequency gives no window: stage -3 with a clear text, no crash.
  TRecordingSetup zero = setup;
  zero.Case.F = 50;
  WriteRecording(FDir + "/zero.cfg", zero);
  std::string cfg = ReadFile(FDir + "/zero.cfg");
  size_t at = cfg.find("\r\n50\r\n");
  ASSERT_NE(at, std::string::npos);
  cfg.replace(at, 6, "\r\n0\r\n");
  std::ofstream(FDir + "/zero.cfg", std::ios::binary) << cfg;
  run = RunRanvel({"-L", "line.hdr", "zero.cfg"}, FDir);
  EXPECT_EQ(run.Code, -3);
  EXPECT_EQ(Cp1250ToUtf8(Results("zero").ReadString("LOC_RESULTS", "RET_TXT", "")),
            "Niepoprawna częstotliwość znamionowa rejestracji: 0.000 [Hz]");
  // A frequency that is no finite number: the reader would take its default instead.
  for (const char* text : {"nan", "inf", "x50", ""}) {
    std::string bad = ReadFile(FDir + "/zero.cfg");
    const size_t f = bad.find("\r\n0\r\n");
    ASSERT_NE(f, std::string::npos);
    bad.replace(f, 5, "\r\n" + std::string(text) + "\r\n");
    std::ofstream(FDir + "/nan.cfg", std::ios::binary) << bad;
    std::ofstream(FDir + "/nan.dat", std::ios::binary) << ReadFile(FDir + "/zero.dat");
    run = RunRanvel({"-L", "line.hdr", "nan.cfg"}, FDir);
    EXPECT_EQ(run.Code, -3) << text;
    EXPECT_EQ(Cp1250ToUtf8(Results("nan").ReadString("LOC_RESULTS", "RET_TXT", "")),
              "Niepoprawna częstotliwość znamionowa rejestracji: " + std::string(text) + " [Hz]");
  }

  // Two sampling rates: the windows would be wrong after the first segment.
  WriteRecording(FDir + "/multi.cfg", setup);
  cfg = ReadFile(FDir + "/multi.cfg");
  at = cfg.find("\r\n1\r\n1000.000,240\r\n");
  ASSERT_NE(at, std::string::npos) << cfg;
  cfg.replace(at, 19, "\r\n2\r\n1000.000,120\r\n500.000,240\r\n");
  std::ofstream(FDir + "/multi.cfg", std::ios::binary) << cfg;
  run = RunRanvel({"-L", "line.hdr", "multi.cfg"}, FDir);
  EXPECT_EQ(run.Code, -3);
  EXPECT_EQ(Cp1250ToUtf8(Results("multi").ReadString("LOC_RESULTS", "RET_TXT", "")),
            "Rejestracja o zmiennej częstotliwości próbkowania: lokalizacja wymaga stałej częstotliwości.");

  // A data file shorter than its .cfg says: the missing samples are refused, never
  // taken as values, the first of them named (one also beyond the first block of
  // samples the load converts).
  for (const auto& [count, kept] : {std::pair{240, 200}, std::pair{5000, 4500}}) {
    SCOPED_TRACE(kept);
    TRecordingSetup longer = setup;
    longer.Case.Count = count;
    longer.Case.FaultSample = count / 2;
    WriteRecording(FDir + "/short.cfg", longer);
    std::string dat = ReadFile(FDir + "/short.dat");
    const size_t record = 8 + 2 * 6;
    ASSERT_EQ(dat.size(), static_cast<size_t>(count) * record);
    std::ofstream(FDir + "/short.dat", std::ios::binary) << dat.substr(0, static_cast<size_t>(kept) * record);
    run = RunRanvel({"-L", "line.hdr", "short.cfg"}, FDir);
    EXPECT_EQ(run.Code, -3);
    EXPECT_EQ(Cp1250ToUtf8(Results("short").ReadString("LOC_RESULTS", "RET_TXT", "")),
              "Brak próbki " + std::to_string(kept) + " kanału UL1 w pliku danych");
  }
}

TEST_F(RanvelTest, FilesThatCannotBeWrittenEndWithMinusOne) {
  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  WriteRecording(FDir + "/rec.cfg", setup);
  WriteLine(FDir + "/rec.hdr", 100, setup.Case);
  // The detailed log in a folder that does not exist.
  TRunResult run = RunRanvel({"/D", "none/rec.cfg"}, FDir);
  EXPECT_EQ(run.Code, -1);
  EXPECT_EQ(run.Err.rfind("Nie można utworzyć pliku none/rec.OUT\n", 0), 0u) << run.Console();
  // A report that cannot take the place of what is there (a folder of its name).
  ASSERT_EQ(mkdir((FDir + "/rec.LOC").c_str(), 0755), 0);
  run = RunRanvel({"rec.cfg"}, FDir);
  EXPECT_EQ(run.Code, -1);
  EXPECT_FALSE(Exists(FDir + "/rec.LOC2"));
}

// The recording's folder shared with another user, Bob, who put a link at one of the
// names Ranvel writes beside it, to a file of Alice's. Ranvel run by Alice with the
// detailed log and the copy refuses the link, names it, and her file stays as it was.
TEST_F(RanvelTest, LinksOfAnotherUserBesideTheRecordingAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
  constexpr uid_t alice = 60031, bob = 60032;
  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  WriteRecording(FDir + "/rec.cfg", setup);
  WriteLine(FDir + "/rec.hdr", 100, setup.Case);
  chmod(FDir.c_str(), 0777);
  const std::string home = FDir + "/alice", canary = home + "/.bashrc";
  mkdir(home.c_str(), 0700);
  std::ofstream(canary) << "alias ls='ls -F'\n";
  ASSERT_EQ(chown(home.c_str(), alice, alice), 0);
  ASSERT_EQ(chown(canary.c_str(), alice, alice), 0);
  chmod(canary.c_str(), 0600);
  struct Case {
    const char* Name;
    bool InResult;  // said in the result file's RET_TXT, else on the console
  } cases[] = {{"rec.OUT", false}, {"rec.LOC", false}, {"rec.LOC2", false}, {"rec_X.cfg", true}, {"rec_X.dat", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const char* name : {"rec.OUT", "rec.LOC", "rec.LOC2", "rec_X.cfg", "rec_X.dat", "rec_X.hdr", "rec_X.inf"})
      unlink((FDir + "/" + name).c_str());
    const std::string link = FDir + "/" + c.Name;
    ASSERT_EQ(symlink(canary.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), bob, bob), 0);
    const std::string console = FDir + "/console.txt";
    unlink(console.c_str());
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0 || chdir(FDir.c_str()) != 0 || setgroups(0, nullptr) != 0 ||
          setresgid(alice, alice, alice) != 0 || setresuid(alice, alice, alice) != 0)
        _exit(99);
      execl(CORVANTA_BIN_DIR "/Ranvel", "Ranvel", "/D", "/W", "-L", "rec.hdr", "rec.cfg", static_cast<char*>(nullptr));
      _exit(98);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = static_cast<int8_t>(WEXITSTATUS(status));
    EXPECT_NE(code, 99);
    EXPECT_NE(code, 98);
    const std::string said = std::string(c.Name) + "\" is a link made by user " + std::to_string(bob);
    if (c.InResult) {
      EXPECT_EQ(Cp1250ToUtf8(Results().ReadString("LOC_RESULTS", "RET_TXT", "")), "\"" + said + "; nothing is written through it");
    } else {
      EXPECT_EQ(code, -1);
      EXPECT_NE(ReadFile(console).find(said), std::string::npos) << ReadFile(console);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(canary), "alias ls='ls -F'\n");
  }
}

TEST_F(RanvelTest, CopyWhoseDataFileCannotBeWrittenLeavesNoConfiguration) {
  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  // A folder of the data file's name: the copy's .dat cannot take its place.
  ASSERT_EQ(mkdir((FDir + "/rec_X.dat").c_str(), 0755), 0);
  TRunResult run = Locate(setup, 100, {"/W"});
  EXPECT_LT(run.Code, 0) << run.Console();
  EXPECT_FALSE(Exists(FDir + "/rec_X.cfg"));
  EXPECT_TRUE(Exists(FDir + "/rec_X.dat"));  // the folder is left alone
  EXPECT_FALSE(Results().ReadString("LOC_RESULTS", "RET_TXT", "").empty());
}

TEST_F(RanvelTest, ExtensionsInOtherLetterCase) {
  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  setup.Case.Distance = 60;
  WriteRecording(FDir + "/REC.CFG", setup);
  WriteLine(FDir + "/REC.HDR", 100, setup.Case);
  TRunResult run = RunRanvel({"REC.CFG"}, FDir);
  EXPECT_EQ(run.Code & 25, 25) << run.Console();
  EXPECT_TRUE(Exists(FDir + "/REC.LOC"));
  EXPECT_TRUE(Exists(FDir + "/REC.LOC2"));

  // Typed without extension, the files on disk with capital ones: found, and the
  // results are named after the name as typed.
  WriteRecording(FDir + "/low.cfg", setup);
  WriteLine(FDir + "/low.hdr", 100, setup.Case);
  for (const char* ext : {"cfg", "dat", "hdr"}) {
    std::string up = ext;
    for (char& ch : up) ch = static_cast<char>(ch - 'a' + 'A');
    ASSERT_EQ(std::rename((FDir + "/low." + ext).c_str(), (FDir + "/low." + up).c_str()), 0);
  }
  run = RunRanvel({"low"}, FDir);
  EXPECT_EQ(run.Code & 25, 25) << run.Console();
  EXPECT_EQ(ReadReport(FDir + "/low.LOC").DistNoCorrText, "60.0");
  EXPECT_EQ(Results("low").ReadString("PARAMS", "REC_FILE", ""), "low.cfg");
}

TEST_F(RanvelTest, ConsoleTextsOfTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string line;  // the line after the banner
  };
  const Case cases[] = {
      {{}, -1, "Ranvel ? - for help"},
      {{"-L", "x.hdr", "/?"}, -1,
       "Użycie Ranvel  [/D|/G] [-nTn nTn] [-winLen winLen] [-TH THparam][-TF TFparam][-th thparam] "
       "[-L LineConfName] RecFileName"},
      {{"-Th", "1", "rec"}, -5, "Nieznany parametr -Th w lini poleceń "},
      {{"/D", "/W"}, -5, "Brak parametru: Nazwa rejestracji"},
      {{"rec", "-ft", "zwL12"}, -5, "Błędny parametr -ft:  dopuszczalne rodzaje zwarć to: L1E,L2E,L3E,L12,L23,L31"},
      {{"rec", "-tf"}, -5,
       "Błędny czas względny punktu zwarcia tf:  w linii poleceń, Błąd: '' nie jest liczbą"},
      {{"rec", "-TF"}, -5,
       "Błędny parametr TF:  w linii poleceń, Błąd: brak parametrów daty i godziny, oczekiwano parametru w formacie: "
       "dd/mm/yyyy,hh:mm:ss.zzzxxx"},
      {{"-nTn", "2", "-winLen", "20", "rec"}, -5,
       "Niewłaściwe użycie opcji -winTime. Opcje -nTn i -winLen wykluczają się, i można podać tylko raz w liście "
       "opcji)"},
      {{"-winLen", "20", "-ntn", "2", "rec"}, -5,
       "Niewłaściwe użycie opcji -nTn. Opcje -nTn i -winTime wykluczają się i można podać tylko raz w liście opcji)"},
      {{"-nTn", "2.5", "rec"}, -5, "Błędny parametr nTn=2.5 w linii poleceń, Błąd: '2.5' nie jest liczbą całkowitą"},
      {{"rec", "-winLen", "2,5"}, -5, "-winLen: '2,5' nie jest liczbą"},
      {{"-TH", "25:00:00.000000", "rec"}, -5,
       "Błędny parametr TH: 25:00:00.000000 w linii poleceń, Błąd: "},
      {{"-th", "1,5", "rec"}, -5,
       "Błędny czas względny punktu zdrowego th: 1,5 w linii poleceń, Błąd: '1,5' nie jest liczbą"},
      {{"-tf", "x", "rec"}, -5,
       "Błędny czas względny punktu zwarcia tf: x w linii poleceń, Błąd: 'x' nie jest liczbą"},
      {{"rec", "-FT", "L4E"}, -5, "Błędny parametr -FT:  dopuszczalne rodzaje zwarć to: L1E,L2E,L3E,L12,L23,L31"},
      {{"rec", "-x"}, -5, "Nieznany parametr -x w lini poleceń "},
      {{"rec", "/M", "-L"}, -5, "Brak wartości parametru -L w linii poleceń"},
  };
  const std::string banner = "\n**** Ranvel 2.0.0  2015.01.09\n\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TRunResult run = RunRanvel(c.args, FDir);
    EXPECT_EQ(run.Code, c.code);
    const bool usage = !c.args.empty() && c.args.back() == "/?";
    // The usage asked for is the program's output; an error goes, alone, to standard error.
    const std::string& said = usage ? run.Out : run.Err;
    EXPECT_EQ(run.Out.rfind(usage ? banner + c.line + "\n" : banner, 0), 0u) << run.Console();
    if (!usage) {
      EXPECT_EQ(run.Out, banner);
    }
    // A parser's own text after "Błąd: " is checked only for being there.
    const bool prefix = c.line.ends_with("Błąd: ");
    if (!usage) {
      EXPECT_EQ(prefix ? said.substr(0, c.line.size()) : said, prefix ? c.line : c.line + "\n") << run.Console();
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << run.Console();
    }
    EXPECT_EQ(run.Console().find('\r'), std::string::npos) << run.Console();
  }
  TRunResult usage = RunRanvel({"?"}, FDir);
  EXPECT_EQ(std::count(usage.Out.begin(), usage.Out.end(), '\n'), 3 + 24);
  EXPECT_EQ(usage.Err, "");
  EXPECT_NE(usage.Out.find("\n-ft  -rodzaj zwarcia L1E,L2E,L3E,L12,L23,L31\n"), std::string::npos);
  // The examples name the switches the program takes.
  for (const char* example : {"Ranvel CmtrFileName -TH 19/01/2012", "Ranvel CmtrFileName -TF 19/01/2012",
                              "Ranvel -th 784.2 CmtrFileName", "Ranvel -tf 908.3 CmtrFileName"})
    EXPECT_NE(usage.Out.find(example), std::string::npos) << example;
  for (const char* unknown : {"-TG ", "-TZ ", "-tg ", "zwL"}) EXPECT_EQ(usage.Out.find(unknown), std::string::npos) << unknown;
}

// Errors reach a terminal as every console program here writes them: UTF-8 with LF on
// standard error, the standard output keeping only the banner; a run ended by an error
// says why there too, not only in its files.
TEST_F(RanvelTest, ErrorsArriveInUtf8OnStandardError) {
  const std::string banner = "\n**** Ranvel 2.0.0  2015.01.09\n\n";
  TRunResult option = RunRanvel({"rec", "-x"}, FDir);
  EXPECT_EQ(option.Code, -5);
  EXPECT_EQ(option.Out, banner);
  EXPECT_EQ(option.Err, "Nieznany parametr -x w lini poleceń \n");
  EXPECT_NE(option.Err.find("\xC5\x84"), std::string::npos);  // "ń" in UTF-8

  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  WriteRecording(FDir + "/rec.cfg", setup);
  TRunResult run = RunRanvel({"rec.cfg"}, FDir);
  EXPECT_EQ(run.Code, -4);
  EXPECT_EQ(run.Out, banner);
  EXPECT_EQ(run.Err, "Błąd, nie znaleziono pliku parametrów linii rec.hdr \n");
  // The files keep their own form, which the fault-location window reads.
  EXPECT_NE(ReadFile(FDir + "/rec.LOC2").find(Utf8ToCp1250("\r\nRET_TXT=Błąd, nie znaleziono pliku parametrów linii rec.hdr \r\n")),
            std::string::npos);

  WriteLine(FDir + "/rec.hdr", 100, setup.Case);
  TRunResult located = RunRanvel({"rec.cfg"}, FDir);
  EXPECT_EQ(located.Code & 25, 25);
  EXPECT_EQ(located.Out, banner);
  EXPECT_EQ(located.Err, "");
}


// Texts with what depends on the run replaced.
std::string Masked(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find(dir)) != std::string::npos;) text.replace(at, dir.size(), "<DIR>");
  static const std::regex program("NAME=[^\r\n]*");
  static const std::regex command("COMMAND_LINE=[^\r\n]*");
  text = std::regex_replace(text, program, "NAME=<PROGRAM>");
  return std::regex_replace(text, command, "COMMAND_LINE=<COMMAND>");
}

void CheckGolden(const std::string& actual, const std::string& golden) {
  const std::string path = std::string(CORVANTA_TEST_DATA) + "/" + golden;
  if (std::getenv("CORVANTA_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
  EXPECT_EQ(actual, ReadFile(path)) << golden;
}

// The copy's channels put in the file's form one at a time give the very files that
// saving them from their samples gives: halves of a step, a lone peak, zeros, tiny
// and huge values, a channel shorter than the recording.
TEST_F(RanvelTest, CopyInTheFilesFormIsTheCopyOfTheSamples) {
  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  WriteRecording(FDir + "/rec.cfg", setup);
  std::string files[2];
  for (int compact = 0; compact < 2; ++compact) {
    TWorkComtrade file;
    TWorkRecording rec;
    file.Load(FDir + "/rec.cfg", rec);
    const size_t count = static_cast<size_t>(rec.Count());
    TSignal halves(count), peak(count, 0.0), tiny(count), huge(count), zeros(count, 0.0), shorter(count / 2, 7.0);
    for (size_t s = 0; s < count; ++s) {
      halves[s] = (static_cast<double>(s % 7) - 3.0 + 0.5) * (1000.0 * 1.2 / 32767);  // k + 1/2 raw steps
      tiny[s] = 1e-300 * static_cast<double>(s);
      huge[s] = -1e300 + 1e285 * static_cast<double>(s);
    }
    peak[count / 3] = -5.5;
    halves[0] = 1000.0;  // the channel's factor: 1.2 x 1000 / 32767
    for (TSignal* signal : {&halves, &peak, &tiny, &huge, &zeros, &shorter}) {
      const int ch = rec.AddChannel("x", "y", "A", 0);
      rec.Signal(ch) = *signal;
    }
    // one channel made only for the copy
    const int made = rec.AddChannel("made", "", "V", 0);
    std::vector<int> order;
    if (compact)
      for (int ch = static_cast<int>(rec.Channels.size()) - 1; ch >= 0; --ch) order.push_back(ch);
    const std::string name = FDir + "/copy" + std::to_string(compact) + ".cfg";
    file.SaveCopy(rec, name, [&](int ch, TSignal& dst, TSampleExtremes& x) {
      if (ch != made) return false;
      dst.assign(count, 0.25);
      dst[1] = -3.75;
      x.Take(dst.data(), dst.size());
      return true;
    }, order);
    files[compact] = ReadFile(ChangeFileExt(name, ".dat")) + ReadFile(ChangeFileExt(name, ".inf"));
    for (const TWorkChannel& c : rec.Channels) EXPECT_TRUE(c.Samples.empty());
  }
  EXPECT_EQ(files[0].size(), files[1].size());
  EXPECT_TRUE(files[0] == files[1]);
  EXPECT_EQ(ReadFile(FDir + "/copy0.cfg"), ReadFile(FDir + "/copy1.cfg"));
}

// Everything a run writes it derives anew from the recording: replaced whole, through
// temporary files that are gone afterwards, but not flushed to disk. The same run in
// this process writes the very files of the program.
TEST_F(RanvelTest, ARunFlushesNoneOfTheFilesItDerives) {
  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  ASSERT_EQ(Locate(setup, 100, {"/W"}).Code & 25, 25);
  const std::string copyCfg = ReadFile(FDir + "/rec_X.cfg"), copyDat = ReadFile(FDir + "/rec_X.dat");
  for (const char* name : {"rec.LOC", "rec.LOC2", "rec_X.cfg", "rec_X.dat", "rec_X.hdr", "rec_X.inf"})
    ASSERT_EQ(std::remove((FDir + "/" + name).c_str()), 0) << name;
  const uint64_t flushes = SafeFileFlushCount();
  const int console = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  const int code = LocatorMain({"Ranvel", "/W", FDir + "/rec.cfg"});
  dup2(console, STDOUT_FILENO);
  close(null);
  close(console);
  EXPECT_EQ(code & 25, 25);
  EXPECT_EQ(SafeFileFlushCount(), flushes);
  EXPECT_EQ(ReadFile(FDir + "/rec_X.cfg"), copyCfg);
  EXPECT_EQ(ReadFile(FDir + "/rec_X.dat"), copyDat);
  for (const char* name : {"rec.LOC", "rec.LOC2", "rec_X.hdr", "rec_X.inf"}) EXPECT_TRUE(Exists(FDir + "/" + name)) << name;
  for (const auto& e : std::filesystem::directory_iterator(FDir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(RanvelTest, FilesOfOneRunMatchTheirGoldens) {
  TRecordingSetup setup;
  setup.Case = RanvelCase(1000);
  TRunResult run = Locate(setup, 100, {"/D", "/W"});
  ASSERT_EQ(run.Code & 25, 25) << run.Console();
  CheckGolden(Masked(ReadFile(FDir + "/rec.LOC2"), FDir), "golden_rec.LOC2");
  CheckGolden(Masked(ReadFile(FDir + "/rec.LOC"), FDir), "golden_rec.LOC");
  CheckGolden(ReadFile(FDir + "/rec_X.cfg"), "golden_rec_X.cfg");
  // The detailed log is named after the recording and ends with the report.
  std::string log = Cp1250ToUtf8(ReadFile(FDir + "/rec.OUT"));
  EXPECT_EQ(log.rfind("CommandLine: " CORVANTA_BIN_DIR "/Ranvel /D /W rec.cfg\r\nIlość parametrów: 3\r\n"
                      "Parametr 1= /D\r\nParametr 2= /W\r\nParametr 3= REC.CFG\r\nOtwieram plik rejestracji:rec.cfg\r\n",
                      0),
            0u)
      << log;
  EXPECT_NE(log.find("Zwracany result programu =27\r\n"), std::string::npos);
  const std::string report = Cp1250ToUtf8(ReadFile(FDir + "/rec.LOC"));
  EXPECT_EQ(log.substr(log.size() - report.size()), report);

  // The copy loads back with its auxiliary signals.
  TComtrade copy;
  copy.LoadFromFile(FDir + "/rec_X.cfg");
  ASSERT_EQ(copy.AnList().Count(), 6 + 2 + 12);
  EXPECT_EQ(copy.AnList()[6]->Name(), "Uo");
  EXPECT_EQ(copy.AnList()[7]->Name(), "Io");
  EXPECT_EQ(copy.AnList()[8]->Name(), "Rms Io");
  EXPECT_EQ(copy.AnList()[19]->Name(), "Stab");
  EXPECT_EQ(copy.GetProbCnt(), setup.Case.Count);

  // /D with the recording's name in the middle of the line: still named after it.
  std::remove((FDir + "/rec.OUT").c_str());
  run = RunRanvel({"/D", "rec.cfg", "-ft", "L1E"}, FDir);
  EXPECT_TRUE(Exists(FDir + "/rec.OUT"));
  EXPECT_FALSE(Exists(FDir + "/L1E.OUT"));
}

// The locator's files hold the same bytes whatever the locale of the process that runs
// it: report, result file, detailed log and the copy with its auxiliary signals.
TEST_F(RanvelTest, ItsFilesAreTheSameInACommaLocale) {
  auto locate = [](const std::string& Folder) {
    TRecordingSetup setup;
    setup.Case = RanvelCase(1000);
    setup.Case.Rf = 5;
    WriteRecording(Folder + "/rec.cfg", setup);
    WriteLine(Folder + "/rec.hdr", 100, setup.Case);
    EXPECT_EQ(LocatorMain({"Ranvel", "/D", "/W", Folder + "/rec.cfg"}) & 25, 25);
    // The log says how long the run took.
    const std::string log = Folder + "/rec.OUT";
    static const std::regex took("Czas wykonania programu : [0-9]+");
    WriteFileSafely(log, std::regex_replace(ReadFile(log), took, "Czas wykonania programu : N"));
  };
  testfiles::ExpectSameBytesInEveryLocale<TScopedProgramLocale>(FDir, {{"fault location", locate}});
}

}  // namespace
}  // namespace corvanta
