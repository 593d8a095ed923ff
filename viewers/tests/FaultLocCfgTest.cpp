// The fault locator's launch settings, line files and result files.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "DateTime.h"
#include "FaultLoc.h"
#include "LocaleBytes.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "UserLocale.h"

using namespace corvanta;

namespace {

// Checks the fault locator's file formats by writing settings, line parameters and results and
// reading them back, down to key order, encoding and defaults. Times are day counts with the time
// of day as a fraction, which is what this helper builds for the expected values. Several tests
// preset a field with a wrong value first, so that a reader which leaves it alone can be told from
// one which resets it. Others switch the locale, because the files must keep a decimal point
// whatever the user's settings.
TDateTime Stamp(int y, int mo, int d, int h, int mi, double s) {
  return double(DaysFromCivil(y, mo, d)) + (h * 3600 + mi * 60 + s) / 86400.0;
}

TEST(FaultLocCfg, EmptySectionGivesDefaultsAndPresetPaths) {
  TMemIniFile ini;
  ini.SetText("[_FAULT_LOC]\r\n");
  TFaultLocCfg cfg;
  cfg.ExeName = "/opt/corvanta/Ranvel";
  cfg.LineConfDir = "/data/Lines";
  // These two values must be overwritten by the defaults, while the two paths above must survive:
  // a missing key resets an option but leaves the caller's path.
  cfg.Params = "stale";
  cfg.WinTime = 3;
  ReadFaultLocCfg(ini, cfg);
  EXPECT_EQ(cfg.ExeName, "/opt/corvanta/Ranvel");
  EXPECT_EQ(cfg.LineConfDir, "/data/Lines");
  EXPECT_EQ(cfg.Params, "/w /d");
  EXPECT_DOUBLE_EQ(cfg.WinTime, 20.0);
  EXPECT_EQ(cfg.NumPeriods, 1);
  EXPECT_DOUBLE_EQ(cfg.Fn, 50.0);
  EXPECT_TRUE(cfg.LocExeVisible);
  EXPECT_FALSE(cfg.ForceTF);
  EXPECT_EQ(cfg.TF, 0);
}

TEST(FaultLocCfg, WriteKeepsOrderForcesParamsVisibleAndNeverWritesTimes) {
  TFaultLocCfg cfg;
  DefaultFaultLocCfg(cfg);
  cfg.ExeName = "/x/Ranvel";
  cfg.LineConfDir = "/x/Lines";
  cfg.Params = "/w";
  // Written as 1 all the same, as the expected text below shows.
  cfg.ParamsVisible = false;
  cfg.WinTime = 12.5;
  cfg.ForceTF = true;
  cfg.TF = Stamp(2010, 2, 1, 10, 20, 30.5);
  cfg.Fn = 60;
  TMemIniFile ini;
  WriteFaultLocCfg(ini, cfg);
  // The whole text is compared, so adding or moving a key breaks this test. FORCE_TF=1 appears
  // without a TF key although a time is set, and the empty line name leaves out LINE_NAME.
  EXPECT_EQ(ini.GetText(),
            "[_FAULT_LOC]\r\nEXE_NAME=/x/Ranvel\r\nLOC_EXE_VISIBLE=1\r\nLINE_CONF_DIR=/x/Lines\r\n"
            "PARAMS=/w\r\nPARAMS_VISIBLE=1\r\nSET_WIN_TIME=0\r\nWIN_TIME=12.5\r\n"
            "FORCE_NUM_PERIODS=0\r\nNUM_PERIODS=1\r\nFORCE_TF=1\r\nFORCE_TH=0\r\nFORCE_Fn=0\r\nFn=60\r\n\r\n");

  // Times written by hand are read; a bad one reads as 0.
  ini.WriteString("_FAULT_LOC", "TF", "01/02/2010,10:20:30.500000");
  ini.WriteString("_FAULT_LOC", "TH", "yesterday");
  TFaultLocCfg back;
  ReadFaultLocCfg(ini, back);
  // The tolerance is in days: 1e-9 of a day is about 0.09 ms.
  EXPECT_NEAR(back.TF, cfg.TF, 1e-9);
  EXPECT_EQ(back.TH, 0);
  EXPECT_DOUBLE_EQ(back.WinTime, 12.5);
  EXPECT_TRUE(back.ForceTF);
}

// The line last chosen is kept with the settings, so the window opens on it again; a
// file without it leaves the caller's line as it was.
TEST(FaultLocCfg, TheLineChosenIsKept) {
  TFaultLocCfg cfg;
  DefaultFaultLocCfg(cfg);
  cfg.LineConfDir = "/x/Lines";
  cfg.LineName = "/x/Lines/L100.hdr";
  TMemIniFile ini;
  WriteFaultLocCfg(ini, cfg);
  // LINE_NAME has a fixed place, directly after the line folder.
  EXPECT_NE(ini.GetText().find("LINE_CONF_DIR=/x/Lines\r\nLINE_NAME=/x/Lines/L100.hdr\r\n"), std::string::npos);
  TFaultLocCfg back;
  ReadFaultLocCfg(ini, back);
  EXPECT_EQ(back.LineName, "/x/Lines/L100.hdr");
  TFaultLocCfg other;
  other.LineName = "/y/kept.hdr";
  ReadFaultLocCfg(TMemIniFile(), other);
  EXPECT_EQ(other.LineName, "/y/kept.hdr");
}

TEST(FaultLocCfg, NumbersIgnoreACommaLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string the pointer refers to.
  std::string saved = old ? old : "C";
  // German is tried only if the Polish locale is not installed. With neither, the test still runs,
  // but in the locale already set, and the failure message says so.
  bool comma = std::setlocale(LC_NUMERIC, "pl_PL.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  TFaultLocCfg cfg;
  DefaultFaultLocCfg(cfg);
  cfg.WinTime = 12.5;
  TMemIniFile ini;
  WriteFaultLocCfg(ini, cfg);
  TFaultLocCfg back;
  ReadFaultLocCfg(ini, back);
  // The locale belongs to the whole process, so it is put back before the check and later tests do
  // not inherit it.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_DOUBLE_EQ(back.WinTime, 12.5) << (comma ? "comma locale" : "no comma locale installed");
}

// What the fault-location window writes for the locator holds the same bytes whatever
// the user's locale: a line's parameters and the launch settings beside a recording.
TEST(FaultLocCfg, ItsFilesAreTheSameInAPolishUsersLocale) {
  TempFolder dir;
  auto line = [](const std::string& Folder) {
    TLineObj l;
    l.Name = "Linia 1.5";
    // Fractions matter here: whole numbers would look the same with a decimal comma and prove
    // nothing.
    l.R1 = 0.125, l.X1 = 0.4, l.R0 = 0.375, l.X0 = 1.25, l.RM = 0.05, l.XM = 0.5;
    l.Dl = 12.5;
    l.Range = 97.5;
    l.IR = 4, l.IS = 5, l.IT = 6, l.UR = 1, l.US = 2, l.UT = 3;
    ASSERT_TRUE(l.SaveToFile(Folder + "/line.hdr", DotFormatSettings()));
  };
  auto launch = [](const std::string& Folder) {
    TFaultLocCfg cfg;
    DefaultFaultLocCfg(cfg);
    cfg.WinTime = 12.5;
    cfg.Fn = 16.7;
    cfg.ForceFn = true;
    cfg.NumPeriods = 3;
    TMemIniFile ini(Folder + "/faultloc.ini");
    WriteFaultLocCfg(ini, cfg);
    // Until this call the settings exist only in memory, and there would be no file to compare.
    ini.UpdateFile();
  };
  testfiles::ExpectSameBytesInEveryLocale<TScopedUserLocale>(
      dir.Path, {{"line parameters", line}, {"launch settings beside a recording", launch}});
}

TEST(FaultLocTimes, ComtradeStampsAndTimes) {
  struct Case {
    const char* Text;
    bool Ok;
    TDateTime Value;
  };
  // A time without a date gives only the fraction of a day: 10:20:30.5 is 37230.5 s / 86400, about
  // 0.4309. A space after the comma is accepted; missing seconds, a seventh decimal digit, or an
  // hour or day out of range are not.
  const Case cases[] = {
      {"01/02/2010,10:20:30.500000", true, Stamp(2010, 2, 1, 10, 20, 30.5)},
      {"10:20:30.5", true, (10 * 3600 + 20 * 60 + 30.5) / 86400.0},
      {"10:20:30", true, (10 * 3600 + 20 * 60 + 30) / 86400.0},
      {"00:00:00.000000", true, 0},
      {"31/12/2009, 23:59:59.999999", true, Stamp(2009, 12, 31, 23, 59, 59.999999)},
      {"25:00:00.0", false, 0},
      {"10:20", false, 0},
      {"10:20:30.1234567", false, 0},
      {"32/01/2010,10:20:30.5", false, 0},
      {"", false, 0},
      {"abc", false, 0},
  };
  for (const Case& c : cases) {
    TDateTime v = -1;
    std::string err;
    EXPECT_EQ(TryCmtrStrToDateTime(c.Text, v, err), c.Ok) << c.Text;
    if (c.Ok) EXPECT_NEAR(v, c.Value, 1e-10) << c.Text;
    else EXPECT_FALSE(err.empty()) << c.Text;
    // Runs for the bad texts too, whose Value is 0: this variant returns 0 where the other reports
    // an error.
    EXPECT_NEAR(CmtrStrToDateTimeOr0(c.Text), c.Value, 1e-10) << c.Text;
  }
}

TEST(FaultLocResults, ReadsSectionOrDefaults) {
  TempFolder dir;
  TLocResults r;
  std::string err;
  // A leftover from an earlier result; loading must clear it even when there is no file.
  r.RetCode = 7;
  // A missing file counts as loaded with defaults, so the return value does not tell whether the
  // locator wrote any results.
  ASSERT_TRUE(LoadLocResultsFromFile(dir / "missing.LOC2", r, err));
  EXPECT_EQ(r.RetCode, 0);

  WriteAll(dir / "other.LOC2", "[X]\r\nRET_CODE=5\r\n");
  ASSERT_TRUE(LoadLocResultsFromFile(dir / "other.LOC2", r, err));
  EXPECT_EQ(r.RetCode, 0);
  EXPECT_EQ(r.RetText, "");
  EXPECT_EQ(r.FaultType, 0);
  EXPECT_FALSE(r.ThValid);
  EXPECT_FALSE(r.TfValid);

  // The literal is split before "d" because a hex escape takes every hex digit that follows, and
  // "d" is one. The bytes are code page 1250, and the text comes back as UTF-8.
  WriteAll(dir / "rec.LOC2", "[LOC_RESULTS]\r\nRET_CODE=-4\r\nRET_TXT=B\xb3\xb9" "d linii\r\nFAULT_TYPE=2\r\n"
                             "TH_VALID=1\r\nTH=01/02/2010,10:20:30.400000\r\nTF_VALID=1\r\nTF=01/02/2010,10:20:30.500000\r\n");
  ASSERT_TRUE(LoadLocResultsFromFile(dir / "rec.LOC2", r, err));
  EXPECT_EQ(r.RetCode, -4);
  EXPECT_EQ(r.RetText, "Błąd linii");
  EXPECT_EQ(r.FaultType, 2);
  EXPECT_TRUE(r.ThValid && r.TfValid);
  EXPECT_NEAR(r.Tf - r.Th, 0.1 / 86400.0, 1e-10);
}

// The locator writes its console in UTF-8; one of an earlier installation in code page 1250.
TEST(FaultLocResults, ConsoleLinesOfEitherLocator) {
  // The function gets nothing but the bytes, so the encoding has to be recognised from them: C5 84
  // and F1 both stand for "ń" and must give the same text.
  const struct {
    std::string Bytes, Text;
  } cases[] = {
      {"Nieznany parametr -x w lini polece\xC5\x84 ", "Nieznany parametr -x w lini poleceń "},
      {"Nieznany parametr -x w lini polece\xF1 ", "Nieznany parametr -x w lini poleceń "},
      {"B\xB3\xB9" "d", "Błąd"},
      {"**** Ranvel 2.0.0  2015.01.09", "**** Ranvel 2.0.0  2015.01.09"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LocatorConsoleText(c.Bytes), c.Text) << c.Bytes;
}

TEST(FaultLocLine, InvalidFilesAndRoundTrip) {
  TempFolder dir;
  const TFormatSettings dot = DotFormatSettings();

  WriteAll(dir / "nosettings.hdr", "[OTHER]\r\nA=1\r\n");
  TLineObj none(dir / "nosettings.hdr", dot);
  EXPECT_FALSE(none.Valid);
  // Without a LINE.NAME the name comes from the file name, minus folder and extension.
  EXPECT_EQ(none.Name, "nosettings");

  // R1 is not a number, which makes the line invalid, yet the name and IR are kept.
  WriteAll(dir / "bad.hdr", "[SETTINGS]\r\nLINE.NAME=L1\r\nLOC.IR=3\r\nLOC.R1=abc\r\nLOC.X1=0.4\r\n");
  TLineObj bad(dir / "bad.hdr", dot);
  EXPECT_FALSE(bad.Valid);
  EXPECT_EQ(bad.Name, "L1");
  EXPECT_EQ(bad.IR, 3);  // what was read before the error stays

  WriteAll(dir / "line1.hdr", "[SETTINGS]\r\nLOC.R1=0.12\r\n[KEEP]\r\nX=y\r\n");
  TLineObj line(dir / "line1.hdr", dot);
  ASSERT_TRUE(line.Valid);
  EXPECT_EQ(line.Name, "line1");
  EXPECT_DOUBLE_EQ(line.R1, 0.12);
  // Keys absent from a valid file take defaults: 150 for the range and -1 for the U0 channel.
  EXPECT_DOUBLE_EQ(line.Range, 150);
  EXPECT_EQ(line.U0, -1);
  line.Descr = "Łódź – Kraków";
  line.Dl = 42.5;
  line.UT = 6;
  // Saving updates the existing file rather than replacing it, so sections the line does not know,
  // such as [KEEP], survive.
  ASSERT_TRUE(line.SaveToFile(dir / "line1.hdr", dot));
  std::string text = ReadAll(dir / "line1.hdr");
  EXPECT_NE(text.find("[KEEP]\r\nX=y"), std::string::npos);
  EXPECT_NE(text.find("LOC.dl=42.5\r\nLOC.RANGE=150\r\n"), std::string::npos);
  EXPECT_NE(text.find("LINE.DESCR=\xa3\xf3" "d\x9f \x96 Krak\xf3w"), std::string::npos);  // code page 1250
  EXPECT_LT(text.find("LINE.NAME"), text.find("LOC.IR"));
  EXPECT_LT(text.find("LOC.U0"), text.find("LOC.I0"));

  TLineObj back(dir / "line1.hdr", dot);
  EXPECT_TRUE(back.Valid);
  EXPECT_EQ(back.Descr, "Łódź – Kraków");
  EXPECT_DOUBLE_EQ(back.Dl, 42.5);
  EXPECT_EQ(back.UT, 6);

  // A file that cannot be written keeps the old name.
  EXPECT_FALSE(back.SaveToFile(dir / "no/such/folder/x.hdr", dot));
  // FileName changes only when a save succeeds; otherwise the object would point to a file that
  // was never written.
  EXPECT_EQ(back.FileName, dir / "line1.hdr");
  std::string err;
  EXPECT_TRUE(back.LoadFromFile(dir / "absent.hdr", dot, err));  // a missing file reads as empty
  // Loading reports success, but Valid, true until now, drops to false because the settings
  // section is missing. Callers need to check both.
  EXPECT_FALSE(back.Valid);
}

}  // namespace
