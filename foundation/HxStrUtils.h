#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "Exception.h"

namespace corvanta {

using TStringList = std::vector<std::string>;

// Clears List and adds the pieces of Text cut at Delim and at line ends. Empty
// pieces are dropped, leading line-end characters of a piece are skipped, and a part
// in single or double quotes is not cut (the quotes stay in the piece).
void StrToStringList(std::string_view Text, TStringList& List, char Delim);

// The byte written by the first two characters of Text, each one of
// "0123456789ABCDEF"; anything else throws Exception("Hex conwert Error").
uint8_t HexToByte(std::string_view Text);
// Appends one byte per pair of characters (an odd last character is ignored); false
// at the first pair HexToByte rejects, the bytes before it stay appended.
bool HexStrToStream(std::string& Stream, std::string_view Text);

// Text without leading and trailing blanks (0x20 only); then, when at least two
// characters remain and both the first and the last are '"', without those.
std::string CopyAndTrim(std::string_view Text);

// A unit text as shown with a decimal prefix (Prefix "" or one of "p", "n", "u", "m",
// "k", "M", "G", "T"): the unit loses surrounding blanks, and a unit that already
// carries a decimal prefix on a known base unit takes the combined prefix, so "k" and
// "kV" give "MV", "k" and "mA" give "A", never "kkV".
std::string PrefixedUnit(std::string_view Prefix, std::string_view Units);

// Reads one item "name=value" from the zero-terminated text at Cursor, up to a ";"
// outside double quotes or the end; the last "=" outside quotes starts the value.
// Name and Value are CopyAndTrim of their parts (Value empty without "="). The cursor
// moves behind the ";", or stays on the terminating zero at the end, so calling again
// there yields two empty texts and false. True when the item ended with ";".
bool NextNameValue(const char*& Cursor, std::string& Name, std::string& Value);
// NextNameValue on the start of Text.
bool SplitNameValue(const std::string& Text, std::string& Name, std::string& Value);

// Reads the next token from the zero-terminated text at Cursor up to the next Sep
// outside double quotes or the end; S is the token trimmed and, when it is then at
// least two characters long and quoted at both ends, without those quotes. The cursor
// moves behind the separator, or stays on the terminating zero. True when a separator
// ended the token; after false every further call gives "" and false.
bool GetUniSubTocken(char Sep, const char*& Cursor, std::string& S);

// The program's date-time text "yyyy.mm.dd hh:nn:ss.zzz"; "????.??.?? ??:??:??.???"
// for the zero date-time.
std::string HxDateTimeToStr(TDateTime DT);
// Parses that form: separators "," "-" "." "/" ":" at characters 5, 8 and 14, a blank
// at 11; seconds and milliseconds only when their separators stand at 17 and 20 (an
// unreadable field counts 0). DT = 0 and false on any failure.
bool HxStrToDateTime(TDateTime& DT, std::string_view Text);
TDateTime HxStrToDateTime(std::string_view Text);

// The characters of a UTF-8 text (the columns it takes in a fixed-width report).
size_t Utf8Length(std::string_view Text);
// Text filled on the right with Fill up to Width characters; a longer text stays whole.
std::string Utf8PadRight(std::string_view Text, size_t Width, char Fill);
// The first Count characters of a UTF-8 text.
std::string Utf8Left(std::string_view Text, size_t Count);

std::string Bool2Str(bool B);            // "1" / "0"
bool Str2Bool(std::string_view Text);    // "1", "TAK", "YES" in any letter case
// A number written with "." as the user is shown it: the decimal separator of the
// user's display format (LocaleFormatSettings).
std::string ShownDecimal(std::string DotText);
// Count / 1024 with two decimals and " kB", with the decimal separator of the user's
// display format (the text is shown to the user).
std::string SizeToKBStr(int64_t Count);
// Dotted IPv4 text to a value with the first number in the lowest byte; IP is written
// only on success.
bool StrToIP(std::string_view Text, uint32_t& IP);
// The four bytes of Addr, lowest first, as "192.168.0.1".
std::string IPToStr(uint32_t Addr);
// Two upper-case hex digits a byte, joined by "-": "00-0A-1B-2C-3D-4E".
std::string MacToStr(std::span<const uint8_t, 6> Mac);
// Count / 1048576 with two decimals and " MB", in the user's display format like
// SizeToKBStr. Unsigned: device sizes are unsigned 32-bit and cards reach 2 GiB.
std::string SizeToMBStr(uint64_t Count);
// "1023.9 kB" (whole kB and truncated tenths) below 1 MiB, else "1.05 MB" (truncated
// hundredths); always with ".".
std::string SizeToText(uint64_t Count);
// A fixed character field of a device record: its code page 1250 characters up to
// the first zero byte, at most MaxLen of them, as UTF-8; "" for a null P.
std::string StrFromFixed(const char* P, int32_t MaxLen);
std::string BoolToYesNot(bool B, bool Long);  // "yes"/"not", or "y"/"n"
inline std::string IifStr(bool B, const std::string& A, const std::string& C) { return B ? A : C; }
inline int IifInt(bool B, int A, int C) { return B ? A : C; }
// Non-overlapping occurrences of Sub in S, left to right (0 for an empty Sub).
int CountOccurrences(std::string_view Sub, std::string_view S);
// Pieces of S cut after each Delim; every piece but the last keeps its Delim, the
// last is the rest (possibly empty). Always true.
bool SplitAtString(std::string_view Delim, std::string_view S, TStringList& List);
// The last N pieces of SplitAtString joined; empty when S has N pieces or fewer.
std::string JoinLastItems(std::string_view Delim, std::string_view S, int N);

// A memory stream read and written as text lines.
class TTxtStream {
public:
  TTxtStream() = default;
  explicit TTxtStream(std::string data) : FData(std::move(data)) {}

  void Write(std::string_view S) { FData.append(S); }
  void WriteLn(std::string_view S) {
    FData.append(S);
    FData.append("\r\n");
  }
  // One line up to the first CR or LF (or the end). The line end is one character,
  // or two when the next is also CR or LF and not the stream's last byte; a CR LF
  // pair is always one line end, also at the very end.
  void ReadLn(std::string& S);
  bool Eof() const { return FPosition >= FData.size(); }
  // The byte at the position, which moves on; '\0' at the end (position unchanged).
  char ReadChar();
  // Whether the byte at the position is one of Chars; false at the end.
  bool CheckNextByte(std::string_view Chars) const;
  void Rewind() { FPosition = 0; }
  // Cuts the stream at its first zero byte (device files come in zero-padded blocks).
  void TrimAtZero();
  std::string& Buffer() { return FData; }

  const std::string& Data() const { return FData; }
  size_t Size() const { return FData.size(); }
  size_t Position() const { return FPosition; }
  void SetPosition(size_t Position) { FPosition = Position < FData.size() ? Position : FData.size(); }

private:
  std::string FData;
  size_t FPosition = 0;
};

}  // namespace corvanta
