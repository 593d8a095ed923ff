#pragma once
// Text exports of HIOKI recorders: a tab-separated header describing the channels,
// then one line per sample.

#include <string>
#include <string_view>
#include <vector>

#include "ComtradeFiles.h"
#include "RecorderCommon.h"

namespace corvanta {

// Reads the export line by line: LF ends a line (a CR is dropped), and a line
// longer than 4999 characters continues as the next line.
class TLineStream {
public:
  explicit TLineStream(std::string_view data) : FData(data) {}
  void Reset() {
    FPos = 0;
    FlineCnt = 0;
  }
  // False at the end of the data.
  bool StreamReadLn(std::string& line);
  // The next line split at tabs, a field in double quotes taken without them;
  // false at the end of the data.
  bool StreamReadSL(std::vector<std::string>& fields);
  size_t Remaining() const { return FData.size() - FPos; }

  int FlineCnt = 0;

private:
  std::string_view FData;
  size_t FPos = 0;
};

class THiokiInterface : public TRecorderFileInterface {
public:
  std::string FileFormatName() const override { return "HIOKI"; }
  std::string FileTypeDscr() const override;
  std::string FileTypeExt() const override { return "*.txt"; }
  TCheckResult CheckFile(TDataStream& data) const override;
  void LoadFromStream(TComtrade& comtrade, const TStringArray& fileNames, const std::string& loadParams,
                      TStreamArray& streams, const TMsgOut& msgOut) const override;

  // The header up to the column titles; returns the announced sample count.
  static int32_t ParseHeader(TComtrade& comtrade, TLineStream& lines);
  static void ParseData(TComtrade& comtrade, TLineStream& lines, int32_t count);
};

// A number with "." or "," as decimal separator, whatever the process locale.
bool HiokiStrToFloat(std::string_view text, double& value);
// A date as year/month/day (or day.month.year with a four-digit year) and a time
// hh:mm:ss with an optional fraction after "." or ","; false when not valid.
bool HiokiStrToDate(std::string_view text, TDateTime& value);
bool HiokiStrToTime(std::string_view text, TDateTime& value);

}  // namespace corvanta
