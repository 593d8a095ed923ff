// The check of a downloaded recording's data file before its set is kept.

#include "DownloadCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string_view>

#include "Comtrade.h"
#include "ComtradeCfg.h"
#include "SafeFile.h"

namespace corvanta {

namespace {

uint32_t Le32(const unsigned char* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// A time stamp that is not given: all ones in a BINARY record, an empty field in text.
constexpr uint32_t kNoStamp = 0xFFFFFFFFu;
// A stamp of 32 bits that ran past its top starts again near 0; only such a step back
// (from the top quarter into the bottom quarter) is no disorder.
bool Wrapped(int64_t From, int64_t To) { return From >= 0xC0000000LL && To < 0x40000000LL; }

// The integer at the front of Field (blanks around it allowed); false when there is none.
bool FieldNumber(std::string_view Field, int64_t& Value) {
  while (!Field.empty() && (Field.front() == ' ' || Field.front() == '\t')) Field.remove_prefix(1);
  while (!Field.empty() && (Field.back() == ' ' || Field.back() == '\t' || Field.back() == '\r')) Field.remove_suffix(1);
  if (Field.empty()) return false;
  const auto [end, ec] = std::from_chars(Field.data(), Field.data() + Field.size(), Value);
  return ec == std::errc() && end == Field.data() + Field.size();
}

}  // namespace

TDatRecordCheck::TDatRecordCheck(const std::string& Cfg) {
  try {
    TComtrade rec;
    const std::string mode = LoadCfg(rec, ReadWholeFile(Cfg), nullptr);
    const uint64_t words = 2 * uint64_t((rec.CyfList().Count() + 15) / 16);
    const uint64_t analogs = uint64_t(rec.AnList().Count());
    FAnnounced = std::max<int64_t>(rec.RateList().LastSampNo(), 0);
    if (mode == "ASCII") FAscii = true;
    else if (mode == "BINARY") FRecLen = size_t(8 + 2 * analogs + words);
    else if (mode == "BINARY32" || mode == "FLOAT32") FRecLen = size_t(8 + 4 * analogs + words);
    FOn = FAscii || FRecLen > 0;
  } catch (const std::exception&) {
    FOn = false;  // the conversion reports what is wrong with the ".cfg"
  }
}

void TDatRecordCheck::Fail(const std::string& Why) const {
  throw ESpoiltDownload("Data file spoilt on the way, record " + std::to_string(FCount + 1) + ": " + Why);
}

void TDatRecordCheck::Next(int64_t Number, int64_t Stamp) {
  if (FCount > 0 && Number != FNumber + 1)
    Fail("number " + std::to_string(Number) + " after " + std::to_string(FNumber));
  if (Stamp >= 0 && FStamp >= 0 && Stamp < FStamp && !Wrapped(FStamp, Stamp))
    Fail("time " + std::to_string(Stamp) + " after " + std::to_string(FStamp));
  if (Stamp >= 0) FStamp = Stamp;
  FNumber = Number;
  ++FCount;
}

void TDatRecordCheck::Record(const unsigned char* R) {
  const uint32_t stamp = Le32(R + 4);
  Next(Le32(R), stamp == kNoStamp ? -1 : int64_t(stamp));
}

void TDatRecordCheck::Line(std::string_view L) {
  while (!L.empty() && (L.back() == '\r' || L.back() == ' ')) L.remove_suffix(1);
  if (L.empty()) return;
  const size_t comma = L.find(',');
  int64_t number = 0, stamp = -1;
  if (comma == std::string_view::npos || !FieldNumber(L.substr(0, comma), number)) Fail("no sample number");
  const std::string_view rest = L.substr(comma + 1);
  const std::string_view field = rest.substr(0, rest.find(','));
  if (!FieldNumber(field, stamp)) stamp = -1;  // no time stamp given
  Next(number, stamp);
}

void TDatRecordCheck::Take(const char* Buf, size_t Bytes) {
  if (!FOn) return;
  if (FAscii) {
    FPart.append(Buf, Bytes);
    size_t from = 0;
    for (size_t end; (end = FPart.find('\n', from)) != std::string::npos; from = end + 1)
      Line(std::string_view(FPart).substr(from, end - from));
    FPart.erase(0, from);
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(Buf);
  // A record begun in the last piece is completed first.
  if (!FPart.empty()) {
    const size_t n = std::min(Bytes, FRecLen - FPart.size());
    FPart.append(Buf, n);
    p += n;
    Bytes -= n;
    if (FPart.size() < FRecLen) return;
    Record(reinterpret_cast<const unsigned char*>(FPart.data()));
    FPart.clear();
  }
  for (; Bytes >= FRecLen; p += FRecLen, Bytes -= FRecLen) Record(p);
  FPart.assign(reinterpret_cast<const char*>(p), Bytes);
}

void TDatRecordCheck::End() {
  if (!FOn) return;
  if (FAscii && !FPart.empty()) {
    Line(FPart);
    FPart.clear();
  }
  if (!FPart.empty()) Fail("a record cut short");
  if (FCount < FAnnounced) Fail("the file ends before " + std::to_string(FAnnounced) + " records");
}

void TDatRecordCheck::CheckFile(const std::string& Dat) {
  if (!FOn) return;
  const int fd = OpenRegularFile(Dat);
  std::unique_ptr<char[]> piece(new char[65536]);
  for (;;) {
    const ssize_t n = ::read(fd, piece.get(), 65536);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      throw EFileError("Cannot read file \"" + Dat + "\"", code);
    }
    if (n == 0) break;
    try {
      Take(piece.get(), size_t(n));
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  ::close(fd);
  End();
}

}  // namespace corvanta
