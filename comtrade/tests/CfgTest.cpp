// The .cfg reader and writer and the COMTRADE time texts.

#include "ComtradeCfg.h"
#include "ComtradeLang.h"
#include "ComtradeTestUtil.h"
#include "ComtradeText.h"
#include "InputFaults.h"
#include "Language.h"
#include "XObject.h"

namespace corvanta {
namespace {

// Returns the message of the exception LoadCfg throws, or an empty string when the load succeeds.
// The null message output means warnings are not collected here. The recording belongs to the
// caller, so its fields can be checked after a successful load.
std::string LoadError(const std::string& text, TComtrade& c) {
  try {
    LoadCfg(c, text, nullptr);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// What follows the channel lines in a complete 1997 file: line frequency, one rate of 1000 Hz
// ending at sample 10, start time, trigger time, data type and multiplier. A case that ends with
// it is complete apart from its channel lines, so the error can only come from those.
const char* const kTail1997 =
    "50\n1\n1000,10\n07/03/2024,12:30:15.250000\n07/03/2024,12:30:15.255000\nBINARY\n1.0\n";

// A missing revision field reads as 0, a text that is no number as 1997, and spaces around a
// number are ignored, so " 1 " gives 1.
TEST(Cfg, HeaderRevisionYear) {
  struct Case {
    const char* header;
    uint16_t rev;
  } cases[] = {{"st,dev", 0}, {"st,dev,abc", 1997}, {"st,dev,1999", 1999}, {"st,dev, 1 ", 1}};
  for (const Case& k : cases) {
    TComtrade c;
    // With no channels the body suits every revision, whose channel lines differ in length. The
    // date 07/03 is valid whether the day or the month comes first, so the revisions that read the
    // month first accept it too.
    std::string cfg = std::string(k.header) + "\n0,0A,0D\n50\n1\n1000,10\n07/03/2024,12:30:15.250000\n"
                      "07/03/2024,12:30:15.255000\nASCII\n1\n";
    EXPECT_EQ(LoadError(cfg, c), "") << k.header;
    EXPECT_EQ(c.FileParam.Rev_Year, k.rev) << k.header;
    EXPECT_EQ(c.FileParam.Station_Name, "st");
    EXPECT_EQ(c.DataFileFormat(), fmASCII);
  }
}

TEST(Cfg, ErrorsNameTheLine) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"st,dev,1997\n3,2A,2D\n", "Błąd w 2 linii pliku .cfg : Nie zgadza się ilość kanałów analogowych,cyfrowych i ich suma"},
      {"st,dev,1997\n3,2,1D\n", "Błąd w 2 linii pliku .cfg : pole \"2\" nie kończy się literą A"},
      {"st,dev,1997\n3,2A,1\n", "Błąd w 2 linii pliku .cfg : pole \"1\" nie kończy się literą D"},
      {"st,dev,1997\n1,1A,0D\n1,U,,,V,1,0,0,-1,1,1,1\n" + std::string(kTail1997),
       "Błąd w 3 linii pliku .cfg : Brak informacji - [Primary/Secoundary]"},
      {"st,dev,1997\n1,1A,0D\n1,U,,,V,1,0,0,-1,1,1,1,X\n" + std::string(kTail1997),
       "Błąd w 3 linii pliku .cfg : Błędne informacje [Primary/Secoundary] dozwolone parametry to P lub S"},
      {"st,dev,1997\n1,1A,0D\n1,U,,,V,1,0,0,-1,1,1,1, \n" + std::string(kTail1997),
       "Błąd w 3 linii pliku .cfg : Błędne informacje [Primary/Secoundary] dozwolone parametry to P lub S"},
      {"st,dev,1997\n1,0A,1D\n1,D1,,,7\n" + std::string(kTail1997),
       "Błąd w 3 linii pliku .cfg : Zła wartość w polu \"Nominal state\""},
      {"st,dev,1\n1,0A,1D\n1,D1\n" + std::string(kTail1997), "Błąd w 3 linii pliku .cfg : Brak pola \"Nominal state\""},
      // Impossible counts: more channels or rates than the file has lines.
      {"st,dev,1997\n2000000000,2000000000A,0D\n1,U\n", "Błąd w 2 linii pliku .cfg : Incorrect number of channels: 2000000000"},
      {"st,dev,1997\n1,-1A,2D\n", "Błąd w 2 linii pliku .cfg : Incorrect number of channels: 1"},
      {"st,dev,1997\n0,0A,0D\n50\n99999999\n1000,10\n", "Błąd w 4 linii pliku .cfg : Incorrect number of sample rates: 99999999"},
      {"st,dev,1997\n0,0A,0D\n50\n2\n1000,10\n1000,5\n",
       "Błąd w 6 linii pliku .cfg : Incorrect EndSample Value"},
      {"st,dev,1997\n0,0A,0D\n50\n1\n1000,10\n31/02/2024,12:00:00.000000\n",
       "Błąd w 6 linii pliku .cfg : 31/02/2024 is not valid date"},
      {"st,dev,1997\n0,0A,0D\n50\n1\n1000,10\n01/02/2024,12:00:00\n",
       "Błąd w 6 linii pliku .cfg : 12:00:00 is not valid Time"},
      {"", "Błąd w 0 linii pliku .cfg : za mało linii (jest 0, potrzeba 1)"},
      {"st,dev,1997\n1,1A,0D\n1,U,,,V,x,0,0,-1,1,1,1,P\n",
       "Błąd w 3 linii pliku .cfg : 'x' nie jest liczbą"},
      // Rates and counts that would give the samples times of no meaning.
      {"st,dev,1997\n0,0A,0D\n50\n-5\n1000,10\n", "Błąd w 4 linii pliku .cfg : Incorrect number of sample rates: -5"},
      {"st,dev,1997\n0,0A,0D\n50\n1\n1e308,10\n", "Błąd w 5 linii pliku .cfg : Incorrect sample rate 1e308"},
      {"st,dev,1997\n0,0A,0D\n50\n1\n1e-9,10\n", "Błąd w 5 linii pliku .cfg : Incorrect sample rate 1e-9"},
      {"st,dev,1997\n0,0A,0D\n50\n2\n1000,10\n2e9,20\n", "Błąd w 6 linii pliku .cfg : Incorrect sample rate 2e9"},
  };
  for (const Case& k : cases) {
    // A new recording for each case, so nothing left by a load that failed halfway reaches the
    // next one.
    TComtrade c;
    EXPECT_EQ(LoadError(k.text, c), k.error) << k.text;
  }
}

// A .cfg that is short of something, or holds a bad number, says after the line's number
// what is wrong with that line, in Polish and in English (the shipped translation).
struct TBadCfg {
  // The whole .cfg. Trailing commas count as empty fields, so "1,U1,," has 4 fields.
  std::string text;
  // The message expected when no translation file has been loaded.
  const char* polish;
  // The message expected after the English .lng file has been read; the numbers and quoted texts
  // in it must match the Polish one.
  const char* english;
};

// One table serves both language tests, so each message is checked for the same input in both. It
// is built on the first call and shared by reference. The number of fields needed depends on the
// revision: an analog line needs 13 in a 1997 file but only 6 when the header has no year.
const std::vector<TBadCfg>& BadCfgs() {
  static const std::vector<TBadCfg> cases = {
      {"st,dev,1997\n2,2A,0D\n1,U1,,,V,1,0,0,-1,1,1,1,P\n2,U2,,\n" + std::string(kTail1997),
       "Błąd w 4 linii pliku .cfg : linia kanału analogowego: za mało pól (jest 4, potrzeba 13)",
       "Error in line 4 of the .cfg file: analog channel line: too few fields (has 4, needs 13)"},
      {"st,dev\n1,1A,0D\n1,U1,,\n", "Błąd w 3 linii pliku .cfg : linia kanału analogowego: za mało pól (jest 4, potrzeba 6)",
       "Error in line 3 of the .cfg file: analog channel line: too few fields (has 4, needs 6)"},
      {"st\n", "Błąd w 1 linii pliku .cfg : linia nagłówka: za mało pól (jest 1, potrzeba 2)",
       "Error in line 1 of the .cfg file: header line: too few fields (has 1, needs 2)"},
      {"st,dev,1997\n0,0A\n", "Błąd w 2 linii pliku .cfg : linia liczby kanałów: za mało pól (jest 2, potrzeba 3)",
       "Error in line 2 of the .cfg file: channel count line: too few fields (has 2, needs 3)"},
      {"st,dev,1997\n1,0A,1D\n1\n", "Błąd w 3 linii pliku .cfg : linia kanału cyfrowego: za mało pól (jest 1, potrzeba 2)",
       "Error in line 3 of the .cfg file: digital channel line: too few fields (has 1, needs 2)"},
      {"st,dev,1997\n0,0A,0D\n50\n1\n1000\n",
       "Błąd w 5 linii pliku .cfg : linia częstotliwości próbkowania: za mało pól (jest 1, potrzeba 2)",
       "Error in line 5 of the .cfg file: sampling rate line: too few fields (has 1, needs 2)"},
      {"st,dev,1997\n0,0A,0D\n50\n1\n1000,10\n07/03/2024\n",
       "Błąd w 6 linii pliku .cfg : linia daty i czasu: za mało pól (jest 1, potrzeba 2)",
       "Error in line 6 of the .cfg file: date and time line: too few fields (has 1, needs 2)"},
      {"st,dev,1997\n0,0A,0D\n50\n", "Błąd w 3 linii pliku .cfg : za mało linii (jest 3, potrzeba 4)",
       "Error in line 3 of the .cfg file: too few lines (has 3, needs 4)"},
      {"st,dev,1997\nx,0A,0D\n", "Błąd w 2 linii pliku .cfg : 'x' nie jest liczbą całkowitą",
       "Error in line 2 of the .cfg file: 'x' is not an integer"},
      {"st,dev,1997\n1,1A,0D\n1,U,,,V,1.5x,0,0,-1,1,1,1,P\n", "Błąd w 3 linii pliku .cfg : '1.5x' nie jest liczbą",
       "Error in line 3 of the .cfg file: '1.5x' is not a number"},
      {"st,dev,1997\n1,1A,0D\n99999999999,U,,,V,1,0,0,-1,1,1,1,P\n",
       "Błąd w 3 linii pliku .cfg : 99999999999 poza zakresem -2147483648..2147483647",
       "Error in line 3 of the .cfg file: 99999999999 is out of range -2147483648..2147483647"},
  };
  return cases;
}

// The texts are registered but no translation is read, so the messages keep the Polish wording of
// the source.
TEST(Cfg, ABadLineSaysWhatItLacksInPolish) {
  TScopedDictionary dict;
  AddDataFileParsersLanguageGroup();
  for (const TBadCfg& k : BadCfgs()) {
    TComtrade c;
    EXPECT_EQ(LoadError(k.text, c), k.polish) << k.text;
  }
  // The writer of the first revision divides the primary by the secondary value.
  TComtrade c;
  test::BuildFixture(c);
  c.FileParam.Rev_Year = 1;
  // The fixture gives this channel 100; only zero makes the ratio impossible. The 1997 form writes
  // both values separately and needs no division.
  c.AnList().GetItem(0)->Secondary = 0;
  std::vector<std::string> lines;
  try {
    // The pair -1, -1 asks for the whole recording instead of a range of samples.
    StoreCfg(c, lines, fmBINARY, -1, -1, c.AnList(), c.CyfList());
    // Reached only if the writer returns without throwing.
    ADD_FAILURE() << "written";
  } catch (const EComtrade& e) {
    EXPECT_EQ(e.what(), c.AnList().GetItem(0)->Name() + " Primary/Secondary: dzielenie przez zero");
  }
}

// Runs the same files as the Polish test, but with the shipped translation read over the
// registered texts. A Polish text whose wording changes without its entry in the .lng file shows
// up here.
TEST(Cfg, ABadLineSaysWhatItLacksInEnglish) {
  TScopedRegNodeList reg;
  InitXObject();
  InitLanguage();
  TScopedDictionary dict;
  AddDataFileParsersLanguageGroup();
  InitInputFaults();
  // Stops the test at once if the file cannot be read; otherwise every case would fail with a
  // Polish message and hide the cause.
  ASSERT_TRUE(dict.Dictionary().UpDateFromFile(CORVANTA_LANG_DIR "/CorvantaV3_EN.lng"));
  for (const TBadCfg& k : BadCfgs()) {
    TComtrade c;
    EXPECT_EQ(LoadError(k.text, c), k.english) << k.text;
  }
}

TEST(Cfg, ChannelFields) {
  TComtrade c;
  test::Messages m;
  // The second channel has an empty offset and the skew "x". Both load as 0, unlike a bad
  // multiplier, which is an error. The first channel has a secondary value of 0 and a lower case
  // "p", and both are accepted.
  std::string cfg =
      "st,dev,1997\n3,2A,1D\n"
      "4,Ua,A,Linia,kV,0.01,1.5,3,-100,200,100,0,p\n"
      "5,Ub,BC,L,kV,0.02,,x,-5,5,1,1,S\n"
      "9,Wyl,,,1\n" +
      std::string(kTail1997);
  LoadCfg(c, cfg, m.Out());
  ASSERT_EQ(c.AnList().Count(), 2);
  TAnalogDescr* a = c.AnList().GetItem(0);
  // The index is the number written in the file, not the position in the list.
  EXPECT_EQ(a->Index, 4);
  EXPECT_EQ(a->PhaseIden(), "A");
  EXPECT_EQ(a->Opis(), "Linia");
  EXPECT_EQ(a->Units(), "kV");
  EXPECT_DOUBLE_EQ(a->Multipl, 0.01);
  EXPECT_DOUBLE_EQ(a->Offset, 1.5);
  EXPECT_DOUBLE_EQ(a->TimeSkew, 3);
  EXPECT_EQ(a->RangMin, -100);
  EXPECT_EQ(a->RangMax, 200);
  EXPECT_EQ(a->PS, svPrimary);
  TAnalogDescr* b = c.AnList().GetItem(1);
  EXPECT_EQ(b->Offset, 0);
  EXPECT_EQ(b->TimeSkew, 0);
  EXPECT_EQ(b->PS, svSecoundary);
  EXPECT_EQ(c.CyfList().GetItem(0)->NomState, true);
  EXPECT_EQ(c.CyfList().GetItem(0)->Index, 9);
  // A zero secondary value is only a warning when read; the channel is kept.
  EXPECT_TRUE(m.Contains("Comtrade warning : SecondaryRange=0 for signal Ua"));
  // The sample count comes from the end sample of the last rate, as no data file is read here.
  EXPECT_EQ(c.GetProbCnt(), 10);
  EXPECT_EQ(c.FileParam.UsStartPomTime.Mikro, 250000);

  TComtrade old;
  LoadCfg(old, "st,dev\n1,1A,0D\n1,U,,,V,0.01,0,0,-2047,2047\n50\n1\n1000,10\n"
               "03/04/2020,10:00:00.000000\n03/04/2020,10:00:00.000000\nBINARY\n",
          nullptr);
  // The short analog line of this revision has no primary and secondary fields. Both are set to
  // the largest value the channel can hold, 2047 * 0.01 = 20.47, so their ratio is 1.
  EXPECT_DOUBLE_EQ(old.AnList().GetItem(0)->Primary, 20.47);
  EXPECT_DOUBLE_EQ(old.AnList().GetItem(0)->Secondary, 20.47);
  // Without a multiplier line the sampling period in microseconds is used: 1000000 / 1000 Hz =
  // 1000.
  EXPECT_DOUBLE_EQ(old.FileParam.TimeMultiplier, 1000);
  EXPECT_EQ(old.FileParam.UsStartPomTime.Month, 3);  // month first in the first revision
  EXPECT_EQ(old.FileParam.UsStartPomTime.Day, 4);
}

// A rate count of 0 is still followed by one rate line. It becomes a single segment of frequency
// 0, which marks samples timed by their own stamps and still gives the sample count, here 1200.
TEST(Cfg, RatesAndMultiplier) {
  TComtrade c;
  test::Messages m;
  LoadCfg(c, "st,dev,1997\n0,0A,0D\n50\n0\n0,1200\n01/01/2020,00:00:00.000000\n01/01/2020,00:00:00.000000\nASCII\n",
          m.Out());
  EXPECT_EQ(c.RateList().Count(), 1);
  EXPECT_EQ(c.RateList().Items(0)->Freq, 0);
  EXPECT_EQ(c.GetProbCnt(), 1200);
  EXPECT_TRUE(c.RateList().IsVarPeriod());
  // Comparing the whole list also proves that nothing else was reported.
  EXPECT_EQ(m.Lines, std::vector<std::string>{"Ostrzeżenie: brak parametru \"TimeMultiplier\" w pliku cfg"});
  // A time-stamped set of the first revision counts in microseconds.
  EXPECT_EQ(c.FileParam.TimeMultiplier, 1);

  TComtrade d;
  LoadCfg(d, "st,dev,1997\n0,0A,0D\n50\n1\n4000,10\n01/01/2020,00:00:00.000000\n01/01/2020,00:00:00.000000\nBINARY\n",
          nullptr);
  // The period at 4000 Hz: 1000000 / 4000 = 250 microseconds.
  EXPECT_EQ(d.FileParam.TimeMultiplier, 250);
}

TEST(Cfg, AMultiplierThatMakesNoTimesCountsAsMissing) {
  // Time stamps times zero (or a negative or endless factor) are no times at all; the
  // default of a missing multiplier takes its place, with the same warning.
  struct Case {
    // The rate count line and the rate line together, joined by a line break.
    const char* rates;
    const char* multiplier;
    double expected;
  } cases[] = {{"0\n0,10", "0", 1}, {"1\n4000,10", "0", 250}, {"0\n0,10", "-2", 1}, {"0\n0,10", "1e300", 1},
               {"0\n0,10", "2.5", 2.5}};
  for (const Case& k : cases) {
    TComtrade c;
    test::Messages m;
    LoadCfg(c, std::string("st,dev,1999\n0,0A,0D\n50\n") + k.rates +
                   "\n01/01/2020,00:00:00.000000\n01/01/2020,00:00:00.000000\nASCII\n" + k.multiplier + "\n",
            m.Out());
    EXPECT_EQ(c.FileParam.TimeMultiplier, k.expected) << k.multiplier;
    // The warning must appear exactly when the default was used; 2.5 is the one usable multiplier
    // in the table, so it is kept without a warning.
    EXPECT_EQ(m.Contains("Ostrzeżenie: brak parametru \"TimeMultiplier\" w pliku cfg"), k.expected != 2.5)
        << k.multiplier;
  }
}

// The revision decides the order of day and month: 03/04 is 3 April in 1997 but 4 March in
// revision 0. "13/04/20" in revision 1 is still 13 April, since 13 cannot be a month. Two-digit
// years up to 50 fall in 2000 and from 51 in 1900. Fractions are read from the left, so ".5" is
// 500000 microseconds, and digits after the sixth are cut. 12 PM stays 12 and 12 AM becomes 0.
TEST(Cfg, TimeTexts) {
  struct Case {
    uint16_t rev;
    const char* date;
    const char* time;
    const char* expected;  // empty: the text is rejected
  } cases[] = {
      {1997, "03/04/2020", "10:20:30.000001", "03/04/2020,10:20:30.000001"},
      {0, "03/04/2020", "10:20:30.000001", "04/03/2020,10:20:30.000001"},
      {1, "13/04/20", "00:00:00.0", "13/04/2020,00:00:00.000000"},
      {1997, "01/02/51", "00:00:00.0", "01/02/1951,00:00:00.000000"},
      {1997, "01/02/50", "00:00:00.0", "01/02/2050,00:00:00.000000"},
      {1997, "01/01/2020", "10:20:30.5", "01/01/2020,10:20:30.500000"},
      {1997, "01/01/2020", "01:02:03.000004 PM", "01/01/2020,13:02:03.000004"},
      {1997, "01/01/2020", "12:00:00.000000 PM", "01/01/2020,12:00:00.000000"},
      {1997, "01/01/2020", "12:30:00.000000 AM", "01/01/2020,00:30:00.000000"},
      {1997, "01/01/2020", "05:55:30.075011123", "01/01/2020,05:55:30.075011"},
      {1997, "01/01/2020", "10:20:30", ""},
      {1997, "01/01/2020", "24:00:00.0", ""},
      {1997, "32/01/2020", "00:00:00.0", ""},
      {1997, "29/02/2021", "00:00:00.0", ""},
  };
  for (const Case& k : cases) {
    TUsTime t;
    std::string err;
    try {
      // Both parts share one try block, so a case is rejected when either its date or its time is
      // bad.
      t.LoadDateFromComTradeStr(k.rev, k.date);
      t.LoadTimeFromComTradeStr(k.rev, k.time);
    } catch (const std::exception& e) {
      err = e.what();
    }
    if (*k.expected) {
      EXPECT_EQ(err, "") << k.date << " " << k.time;
      // GetComtradeStr writes the day first whatever revision the text was read with, which is why
      // the revision 0 case comes back with its numbers swapped.
      EXPECT_EQ(t.GetComtradeStr(), k.expected);
      EXPECT_TRUE(t.ValidDate && t.ValidTime);
    } else {
      EXPECT_NE(err, "") << k.date << " " << k.time;
    }
  }
  TUsTime t;
  try {
    t.LoadTimeFromComTradeStr(1997, "25:00:00.0 PM");
  } catch (const std::exception& e) {
    // The message quotes the time without its PM suffix.
    EXPECT_STREQ(e.what(), "25:00:00.0 is not valid Time");
  }
  EXPECT_FALSE(t.ValidTime);

  // A time without a fraction gives 0 rather than the time of day.
  EXPECT_EQ(StrToTimeUsec("10:20:30"), 0);
  // The result is a fraction of a day, so times 86400 it gives seconds: 36000 + 1200 + 30.5 =
  // 37230.5.
  EXPECT_NEAR(StrToTimeUsec("10:20:30.5") * 86400, 10 * 3600 + 20 * 60 + 30.5, 1e-6);
  EXPECT_EQ(StrToDateDMY("25/12/2020"), DaysFromCivil(2020, 12, 25));
  // 25 cannot be a month, so the swapped order gives the same day.
  EXPECT_EQ(StrToDateDMY("12/25/2020"), DaysFromCivil(2020, 12, 25));
  try {
    StrToDateDMY("2020-12-25");
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid date 2020-12-25, expected date format is dd/mm/yyyy");
  }
}

TEST(Cfg, WriterForms) {
  TComtrade c;
  test::BuildFixture(c);
  c.FileParam.Rev_Year = 1997;
  c.FileParam.NominalLineFreq = 16.7;
  c.AnList().GetItem(0)->SetName("Ua, L1");
  std::vector<std::string> lines;
  StoreCfg(c, lines, fmBINARY, -1, -1, c.AnList(), c.CyfList());
  // Commas separate fields, so a comma inside a name is written as a dot: "REJ, 7" becomes "REJ.
  // 7".
  EXPECT_EQ(lines[0], "Stacja Łódź,REJ. 7,1997");
  EXPECT_EQ(lines[1], "5,02A,03D");
  EXPECT_EQ(lines[2].substr(0, 12), "1,Ua. L1,A,L");
  EXPECT_EQ(lines[7], "16.7");
  EXPECT_EQ(lines[8], "1");
  EXPECT_EQ(lines[9], "1000.000,10");
  EXPECT_EQ(lines.back(), "1.000000000000");

  // Samples 2 to 7 of the recording: renumbered rates, start moved by 2 ms.
  lines.clear();
  StoreCfg(c, lines, fmASCII, 2, 7, c.AnList(), c.CyfList());
  // The stop sample is not included, so 7 - 2 = 5 samples are written.
  EXPECT_EQ(lines[9], "1000.000,5");
  EXPECT_EQ(lines[10], "07/03/2024,12:30:15.252000");
  // The trigger is a fixed moment, so its time does not move with the start of the slice.
  EXPECT_EQ(lines[11], "07/03/2024,12:30:15.255000");
  EXPECT_EQ(lines[12], "ASCII");

  // A rate with no frequency set is written as a rate count of 0 and one line with frequency 0,
  // the form the reader takes for time-stamped samples. The slice from 100 to 300 holds 200
  // samples.
  TComtrade v;
  v.RateList().AddRate();
  v.RateList().SetSegmentEnd(0, 1000);
  v.FSetBufSize(1000);
  lines.clear();
  StoreCfg(v, lines, fmBINARY, 100, 300, v.AnList(), v.CyfList());
  EXPECT_EQ(lines[3], "0");
  EXPECT_EQ(lines[4], "0,200");
}

// The first revision is read month first, so it is written month first.
TEST(Cfg, FirstRevisionKeepsDates) {
  TComtrade c;
  test::BuildFixture(c);
  c.FileParam.Rev_Year = 1;
  std::vector<std::string> lines;
  StoreCfg(c, lines, fmBINARY, -1, -1, c.AnList(), c.CyfList());
  // The revision is padded to four digits.
  EXPECT_EQ(lines[0], "Stacja Łódź,REJ. 7,0001");
  // This form ends with the ratio of primary to secondary, 400 / 5 = 80, in place of the two
  // values and the P or S letter.
  EXPECT_EQ(lines[3], "2,Ia,A,,A,0.5000000000000000,1.5000000000000000,2.0000000000000000,-1000,1000,80");
  EXPECT_EQ(lines[10], "03/07/2024,12:30:15.250000");
  EXPECT_EQ(lines.back(), "BINARY");
  TComtrade back;
  LoadCfg(back, StoreCfg(c, fmBINARY, -1, -1, c.AnList(), c.CyfList()), nullptr);
  EXPECT_EQ(back.FileParam.UsStartPomTime.GetComtradeStr(), "07/03/2024,12:30:15.250000");
  EXPECT_EQ(back.FileParam.UsWzwTime.GetComtradeStr(), "07/03/2024,12:30:15.255000");
  EXPECT_EQ(back.FileParam.Rev_Year, 1);
  EXPECT_EQ(back.CyfList().GetItem(1)->NomState, true);
  // The fixture's multiplier of 1 is not written in this revision, so reading derives it again
  // from the 1000 Hz rate.
  EXPECT_EQ(back.FileParam.TimeMultiplier, 1000);
}

TEST(Cfg, GoldenFile) {
  TComtrade c;
  test::BuildFixture(c);
  std::string text = StoreCfg(c, fmBINARY, -1, -1, c.AnList(), c.CyfList());
  // ReadFile keeps every byte, so a change of line ends or of text encoding fails here as well.
  EXPECT_EQ(text, test::ReadFile(CORVANTA_TEST_DATA "/fixture.cfg"));
  // What is written reads back the same.
  TComtrade back;
  LoadCfg(back, text, nullptr);
  // Compares the second writing with the first, which covers every field the .cfg carries without
  // listing them.
  EXPECT_EQ(StoreCfg(back, fmBINARY, -1, -1, back.AnList(), back.CyfList()), text);
  EXPECT_EQ(back.FileParam.Station_Name, "Stacja Łódź");
}

}  // namespace
}  // namespace corvanta
