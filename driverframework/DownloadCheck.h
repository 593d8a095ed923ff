#pragma once
// The check of a recording's data file as it comes from a device, before its set is kept
// under its final name: every record whole, numbered one after another, its time stamps
// never running back. The transfer counts its bytes against the size the device gave,
// but an answer that came twice (a stale copy taken for the right one) keeps that count
// and only shows in the records. A data file that fails was spoilt on the way, not by
// the device: the download is a spoilt answer (rc::BadCrc), and the host fetches it again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Exception.h"

namespace corvanta {

// A downloaded file that is not what the device holds.
class ESpoiltDownload : public Exception {
public:
  using Exception::Exception;
};

class TDatRecordCheck {
public:
  // For the set whose ".cfg" is the file Cfg. A ".cfg" that does not read leaves the
  // check off: the conversion says what is wrong with it.
  explicit TDatRecordCheck(const std::string& Cfg);

  // The next Bytes bytes of the data file; raises ESpoiltDownload at a record that is
  // out of order.
  void Take(const char* Buf, size_t Bytes);
  // The data file has ended: raises ESpoiltDownload when it ends inside a record or
  // holds fewer records than the ".cfg" announces.
  void End();
  // The whole data file Dat, Take and End.
  void CheckFile(const std::string& Dat);

private:
  void Record(const unsigned char* R);
  void Line(std::string_view L);
  void Next(int64_t Number, int64_t Stamp);  // Stamp < 0: none
  [[noreturn]] void Fail(const std::string& Why) const;

  bool FOn = false;
  bool FAscii = false;
  size_t FRecLen = 0;     // a BINARY record's bytes
  int64_t FAnnounced = 0; // records the ".cfg" announces
  int64_t FCount = 0;     // records seen
  int64_t FNumber = 0;    // the last record's number
  int64_t FStamp = -1;    // the last time stamp given
  std::string FPart;      // a record or a line not yet whole
};

}  // namespace corvanta
