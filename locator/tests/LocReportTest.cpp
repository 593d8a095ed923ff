/*
 * Checks the text report and the result file that WriteLocReport and WriteLocResults make from a
 * finished run, with no recording read and nothing computed. SampleRun fills a TLocRun by hand
 * with numbers whose printed form can be worked out on paper, and each test starts from a fresh
 * one. The first test looks for Polish lines, the second loads the English dictionary and looks
 * for English ones, and the third reads the result file back, then turns the same run into an
 * error and writes it again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Cp1250.h"
#include "DateTime.h"
#include "IniFile.h"
#include "Language.h"
#include "LocReport.h"
#include "TempFolder.h"
#include "VkBase.h"

namespace corvanta {
namespace {

// A finished run put together by hand: a fault found in L2E, the healthy point only
// in the second pass, a negative distance.
TLocRun SampleRun() {
  TLocRun run;
  run.Rec.SampleRate = 1000;
  TDateTime day = 0;
  TryEncodeDate(2023, 10, 2, day);
  // A TDateTime counts days, so half a day is noon and the trigger falls at 12:00:00.050.
  run.Rec.StartTime = day + 0.5;
  run.Rec.TrigTime = run.Rec.StartTime + 0.05 / 86400.0;
  run.Rec.Station = "Stacja";
  run.Rec.RecDevId = "R1";
  for (const char* n : {"U1", "U2", "U3", "I1", "I2", "I3", "I0"}) run.Rec.AddChannel(n, "", n[0] == 'U' ? "kV" : "A", 300);
  run.FileChannelCount = 7;
  TComtrParam& p = run.P;
  p.RecFileName = "/data/r.cfg";
  p.UR = 0, p.US = 1, p.UT = 2, p.IR = 3, p.IS = 4, p.IT = 5, p.I0 = 6, p.U0 = 7;  // U0 rebuilt
  p.R1 = 0.1, p.X1 = 0.4, p.R0 = 0.3, p.X0 = -1, p.RM = 0, p.XM = 0, p.dl = 50;
  // The printed limit is the magnitude of this pair: sqrt(7.5^2 + 30^2) = 30.92 ohm.
  p.ZoneE = p.ZonePP = {7.5, 30};
  for (auto& l : p.Loops) l = {0, lsLowCurrent, 0};
  // 180 is a sample index: at 1000 Hz it lies 180 ms after the start, and the trigger at 50 ms
  // makes it t = 130 ms in the report.
  p.Loops[zwL2E] = {12.345, lsFault, 180};
  p.Loops[zwL23] = {20, lsOutside, 170};
  p.Selected = zwL2E;
  // The report gives the magnitudes of the two pairs: 3+j4 is 5.0 V and 0+j2 is 2.0 A.
  p.Fault = {"TZ", lsFault, 12.345, 180, {3, 4}, {0, 2}, {}, 1};
  p.Healthy = {"TG", lsUnstable, 150, 120, {6, 8}, {0, 1}, {}, 0};
  // Printed without its sign, as 3.2 km, which is 3.2 / 50 = 6.4 % of the line.
  p.DistanceNoCorr = -3.2;
  p.DistanceCorr = 3.26;
  p.Direction = 1;
  run.ResultCode = 14;
  run.CommandLine = "Ranvel -tf 130 /data/r.cfg";
  return run;
}

TEST(LocReport, ResultsOfAFoundFault) {
  TLocRun run = SampleRun();
  std::string r = WriteLocReport(run);
  const char* const expected[] = {
      "Czas wyzw.rejestr.     2023.paź.02 12:00:00,050\r\n",
      "R0 = 15.000 [Ohm]\r\nX1 = 20.000 [Ohm]\r\nX0 = ???\r\n",
      "I0: Nr kanału=7; Nazwa: I0 [A], \r\n",
      "U0: auto\r\n",
      "Wartość graniczna impedancji 30.92[om]\r\n",
      "Min.imped.pętli L1-E                    : ",
      "\r\nMin.imped.pętli L2-E  (t=130.00[ms])    : 12.35[om]    zwarcie\r\n",
      "\r\nMin.imped.pętli L23  (t=120.00[ms])     : 20.00[om]    Poza strefą.\r\n",
      "Wybrana pętla do obliczeń ............. : L2-E\r\nPunkt zwarcia\r\n"
      "  Impedancja .......................... : 12.35[om]\r\n"
      "  Napięcie pętli....................... : 5.0[V]\r\n"
      "  Prąd pętli........................... : 2.0[A]\r\n"
      "  Czas względny (od daty wyzwolenia)... : 130.0[ms]\r\n"
      "  Czas zegarowy .................... : 2023.paź.02 12:00:00,180\r\n"
      "  Wybór punktu TZ do obliczeń ...: manual\r\n"
      "Przed zwarciem\r\n  Impedancja .......................... : 150.00[om]\r\n",
      "Metoda bez korekcji.\r\n  Odległość  .......................... : 3.2 [km]\r\n"
      "    procent długości linii ............ : 6.4 [%]\r\n",
      "Metoda z korekcją rezystancji przejścia.\r\n  Odległość  .......................... : 3.3 [km]\r\n",
      "Kierunek zwarcia ...................... : do tyłu\r\n\r\n",
  };
  for (const char* e : expected) EXPECT_NE(r.find(e), std::string::npos) << e << "\n---\n" << r;
  EXPECT_EQ(r.find("Błąd"), std::string::npos);
}

// The report in English, from the locator's English file: nothing of it is Polish, its
// columns line up as the Polish ones do, and a voltage is in volts.
TEST(LocReport, SpeaksTheLanguageItIsTold) {
  InitLanguageReader();
  TScopedDictionary english;
  InitRanvelTexts();
  ASSERT_TRUE(english.Dictionary().UpDateFromFile(std::string(CORVANTA_BIN_DIR) + "/LANG/Ranvel_EN.lng"));
  TLocRun run = SampleRun();
  const std::string r = WriteLocReport(run);
  // "loop" is one letter shorter than "pętli", so the impedance line has one more space before its
  // colon.
  const char* const expected[] = {
      "Input file:             /data/r.cfg\r\n",
      "Recorder trigger time  2023.Oct.02 12:00:00,050\r\n",
      "\r\nMin.imped.loop L2-E  (t=130.00[ms])     : 12.35[ohm]   fault\r\n",
      "  Loop voltage ........................ : 5.0[V]\r\n",
      "  Choice of the point TZ for the computation ...: manual\r\n",
      "Fault direction ....................... : backward\r\n",
  };
  for (const char* e : expected) EXPECT_NE(r.find(e), std::string::npos) << e << "\n---\n" << r;
  // The sample's own texts, such as the station name, have no Polish letters, so the whole report
  // can be searched.
  for (const char* letter : {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż"}) EXPECT_EQ(r.find(letter), std::string::npos) << letter;
}

TEST(LocReport, ResultFileOfAFoundFaultAndOfAnError) {
  InitVkBase();
  TempFolder dir;
  const std::string path = dir / "r.LOC2";
  TLocRun run = SampleRun();
  WriteLocResults(run, path);
  TMemIniFile ini(path);
  EXPECT_EQ(ini.ReadString("LOC_RESULTS", "RET_CODE", ""), "14");
  EXPECT_EQ(ini.ReadString("LOC_RESULTS", "FAULT_TYPE", ""), "1");
  EXPECT_EQ(ini.ReadString("LOC_RESULTS", "FAULT_TYPE_TXT", ""), "L2E");
  EXPECT_EQ(ini.ReadString("LOC_RESULTS", "TF_VALID", ""), "1");
  EXPECT_EQ(ini.ReadString("LOC_RESULTS", "TF", ""), "02/10/2023,12:00:00.180000");
  EXPECT_EQ(ini.ReadString("LOC_RESULTS", "TH_VALID", ""), "0");  // found in the second pass only
  // The default "x" tells an empty value from a missing key.
  EXPECT_EQ(ini.ReadString("LOC_RESULTS", "TH", "x"), "");
  EXPECT_EQ(ini.ReadString("PARAMS", "COMMAND_LINE", ""), "Ranvel -tf 130 /data/r.cfg");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"FAULT_LOC", "PARAMS", "LOC_RESULTS"}));

  // An error after the fault point was found: no point is valid.
  run.ResultCode = -42;
  run.ResultText = "Floating point division by zero";
  // Same path as before, so the values of the found fault must be gone from the file.
  WriteLocResults(run, path);
  TMemIniFile err(path);
  EXPECT_EQ(err.ReadString("LOC_RESULTS", "FAULT_TYPE", ""), "-1");
  EXPECT_EQ(err.ReadString("LOC_RESULTS", "FAULT_TYPE_TXT", "x"), "");
  EXPECT_EQ(err.ReadString("LOC_RESULTS", "TF_VALID", ""), "0");
  EXPECT_EQ(err.ReadString("LOC_RESULTS", "RET_TXT", ""), "Floating point division by zero");
  std::string report = WriteLocReport(run);
  EXPECT_NE(report.find("\r\nFloating point division by zero\r\nBłąd, Kod=-42\r\n\r\n"), std::string::npos);

  // A folder that does not exist: the program ends with -1.
  try {
    // The run still carries -42, so a code of -1 can come only from the failed write.
    WriteLocResults(run, dir / "none/r.LOC2");
    ADD_FAILURE();
  } catch (const ELocOption& e) {
    EXPECT_EQ(e.Code, -1);
  }
}

}  // namespace
}  // namespace corvanta
