/*
 * Reads a tab-separated text recording: a header with trigger time and channel lines, then one
 * line per sample. LoadFromStream runs ParseHeader and ParseData on the same TLineStream, so the
 * second continues exactly where the first stopped, and the channel list built by the header fixes
 * how many fields a sample line must have. CheckFile runs the same header parse on a scratch
 * recording, so detection and loading judge a header alike. A malformed line ends parsing with an
 * error carrying the stream's line counter.
 */
#include "HiokiFile.h"

#include <charconv>

#include "ComtradeLang.h"
#include "ComtradeText.h"
#include "Cp1250.h"
#include "DotNumber.h"
#include "FormatText.h"
#include "RecorderCommon.h"
#include "Round.h"

namespace corvanta {

namespace {

constexpr size_t kMaxLine = 4999;
const std::vector<std::string> kShotTitles = {"Shot", "(Data Num)", "Trig Date", "Trig Time"};
const std::vector<std::string> kChannelTitles = {"CH",      "Unit",  "Mode",   "Range", "Comment",
                                                 "Scaling", "Ratio", "Offset", "EU"};

[[noreturn]] void LineError(const TLineStream& lines) {
  RaiseText(FormatText(DfpText("KEY_HIOKI_ERROR_LINE"), {int64_t(lines.FlineCnt)}));
}

// The whole text must be the number: "12a" or a leading blank is refused. Four characters at most
// also keep the value well inside an int.
bool SmallInt(std::string_view s, int& v) {
  if (s.empty() || s.size() > 4) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// StreamReadSL returns one empty field for a blank line, hence the test for a single blank field.
// A line holding a tab has two fields and is not empty.
bool IsEmptyLine(const std::vector<std::string>& f) { return f.empty() || (f.size() == 1 && Trim(f[0]).empty()); }

}  // namespace

// A comma counts only as the decimal sign: "1,5" gives 1.5, while "1,234.5" and "1,2,3" are
// refused.
bool HiokiStrToFloat(std::string_view text, double& value) {
  std::string s = Trim(text);
  size_t comma = s.find(',');
  if (comma != std::string::npos) {
    if (s.find('.') != std::string::npos || s.find(',', comma + 1) != std::string::npos) return false;
    s[comma] = '.';
  }
  return DotStrToFloat(s, value);
}

bool HiokiStrToDate(std::string_view text, TDateTime& value) {
  std::string s = Trim(text);
  std::vector<std::string> p;
  size_t b = 0;
  // Runs one step past the last character so that the final part is stored too.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '/' || s[i] == '-' || s[i] == '.') {
      p.push_back(s.substr(b, i - b));
      b = i + 1;
    }
  }
  int a, m, c;
  if (p.size() != 3 || !SmallInt(p[0], a) || !SmallInt(p[1], m) || !SmallInt(p[2], c)) return false;
  int y = a, d = c;
  // The month is always in the middle; a four-digit last part marks day-first order. "5.3.2024"
  // becomes 2024-03-05, and "24/3/5" is read year first, giving the same date.
  if (p[0].size() != 4 && p[2].size() == 4) std::swap(y, d);
  if (y < 100 && p[0].size() != 4 && p[2].size() != 4) y += 2000;
  TDateTimeParts parts{y, m, d, 0, 0, 0, 0};
  return TryEncodeDateTime(parts, value);
}

bool HiokiStrToTime(std::string_view text, TDateTime& value) {
  std::string s = Trim(text);
  double frac = 0;
  size_t dot = s.find_first_of(".,");
  if (dot != std::string::npos) {
    std::string f = "0." + s.substr(dot + 1);
    // The search starts behind the added "0.", so only digits may follow the separator and an
    // exponent such as "5e3" is refused.
    if (dot + 1 == s.size() || f.find_first_not_of("0123456789", 2) != std::string::npos || !DotStrToFloat(f, frac))
      return false;
    s.resize(dot);
  }
  std::vector<std::string> p = CmtrStringToStrings(s, ':');
  int h = 0, m = 0, sec = 0;
  if (p.size() < 2 || p.size() > 3 || !SmallInt(p[0], h) || !SmallInt(p[1], m) ||
      (p.size() == 3 && !SmallInt(p[2], sec)))
    return false;
  if (h > 23 || m > 59 || sec > 59) return false;
  // A fraction of a day, ready to be added to a date: "12:30:15.25" is 45015.25 / 86400.
  value = (h * 3600.0 + m * 60.0 + sec + frac) / 86400.0;
  return true;
}

// ---------------------------------------------------------------- TLineStream

bool TLineStream::StreamReadLn(std::string& line) {
  if (FPos >= FData.size()) return false;
  line.clear();
  while (FPos < FData.size() && line.size() < kMaxLine) {
    char ch = FData[FPos++];
    if (ch == '\n') break;
    if (ch != '\r') line += ch;
  }
  // Counted once the line is read, so an error raised while parsing it names that line.
  ++FlineCnt;
  return true;
}

// Quotes open only at the start of a field; inside them a tab is text and a doubled quote stands
// for one, so "a""b" in quotes yields a"b. Lines are split first, so an unclosed quote ends with
// its line.
bool TLineStream::StreamReadSL(std::vector<std::string>& fields) {
  std::string line;
  if (!StreamReadLn(line)) return false;
  fields.clear();
  std::string cur;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char ch = line[i];
    if (quoted) {
      if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cur += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        cur += ch;
      }
    } else if (ch == '"' && cur.empty()) {
      quoted = true;
    } else if (ch == '\t') {
      fields.push_back(Cp1250ToUtf8(cur));
      cur.clear();
    } else {
      cur += ch;
    }
  }
  fields.push_back(Cp1250ToUtf8(cur));
  return true;
}

// ---------------------------------------------------------------- THiokiInterface

std::string THiokiInterface::FileTypeDscr() const { return DfpText("KEY_HIOKII_DESC"); }

int32_t THiokiInterface::ParseHeader(TComtrade& c, TLineStream& lines) {
  std::vector<std::string> f;
  auto next = [&] {
    if (!lines.StreamReadSL(f)) LineError(lines);
  };
  next();
  if (f.size() != 2) LineError(lines);
  SetRecorderFileParams(c, f[0] + ", " + f[1], "HIOKI");
  next();
  if (f != kShotTitles) LineError(lines);
  next();
  int64_t count = 0;
  TDateTime date, time;
  if (f.size() != 4 || !TextToInt(Trim(f[1]), count) || count < 0 || count > INT32_MAX ||
      !HiokiStrToDate(f[2], date) || !HiokiStrToTime(f[3], time))
    LineError(lines);
  // Every sample is a line of its own: a count beyond the data cannot be right.
  if (uint64_t(count) > lines.Remaining() / 2) LineError(lines);
  c.FileParam.SetWzwTime(date + time);
  c.FileParam.UsStartPomTime = c.FileParam.UsWzwTime;
  next();
  if (!IsEmptyLine(f)) LineError(lines);
  next();
  if (f != kChannelTitles) LineError(lines);
  // The first line without nine fields ends the channel list. It stays in f, which is why the
  // blank-line check after the loop reads nothing first.
  for (next(); f.size() == kChannelTitles.size(); next()) {
    // Numbered here: a file of thousands of channel lines must not search them all for each.
    TAnalogDescr* a = c.AnList().AddSygNumbered(mmDOUBLE, c.AnList().Count() + 1);
    a->SetName(f[4]);
    a->SetOpis(f[0] + ", " + f[1] + ", " + f[2] + ", " + f[3] + ", " + f[5]);
    a->SetUnits(f[8]);
    a->Secondary = a->Primary = 1.0;
    // A ratio of "-" keeps the 1:1 set above.
    if (Trim(f[6]) != "-" && !HiokiStrToFloat(f[6], a->Primary)) LineError(lines);
    if (f[8] == "V") a->PenColor = 0xFF0000;
    if (f[8] == "A") a->PenColor = 0x0000FF;
  }
  if (!IsEmptyLine(f)) LineError(lines);
  next();
  if (!IsEmptyLine(f)) LineError(lines);
  next();
  if (f.size() != size_t(c.AnList().Count()) + 1 || f[0] != "Time[s]") LineError(lines);
  return static_cast<int32_t>(count);
}

void THiokiInterface::ParseData(TComtrade& c, TLineStream& lines, int32_t count) {
  // The time column plus one per channel: with 3 channels, 100 samples need at least 800 bytes, or
  // 799 without the last line break.
  const size_t fieldsPerLine = size_t(c.AnList().Count()) + 1;
  std::vector<std::string> f;
  auto lineError = [&] { RaiseText(FormatText(DfpText("KEY_HIOKI_ERROR_LINE"), {int64_t(lines.FlineCnt)})); };
  // A sample line holds at least a digit and a separator (a tab, or the line
  // break, which the last line may lack) per field: a count the rest of the file
  // cannot hold is refused before the buffers are made.
  if (uint64_t(count) * 2 * fieldsPerLine > lines.Remaining() + 1) lineError();
  TRateDescr* rate = c.RateList().AddRate();
  // Provisional: the frequency is derived from the sample times once they are all stored.
  rate->Freq = 0;
  c.RateList().SetSegmentEnd(0, count);
  c.FSetBufSize(count);
  for (int32_t i = 0; i < count; ++i) {
    if (!lines.StreamReadSL(f) || f.size() != fieldsPerLine) lineError();
    double t;
    if (!HiokiStrToFloat(f[0], t)) lineError();
    c.RateList().FSetTime(i, t);
    for (size_t k = 1; k < fieldsPerLine; ++k) {
      double v;
      if (!HiokiStrToFloat(f[k], v)) lineError();
      c.AnList()[int(k - 1)]->RData[i] = v;
    }
  }
  for (TAnalogDescr* a : c.AnList()) {
    a->AutoScale = true;
    a->ScaleAnalog();
  }
  rate->Freq = c.RateList().GetMediumFrequ();
  // Sample times are relative to the trigger, so a first time of -0.05 s puts the start 50000
  // microseconds before it. Without samples the start stays at the trigger time set by
  // ParseHeader.
  if (count > 0) {
    c.FileParam.UsStartPomTime = c.FileParam.UsWzwTime;
    c.FileParam.UsStartPomTime.IncMikro(RoundToInt64(c.RateList().Time(0) * 1e6));
  }
}

// Sample lines are not examined here, so an accepted file can still fail in ParseData.
TCheckResult THiokiInterface::CheckFile(TDataStream& data) const {
  return CheckReading([&] {
    TLineStream lines(data.Bytes());
    try {
      TComtrade probe;
      ParseHeader(probe, lines);
      return TCheckResult::Accepted();
    } catch (const std::exception&) {
      // Any text fails this header: what it lacked would say nothing to the user.
      return TCheckResult::Refused();
    }
  });
}

void THiokiInterface::LoadFromStream(TComtrade& c, const TStringArray&, const std::string&, TStreamArray& streams,
                                     const TMsgOut&) const {
  TLineStream lines(MainStream(streams).Bytes());
  int32_t count = ParseHeader(c, lines);
  ParseData(c, lines, count);
}

}  // namespace corvanta
