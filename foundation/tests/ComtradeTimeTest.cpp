/*
 * Checks the conversion of Comtrade date and time texts to day numbers and back, along with
 * display formats, durations and small text helpers. Parsing goes from text to a record of
 * calendar fields and from there to a count of days since 30/12/1899 with the time as fraction;
 * writing goes the other way and rounds to whole microseconds. The Try functions report through a
 * return value and an error text, their plain counterparts throw. Most expectations are tables run
 * by one loop. The locale and the dictionary are shared by the whole process, so the tests that
 * switch them come with scope objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CommaLocale.h"
#include "Exception.h"
#include "Language.h"
#include "VkBase.h"

namespace corvanta {
namespace {

// A failed encode is reported, but the function still returns, so comparisons that follow may fail
// as well.
TDateTime Date(int y, int m, int d) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, v));
  return v;
}

// The fields are not range checked. Time(6, 0, 0) is 21600 / 86400 = 0.25, and `us` may carry
// parts of a microsecond.
TDateTime Time(int h, int n, int s, double us = 0) {
  return (h * 3600.0 + n * 60.0 + s) / SecsPerDay + us / microSecPerDay;
}

TEST(ComtradeTime, DateParsing) {
  struct Case {
    // Decides the field order: 0 and 1 read the month first, 1999 and 2013 the day first. Only the
    // month-first reading falls back to the other order, so "25/03/1999" passes with 1 while
    // "03/25/1999" fails with 1999.
    int16_t rev;
    const char* text;
    bool ok;
    // Short years are completed: 50 becomes 2050, 51 becomes 1951, and 123 becomes 1900 + 123 =
    // 2023. A year written as 0000 is refused and not taken for 2000. In refused rows these fields
    // are not compared.
    int y, m, d;
  } cases[] = {
      {1999, "07/03/2008", true, 2008, 3, 7},
      {1, "07/03/2008", true, 2008, 7, 3},  // first revision: month first
      {0, "07/03/2008", true, 2008, 7, 3},
      {1, "03/25/1999", true, 1999, 3, 25},  // month first with a day above 12
      {1, "25/03/1999", true, 1999, 3, 25},  // day first when the first field cannot be a month
      {1, "25/13/1999", false, 0, 0, 0},
      {1999, "03/25/1999", false, 0, 0, 0},
      {1999, "1/2/99", true, 1999, 2, 1},
      {1999, "1-2-50", true, 2050, 2, 1},
      {1999, "1.2.51", true, 1951, 2, 1},
      {1999, "1:2:123", true, 2023, 2, 1},
      {1999, "1//2--2000", true, 2000, 2, 1},  // runs of separators count as one
      {1999, "29/02/2000", true, 2000, 2, 29},
      {1999, "29/02/1900", false, 0, 0, 0},
      {1999, "31/02/2001", false, 0, 0, 0},
      {1999, "0/02/2001", false, 0, 0, 0},
      {1999, "32/01/2001", false, 0, 0, 0},
      {1999, "01/00/2001", false, 0, 0, 0},
      {1999, "01/02", false, 0, 0, 0},
      {1999, "aa/02/2001", false, 0, 0, 0},
      {1999, "", false, 0, 0, 0},
      {1999, "01/02/0000", false, 0, 0, 0},
      {1999, "01/02/70000", false, 0, 0, 0},
      {1999, "01/02/2001\r\n", true, 2001, 2, 1},
      {2013, " 5/ 6/2013", true, 2013, 6, 5},
  };
  for (const Case& c : cases) {
    TFineSystemTime d;
    // A leftover that must be gone after a successful parse.
    d.Hour = 5;
    // A marker that shows whether a successful parse leaves the caller's error text alone.
    std::string err = "old";
    EXPECT_EQ(TryStrToCmtrDate(c.rev, c.text, d, err), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(d.Year, c.y) << c.text;
      EXPECT_EQ(d.Month, c.m) << c.text;
      EXPECT_EQ(d.Day, c.d) << c.text;
      EXPECT_EQ(d.Hour, 0) << c.text;  // the whole record is cleared
      EXPECT_EQ(err, "old");
    } else {
      // The text is quoted whole and unchanged, so an empty input gives a message that starts with
      // a space.
      EXPECT_EQ(err, std::string(c.text) + " is not valid date");
    }
  }
}

TEST(ComtradeTime, TimeParsing) {
  // The hour is judged first and has its own message, and a text without a colon fails there: "7"
  // is an invalid hour. Faults in the later fields give the general message. The AM or PM mark is
  // taken off before the text is quoted, so "7 PM" is reported as "7".
  struct Case {
    const char* text;
    bool ok;
    int h, n, s;
    // Digits beyond the sixth are kept as a fraction: .1234567 is 123456.7 microseconds.
    double us;
    const char* err;
  } cases[] = {
      {"12:30:15.5", true, 12, 30, 15, 500000, ""},
      {"12:30:15.000001", true, 12, 30, 15, 1, ""},
      {"12:30:15.1234567", true, 12, 30, 15, 123456.7, ""},
      {"01:02", true, 1, 2, 0, 0, ""},
      {"1:2:3", true, 1, 2, 3, 0, ""},
      {"11:30 PM", true, 23, 30, 0, 0, ""},
      {"11:30 AM", true, 11, 30, 0, 0, ""},
      {"12:30 PM", true, 12, 30, 0, 0, ""},  // noon
      {"12:30 AM", true, 0, 30, 0, 0, ""},   // half past midnight
      {"7", false, 0, 0, 0, 0, "invalid hour 7"},
      {"24:00:00", false, 0, 0, 0, 0, "invalid hour 24:00:00"},
      {"123:00:00", false, 0, 0, 0, 0, "invalid hour 123:00:00"},
      {"x:00", false, 0, 0, 0, 0, "invalid hour x:00"},
      {"7 PM", false, 0, 0, 0, 0, "invalid hour 7"},
      {"", false, 0, 0, 0, 0, "invalid hour "},
      {"13:30 PM", false, 0, 0, 0, 0, "13:30 is not valid Time"},
      {"12:60:00", false, 0, 0, 0, 0, "12:60:00 is not valid Time"},
      {"12:30:60", false, 0, 0, 0, 0, "12:30:60 is not valid Time"},
      {"12:3a:00", false, 0, 0, 0, 0, "12:3a:00 is not valid Time"},
      {"12:30:15.5x", false, 0, 0, 0, 0, "12:30:15.5x is not valid Time"},
      {"12:30:15.-5", false, 0, 0, 0, 0, "12:30:15.-5 is not valid Time"},
  };
  for (const Case& c : cases) {
    TFineSystemTime d;
    // The time parser must leave the date fields alone, while the date parser clears the whole
    // record. Code that fills one record with both has to parse the date first.
    d.Year = 2008;
    d.Month = 3;
    d.Day = 7;
    std::string err;
    EXPECT_EQ(TryStrToCmtrTime(1999, c.text, d, err), c.ok) << c.text;
    EXPECT_EQ(d.Year, 2008);  // date fields kept
    if (c.ok) {
      EXPECT_EQ(d.Hour, c.h) << c.text;
      EXPECT_EQ(d.Min, c.n) << c.text;
      EXPECT_EQ(d.Sec, c.s) << c.text;
      EXPECT_NEAR(d.usec, c.us, 1e-6) << c.text;
    } else {
      EXPECT_EQ(err, c.err) << c.text;
    }
  }
}

TEST(ComtradeTime, DateTimeParsingAndValues) {
  TFineSystemTime d;
  std::string err;
  // A space does not separate date from time. The comma is looked for before either half is
  // parsed, so this message comes first.
  EXPECT_FALSE(TryStrToCmtrDateTime(1999, "07/03/2008 12:30:15.5", d, err));
  EXPECT_EQ(err, "missing comma, expected input format: dd/mm/yyyy,hh:mm:ss.zzzzzz");
  EXPECT_FALSE(TryStrToCmtrDateTime(1999, "31/02/2008,12:30:15.5", d, err));
  EXPECT_EQ(err, "31/02/2008 is not valid date");
  // The error of the failing half is passed on as it is and quotes that half only, without the
  // date.
  EXPECT_FALSE(TryStrToCmtrDateTime(1999, "07/03/2008,25:30", d, err));
  EXPECT_EQ(err, "invalid hour 25:30");
  ASSERT_TRUE(TryStrToCmtrDateTime(1999, "07/03/2008,12:30:15.5", d, err));

  TDateTime v = 0;
  ASSERT_TRUE(cmtrTryStrToDateTime("07/03/2008,12:30:15.5", v, err, 1999));
  // The value is the sum of both halves: day 39514 plus 45015.5 seconds as a fraction of a day.
  EXPECT_DOUBLE_EQ(v, Date(2008, 3, 7) + Time(12, 30, 15, 500000));
  EXPECT_EQ(Date(2008, 3, 7), 39514.0);
  // A double near 39514 has steps of about 0.6 microseconds, too coarse for the tolerance below,
  // so this overload is checked in long double.
  long double ex = 0;
  ASSERT_TRUE(cmtrTryStrToDateTime("07/03/2008,12:30:15.000001", ex, err, 1999));
  // 12:30:15 is 45015 seconds, so one microsecond more makes 45015000001.
  EXPECT_NEAR(static_cast<double>((ex - 39514.0L) * microSecPerDay), 45015000001.0, 1e-3);
  ASSERT_TRUE(cmtrTryStrToDate("07/03/2008", v, err, 1999));
  EXPECT_EQ(v, 39514.0);
  ASSERT_TRUE(cmtrTryStrToTime("06:00", v, err, 1999));
  EXPECT_EQ(v, 0.25);
  EXPECT_EQ(cmtrStrToTime("18:00", 1999), 0.75);
  // 30/12/1899 is day 0, which leaves just the half day.
  EXPECT_DOUBLE_EQ(cmtrStrToDateTime("30/12/1899,12:00", 1999), 0.5);

  // Turns a thrown Exception into its text. "no error" makes a missing throw fail the comparison
  // instead of passing unnoticed.
  auto message = [](auto f) {
    try {
      f();
    } catch (const Exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // The throwing forms put their own name in front of the text that the Try form would return.
  EXPECT_EQ(message([] { cmtrStrToTime("7", 1999); }), "CmtrStrToTime: invalid hour 7");
  EXPECT_EQ(message([] { cmtrStrToDateTime("7", 1999); }),
            "CmtrStrToDateTime: missing comma, expected input format: dd/mm/yyyy,hh:mm:ss.zzzzzz");
  TFineSystemTime bad;
  // A record as constructed is not a valid date and must be filled before it is converted.
  EXPECT_EQ(message([&] { CmtrDtToDate(bad); }), "invalid cmtr date");
  bad = {2000, 1, 1, 24, 0, 0, 0};
  EXPECT_EQ(message([&] { CmtrDtToTime(bad); }), "invalid cmtr time");
  // Microseconds must stay below a full second; 1e6 is refused and not carried into the seconds.
  bad = {2000, 1, 1, 1, 0, 0, 1e6};
  EXPECT_FALSE(TryCmtrToTime(bad, v));
}

TEST(ComtradeTime, Writing) {
  // Below day 0 the fraction still counts forward within its day: -1.25 is day -1, 29/12/1899,
  // plus a quarter of a day, 06:00.
  struct Case {
    // Rounding comes before the split into fields, so a carry can run up to the date. 0.3
    // microseconds before midnight gives 00:00:00 of the next day, 0.7 before it gives
    // 23:59:59.999999. Rounding only the last field could leave a second of 60 or the old date.
    long double value;
    const char* text;
  } cases[] = {
      {39514.0L + Time(12, 30, 15, 500000), "07/03/2008,12:30:15.500000"},
      {39514.0L, "07/03/2008,00:00:00.000000"},
      // 0.4 us below a whole second: the next second.
      {39514.0L + (45015.0L * 1e6L - 0.4L) / microSecPerDay, "07/03/2008,12:30:15.000000"},
      // at a minute and an hour boundary
      {39514.0L + (45059.0L * 1e6L + 999999.6L) / microSecPerDay, "07/03/2008,12:31:00.000000"},
      {39514.0L + (46799.0L * 1e6L + 999999.7L) / microSecPerDay, "07/03/2008,13:00:00.000000"},
      // less than half a microsecond before midnight: midnight of the next day
      {39515.0L - 0.3L / microSecPerDay, "08/03/2008,00:00:00.000000"},
      {39515.0L - 0.7L / microSecPerDay, "07/03/2008,23:59:59.999999"},
      {39514.0L + (36000.0L * 1e6L + 999600.0L) / microSecPerDay, "07/03/2008,10:00:00.999600"},
      {0.0L, "30/12/1899,00:00:00.000000"},
      {-1.25L, "29/12/1899,06:00:00.000000"},
      {2958465.5L, "31/12/9999,12:00:00.000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CmtrDateTimeToStrEx(1999, c.value), c.text) << static_cast<double>(c.value);
    // Date and time written separately must carry alike, or a value just before midnight would
    // pair the old date with 00:00:00. The revision does not alter the written order: 1 gives the
    // same day-first text as 1999.
    EXPECT_EQ(CmtrDateToStr(1, c.value) + "," + CmtrTimeToStr(1, c.value), c.text);
  }
  // The double overloads at a resolution a double can hold.
  const double v = 39514.0 + Time(12, 30, 15, 500000);
  EXPECT_EQ(CmtrDateTimeToStr(1, v), "07/03/2008,12:30:15.500000");
  // 0.1 microsecond is less than half a step of a double at this size, so the argument is already
  // 39515.
  EXPECT_EQ(CmtrDateTimeToStr(1999, 39515.0 - 0.1 / microSecPerDay), "08/03/2008,00:00:00.000000");
  EXPECT_EQ(CmtrFormatDate(2008, 3, 7), "07/03/2008");
  EXPECT_EQ(CmtrFormatTime(1, 2, 3, 45), "01:02:03.000045");
  EXPECT_THROW(CmtrTimeToStr(1, std::numeric_limits<double>::quiet_NaN()), Exception);
  // Written out by hand because the text of the exception is checked too; ADD_FAILURE is reached
  // only if nothing is thrown.
  try {
    CmtrTimeToStr(1, std::numeric_limits<long double>::infinity());
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "wyjątek w CmtrTimeToStr.DateTimeToSec: Invalid floating point operation");
  }
}

TEST(ComtradeTime, ParseWriteRoundTrip) {
  // The values next to midnight are the hard ones: .999999 must not carry into the next year, and
  // .000001 must not vanish. Revision 2013 reads day first, which matches the written order.
  for (const char* text : {"07/03/2008,12:30:15.500000", "31/12/1999,23:59:59.999999", "01/01/2000,00:00:00.000001",
                           "29/02/2024,08:07:06.054321"}) {
    long double v = 0;
    std::string err;
    ASSERT_TRUE(cmtrTryStrToDateTime(text, v, err, 2013)) << err;
    EXPECT_EQ(CmtrDateTimeToStrEx(2013, v), text);
  }
}

TEST(ComtradeTime, Arithmetic) {
  EXPECT_EQ(DateTimeToMSec(0.5L), 43200000.0L);
  EXPECT_EQ(MSecToDateTime(43200000.0L), 0.5L);
  EXPECT_EQ(DateTimeToSec(0.25L), 21600.0L);
  EXPECT_EQ(SecToDateTime(21600.0), 0.25);
  // Cuts toward zero; rounding down would give -3.
  EXPECT_EQ(TruncFloat(-2.7L), -2.0L);
  EXPECT_NEAR(static_cast<double>(GetSubSecond((36000.25L) / SecsPerDay)), 0.25, 1e-9);
  EXPECT_EQ(TrimMsec(0.0), 0.0);
  // Removes everything below a whole second: 36000.75 becomes 36000. Multiplying by SecsPerDay
  // allows the comparison in seconds.
  EXPECT_NEAR(static_cast<double>(TrimMsec((36000.75L) / SecsPerDay) * SecsPerDay), 36000.0, 1e-6);
  // Keeps whole milliseconds and cuts the rest; rounding .1237 would give .124.
  EXPECT_NEAR(static_cast<double>(TrimUsec((36000.1237L) / SecsPerDay) * SecsPerDay), 36000.123, 1e-6);
}

TEST(ComtradeTime, DisplayTexts) {
  TFormatSettings fs;  // the defaults of tools without windows
  const TDateTime v = Date(2008, 3, 7) + Time(13, 4, 5, 123456);
  EXPECT_EQ(GetTimeFormatStr(0, fs), "hh:mm:ss");
  EXPECT_EQ(GetTimeFormatStr(3, fs), "hh:mm:ss.zzz");
  EXPECT_EQ(GetDateTimeFormatStr(0, fs), "yyyy/mm/dd hh:mm:ss");
  EXPECT_EQ(FormatShortDate(v, fs), "2008-03-07");
  // The slashes in the format stand for the date separator, here a dash. "mm" after the hours
  // means minutes, so it gives 04 and not the month 03.
  EXPECT_EQ(FormatDateTime(GetDateTimeFormatStr(3, fs), v, fs), "2008-03-07 13:04:05.123");
  // Single letters print without padding, and text in either kind of quotes is copied as it
  // stands.
  EXPECT_EQ(FormatDateTime("d/m/yy h:n:s z 'at' \"x\"", v, fs), "7-3-08 13:4:5 123 at x");
  EXPECT_EQ(TimeToStrUs(v, fs), "13:04:05 123456 us");
  EXPECT_EQ(TimeToStrPrec(2, v, fs), "13:04:05.12");
  // Places beyond the microseconds are filled with zeros.
  EXPECT_EQ(TimeToStrPrec(8, v, fs), "13:04:05.12345600");
  EXPECT_EQ(TimeToStrPrec(3, Time(1, 0, 0, 5000), fs), "01:00:00.005");

  TFormatSettings us = fs;
  // The AMPM mark in the short time format is what switches the time texts to twelve hours: 13:04
  // becomes 01:04 PM.
  us.ShortTimeFormat = "h:nn AMPM";
  us.ShortDateFormat = "m/d/yyyy";
  us.DateSeparator = '/';
  EXPECT_EQ(GetTimeFormatStr(0, us), "hh:mm:ss AMPM");
  EXPECT_EQ(TimeToStrUs(v, us), "01:04:05 PM 123456 us");
  EXPECT_EQ(FormatShortDate(v, us), "3/7/2008");

  EXPECT_EQ(DateToStrByUnit(tgDay, v, fs), "2008-03-07");
  EXPECT_EQ(DateToStrByUnit(tgMonth, v, fs), "2008-03");
  EXPECT_EQ(DateToStrByUnit(tgYears, v, fs), "2008");
  EXPECT_EQ(DateToStrByUnit(static_cast<TTimeUnit>(11), v, fs), "");
}

TEST(ComtradeTime, StrToTimeEx) {
  TFormatSettings fs;
  const TDateTime t = Time(12, 34, 56, 123456);
  EXPECT_NEAR(StrToTimeEx("12:34:56 123456 us", fs), t, 1e-12);
  EXPECT_NEAR(StrToTimeEx("12:34:56.123456", fs), t, 1e-12);
  // Compared exactly: both spellings must lead to the same double, not merely a close one.
  EXPECT_EQ(StrToTimeEx("12:34:56 123456 us", fs), StrToTimeEx("12:34:56.123456", fs));
  EXPECT_EQ(StrToTimeEx("12:34", fs), Time(12, 34, 0));
  EXPECT_NEAR(StrToTimeEx(TimeToStrUs(t, fs), fs), t, 1e-12);
  EXPECT_NEAR(StrToTimeEx(TimeToStrPrec(6, t, fs), fs), t, 1e-12);
  TFormatSettings us = fs;
  us.ShortTimeFormat = "h:nn AMPM";
  EXPECT_NEAR(StrToTimeEx(TimeToStrUs(t + 0.0, us), us), t, 1e-12);
  // With a twelve-hour format the mark stands between the seconds and the microseconds, as
  // TimeToStrUs writes it.
  EXPECT_NEAR(StrToTimeEx("01:00:00 PM 000001 us", us), Time(13, 0, 0, 1), 1e-12);
  EXPECT_NEAR(StrToTimeEx("01:00:00.5 pm", us), Time(13, 0, 0, 500000), 1e-12);
  EXPECT_NEAR(StrToTimeEx("12:00:00 AM", us), 0.0, 1e-12);
  // Wrong texts throw instead of giving a partly read time: empty or non-numeric input, a field
  // too many, values out of range, and stray characters after the fraction.
  for (const char* bad : {"", "ab:cd", "25:00", "12:00:00:00", "12:61", "13:00 PM", "12:00:00.5x1"}) EXPECT_THROW(StrToTimeEx(bad, fs), Exception) << bad;
  // The process format stays as it was.
  const TFormatSettings before = LocaleFormatSettings();
  StrToTimeEx("12:34:56.5");
  EXPECT_EQ(LocaleFormatSettings().ShortTimeFormat, before.ShortTimeFormat);
  EXPECT_EQ(LocaleFormatSettings().DecimalSeparator, before.DecimalSeparator);
}

TEST(ComtradeTime, TimeSpanToStr) {
  // tgAuto drops zero parts from the end but keeps the minutes, so 13 hours are "13:00". Whole
  // days do not show: 5.0 gives an empty text, as zero does. Finer parts are cut and not rounded,
  // so 999600 microseconds are ".999" in milliseconds.
  struct Case {
    TTimeUnit unit;
    TDateTime value;
    const char* text;
  } cases[] = {
      {tgAuto, Time(1, 2, 3, 4000), "1:02:03.004"}, {tgAuto, Time(1, 2, 3), "1:02:03"},
      {tgAuto, Time(1, 2, 0), "1:02"},              {tgAuto, Time(13, 0, 0), "13:00"},
      {tgAuto, Time(0, 0, 0), ""},                  {tgAuto, 5.0, ""},
      {tgUsec, Time(1, 2, 3, 4005), "1:02:03.004005us"}, {tgMsec, Time(1, 2, 3), "1:02:03.000"},
      {tgSec, Time(1, 2, 3, 999000), "1:02:03"},    {tgMin, Time(1, 2, 3), "1:02"},
      {tgHour, Time(1, 2, 3), "1:00"},              {tgDay, Time(1, 2, 3), ""},
      {tgMsec, 39514.0 + Time(10, 0, 0, 999600), "10:00:00.999"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeSpanToStr(c.unit, c.value), c.text) << c.text;
}

TEST(ComtradeTime, DurationToStr) {
  // The text starts at the largest part that is not zero, and zeros after it stay: 3600.000001
  // gives "1g 0min 0s 000001us". 3725.25 is 3600 + 120 + 5.25, hence "1g 2min 5s 250ms". tgAuto
  // ends in milliseconds when they are exact and in microseconds otherwise.
  struct Case {
    // The smallest part to show. Weeks appear only when asked for: 1300000 seconds are "2tyg" with
    // tgWeek but "15d 1g 6min 40s" with tgAuto. 600000 seconds are less than a week of 604800, so
    // tgWeek gives "0".
    TTimeUnit unit;
    // Leaves out the unit of the last part only: "1g 2min" becomes "1g 2".
    bool omit;
    long double seconds;
    const char* text;
  } cases[] = {
      {tgAuto, false, 3725.25L, "1g 2min 5s 250ms"},
      {tgAuto, false, -0.000015L, "-000015us"},
      {tgAuto, false, 172800.0L, "2d 0g"},
      {tgSec, false, 0.0L, "0s"},
      {tgAuto, false, 0.0L, "0"},
      {tgHour, false, 7140.0L, "1g"},  // 1 h 59 min: parts below the unit are dropped
      {tgHour, true, 7140.0L, "1"},
      {tgMin, true, 3725.25L, "1g 2"},
      {tgMsec, false, 3725.25L, "1g 2min 5s 250ms"},
      {tgMsec, true, 3725.25L, "1g 2min 5s 250"},
      {tgUsec, false, 3725.25L, "1g 2min 5s 250000us"},
      {tgAuto, false, 60.0L, "1min"},
      {tgAuto, false, 3600.000001L, "1g 0min 0s 000001us"},
      {tgAuto, false, 1.9999996L, "2s"},  // rounding to microseconds carries
      {tgDay, false, 200000.0L, "2d"},
      {tgWeek, false, 1300000.0L, "2tyg"},
      {tgWeek, true, 1300000.0L, "2"},
      {tgWeek, false, 600000.0L, "0"},
      {tgAuto, false, 1300000.0L, "15d 1g 6min 40s"},
  };
  for (const Case& c : cases) EXPECT_EQ(DurationToStr(c.unit, c.omit, c.seconds), c.text) << c.text;
  EXPECT_THROW(DurationToStr(tgAuto, false, std::numeric_limits<long double>::infinity()), Exception);
}

TEST(ComtradeTime, SmallHelpers) {
  struct Frac {
    double x;
    int digits;
  } fracs[] = {{0.1, 1}, {0.25, 1}, {0.05, 2}, {1.1, 1}, {3.0, 0}, {2.0000001, 0}, {-0.05, 2}, {0.001, 3}};
  // The result is the place of the first decimal that is not zero, not the number of decimals:
  // 0.25 gives 1 and 0.05 gives 2. A tiny remainder as in 2.0000001 counts as none.
  for (const Frac& f : fracs) EXPECT_EQ(GetFracDigits(f.x), f.digits) << f.x;

  EXPECT_EQ(CsvFloatToStr(1.5), "1,5");
  EXPECT_EQ(CsvFloatToStr(-1e20), "-1E20");
  EXPECT_EQ(CsvFloatToStr(2.5L), "2,5");
  EXPECT_EQ(ZeroPadIntToStr(7, 3), "007");
  EXPECT_EQ(ZeroPadIntToStr(1234, 3), "1234");
  // The sign counts toward the width, so 4 leaves room for three digits. A longer number is not
  // cut.
  EXPECT_EQ(ZeroPadIntToStr(-7, 4), "-007");
  EXPECT_EQ(BoolToInt(true), 1);
  EXPECT_TRUE(IsInvalidFloat(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(IsInvalidFloat(-std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(IsInvalidFloat(1.0));
  EXPECT_TRUE(IsValidFloat(0.0));
  double a = 1, b = 2;
  SwapMem(a, b);
  EXPECT_EQ(a, 2);

  std::string s = "Żółć ĄĘĆŁŃÓŚŻŹ ąęćłńóśżź";
  // Works in place, and the string gets shorter, since these letters take two bytes in UTF-8 and
  // their replacements one.
  RemovePolishChars(s);
  EXPECT_EQ(s, "Zolc AECLNOSZZ aeclnoszz");
  // The two bytes of "ą" become one mark, not two, and 0x7f is left as it is.
  EXPECT_EQ(ReplaceNonPrintable("a\tbą\x7f", '_'), "a_b_\x7f");
  EXPECT_FALSE(GetExeFileName().empty());
  EXPECT_EQ(GetModuleName(), GetExeFileName());  // linked into the test program
}

TEST(ComtradeTime, SameTextsUnderCommaLocale) {
  if (UseCommaLocale().empty()) GTEST_SKIP() << "no comma-decimal locale available";
  // Restores the locale on leaving the test, also when the ASSERT below returns early; otherwise
  // later tests would run with the comma.
  struct Restore {
    ~Restore() { UseClassicLocale(); }
  } restore;
  TDateTime v = 0;
  std::string err;
  ASSERT_TRUE(cmtrTryStrToDateTime("07/03/2008,12:30:15.5", v, err, 1999)) << err;
  // The decimal point must stay a point here, although the C library would now write a comma.
  EXPECT_EQ(CmtrDateTimeToStr(1999, v), "07/03/2008,12:30:15.500000");
  EXPECT_EQ(CsvFloatToStr(1.5), "1,5");
  EXPECT_EQ(DurationToStr(tgAuto, false, 3725.25L), "1g 2min 5s 250ms");
  EXPECT_NEAR(StrToTimeEx("12:34:56.5", TFormatSettings{}), Time(12, 34, 56, 500000), 1e-12);
}

}  // namespace
}  // namespace corvanta

namespace corvanta {
namespace {

TEST(ComtradeTime, UnitWordsFromTheDictionary) {
  TScopedDictionary dict;
  // Has to run before the lookup below, which expects the VkBase group to exist.
  InitVkBase();
  const TXLangGroup* group = GlobDictionary().Find("VkBase");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Value("MONTH"), "miesięc");
  EXPECT_EQ(group->Value("NSECS_GENIT_SHORT"), "ns");
  EXPECT_EQ(group->Value("TXT_NO_BYTES"), "Bajtów");
  EXPECT_EQ(group->GetItem(62)->Text, "Bajtów");  // 63 keys in registration order
  EXPECT_EQ(group->GetItem(63), nullptr);
  EXPECT_EQ((*VkbLocals())[TLocalWord::years_genit_short], "lat");
  EXPECT_EQ((*VkbLocals())[TLocalWord::hour_short], "h");
  EXPECT_EQ((*VkbLocals())[TLocalWord::hours_short], "godz");
  EXPECT_EQ(DurationToStr(tgAuto, false, 3725.25L), "1g 2min 5s 250ms");
  // Holds on to the current set of words. LoadLanguage must therefore put a new set in place and
  // not edit this one, so the snapshot still says "g" after the switch.
  const auto before = VkbLocals();  // a reader's snapshot stays valid

  // Another language: the words follow once LoadLanguage runs.
  GlobDictionary().Find("VkBase")->FindItem("HOURS_GENIT_SHORT")->Text = "h";
  GlobDictionary().Language = "English";
  LoadLanguage();
  EXPECT_EQ(VkbLocals()->Language, "English");
  EXPECT_EQ(DurationToStr(tgAuto, false, 3725.25L), "1h 2min 5s 250ms");
  EXPECT_EQ((*before)[TLocalWord::hours_genit_short], "g");
  // The same language again: nothing is reloaded.
  GlobDictionary().Find("VkBase")->FindItem("HOURS_GENIT_SHORT")->Text = "hr";
  LoadLanguage();
  // Still "h": editing a text is not enough for the words in use to change, the language name has
  // to differ at the next LoadLanguage.
  EXPECT_EQ(DurationToStr(tgAuto, false, 3600.0L), "1h");
  // The CSV format keeps its day-first date and decimal comma with English selected.
  EXPECT_EQ(CsvFormatSettings().ShortDateFormat, "dd/mm/yyyy");
  EXPECT_EQ(CsvFormatSettings().DecimalSeparator, ',');
}

}  // namespace
}  // namespace corvanta
