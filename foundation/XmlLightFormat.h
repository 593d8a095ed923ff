#pragma once
// The one XML dialect every file and answer of the suite is written in: header,
// layout, name rule, escaping and decoding of attribute values, the token reader,
// Boolean and number words, the backup made when a file is replaced, and the
// exception of the XML layer.
//
// Text inside the program is UTF-8. The dialect is defined on bytes: a document is
// code page 1250, or UTF-8 when it starts with a byte-order mark. StrToXML turns
// program text into the bytes of an attribute value, XmlValueToText turns the bytes
// read back into program text; XMLtoStr and EscapeXmlBytes are the byte-level halves.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Exception.h"
#include "XmlScan.h"

namespace corvanta {

// Error of the XML layer: a message and a code (1-7 or 10).
class XLhException : public Exception {
public:
  XLhException(int32_t code, const std::string& message) : Exception(message), XLhCode(code) {}
  int32_t XLhCode;
};

// Flags the token reader returns with each token (bit numbers).
enum TXmlTokenFlag : uint8_t {
  flOPEN = 0,       // "<" read before the token began
  flCLOSE = 1,      // token ended by ">"
  flSLASH = 2,      // "/" read before the token began
  flQUESTION = 3,   // "?" read
  flEQU = 4,        // token ended by "="
  flEND = 5,        // the end of the text was reached
  flSLASH_EMP = 6,  // "/" read after the token had begun ("/>")
};

class TXmlTokenFlags {
public:
  bool Has(TXmlTokenFlag f) const { return (FBits >> f) & 1u; }
  void Set(TXmlTokenFlag f) { FBits = static_cast<uint8_t>(FBits | (1u << f)); }
  bool Empty() const { return FBits == 0; }
  uint8_t Bits() const { return FBits; }
  // True when exactly the given flags are set.
  bool Only(std::initializer_list<TXmlTokenFlag> flags) const {
    uint8_t want = 0;
    for (auto f : flags) want = static_cast<uint8_t>(want | (1u << f));
    return FBits == want;
  }

private:
  uint8_t FBits = 0;
};

// In-memory byte stream the reader and writer work on. LineCnt counts the line
// feeds passed outside quoted values, CharCnt the bytes since the last one.
class TTextStream {
public:
  TTextStream() = default;
  explicit TTextStream(std::string data) : FData(std::move(data)) {}
  // Text read into memory of its own (not cleared before: a file of megabytes is
  // written once, by the read), followed by one NUL.
  TTextStream(std::unique_ptr<char[]> text, size_t size) : FRead(std::move(text)), FReadSize(size) {}

  // The text as a string (text read into memory of its own is moved into one first).
  const std::string& Data() const {
    if (FRead) TakeRead();
    return FData;
  }
  std::string& Data() {
    if (FRead) TakeRead();
    return FData;
  }
  std::string_view Text() const { return {Begin(), End()}; }
  size_t Size() const { return End(); }
  size_t Position() const { return FPos; }
  bool Eof() const { return FPos >= End(); }
  // Moves the read position; back to the start restarts both counters.
  void Seek(size_t pos);

  int32_t LineCnt() const { return FLineCnt; }
  int32_t CharCnt() const { return static_cast<int32_t>(FPos - FLineStart); }

  void WriteStr(std::string_view s) { Data().append(s); }
  void WriteLn(std::string_view s) {
    Data().append(s);
    FData.append("\r\n", 2);
  }

  // Next token (a view into the stream's data, valid while the data is unchanged)
  // and its flags.
  TXmlTokenFlags ReadTocken(std::string_view& token);
  // The same where the next byte is most likely the quote of an attribute value;
  // isText tells whether XmlValueIsText(token) holds, found in the same pass.
  TXmlTokenFlags ReadValueTocken(std::string_view& token, bool& isText);
  // An attribute as the two calls above read it: blanks, a name ended by "=", and a
  // quoted value, with more text after it. False, with nothing read, for anything else.
  // Inline (below): the grammar's loop calls it for every attribute.
  [[gnu::always_inline]] bool ReadAttribute(std::string_view& name, std::string_view& value, bool& isText);
  // An attribute's name, "=" and opening quote, known beforehand (a list's elements
  // repeat their attribute names in the same order).
  struct TExpected {
    char Bytes[16];
    uint32_t Mask = 0;  // a bit for each byte of Bytes in use
    uint8_t Size = 0;   // 0: nothing expected (the name is too long)
    void Set(std::string_view name) {
      Size = 0;
      if (name.empty() || name.size() + 2 > sizeof Bytes) return;
      std::memcpy(Bytes, name.data(), name.size());
      Bytes[name.size()] = '=';
      Bytes[name.size() + 1] = '"';
      Size = static_cast<uint8_t>(name.size() + 2);
      Mask = (1u << Size) - 1;
    }
  };
  // ReadAttribute where the attribute, after at most one blank, starts with the bytes
  // of e: read as ReadAttribute reads it. False, with nothing read, for anything else.
  [[gnu::always_inline]] bool ReadExpectedAttribute(const TExpected& e, std::string_view& name,
                                                    std::string_view& value, bool& isText);
  // The next byte begins a tag or a line ("/", "<", a line feed or CR LF), where
  // ReadAttribute and ReadExpectedAttribute would read nothing.
  [[gnu::always_inline]] bool AtMarkup() const {
    const char* d = Begin();
    const size_t n = End();
    if (FPos >= n) return false;
    const char c = d[FPos];
    return c == '/' || c == '<' || c == '\n' || (c == '\r' && FPos + 1 < n && d[FPos + 1] == '\n');
  }
  // ReadTocken without its first try at "name=" (when ReadAttribute has just failed).
  // Inline (below) for the end of an element written "<NAME .../>": every element of a
  // list ends so.
  [[gnu::always_inline]] TXmlTokenFlags ReadAnyTocken(std::string_view& token);
  // The next line: bytes up to the first CR or LF or the limit (negative or beyond
  // the rest: the rest); CR, CR LF or LF after it is consumed.
  std::string ReadLn(int64_t limit = -1);

  // Restarts the counters at the current position (after a byte-order mark).
  void ResetCounters() {
    FLineStart = FPos;
    FLineCnt = 0;
  }

  // Saved reader state, to go back one token.
  struct Mark {
    size_t pos;
    size_t lineStart;
    int32_t lineCnt;
  };
  Mark GetMark() const { return {FPos, FLineStart, FLineCnt}; }
  void GoBack(const Mark& m) {
    FPos = m.pos;
    FLineStart = m.lineStart;
    FLineCnt = m.lineCnt;
  }

private:
  TXmlTokenFlags ReadOtherTocken(std::string_view& token);  // ReadAnyTocken's other cases
  [[gnu::noinline]] TXmlTokenFlags ReadGeneralTocken(std::string_view& token);
  const char* Begin() const { return FRead ? FRead.get() : FData.data(); }
  size_t End() const { return FRead ? FReadSize : FData.size(); }
  void TakeRead() const;

  mutable std::string FData;
  mutable std::unique_ptr<char[]> FRead;  // the text, when not in FData
  mutable size_t FReadSize = 0;
  size_t FPos = 0;
  size_t FLineStart = 0;  // position after the last counted line feed
  int32_t FLineCnt = 0;
};

// Boolean words, false word first.
struct TBoolWordRow {
  const char* False;
  const char* True;
};
extern const TBoolWordRow BoolWordTable[9];

struct TBoolConf {
  int32_t BoolNamesIdx = -1;
};

// Upper-cases "a".."z" and the nine Polish small letters (program text, UTF-8);
// every case-insensitive name comparison of the XML layer goes through it.
std::string HXUpperCase(std::string_view s);
// The same table on code-page bytes.
std::string HXUpperCaseCp1250(std::string_view bytes);
// a and b equal after HXUpperCase, without building either.
bool XmlSameText(std::string_view a, std::string_view b);
// b (already upper-cased) is a prefix of HXUpperCase(a).
bool XmlStartsWithUpper(std::string_view a, std::string_view upperPrefix);

// Drops the leading and trailing bytes below 0x20.
std::string_view TrimInvalid(std::string_view s);
// Every byte is one of "0".."9", ":", "A".."Z", "_", "a".."z" (the empty name passes).
bool CheckName(std::string_view s);

// Attribute value escaping. Code-page mode: the text goes to code page 1250 and every
// byte outside the plain set becomes "&#xHH;". UTF-8 mode: only NUL, '"', '&' and
// '<' are replaced and the text stays UTF-8.
std::string StrToXML(std::string_view text, bool utf);
std::string EscapeXmlBytes(std::string_view bytes, bool utf);
// StrToXML appended to out.
void AppendStrToXML(std::string& out, std::string_view text, bool utf);
// Decodes a value as read (CDATA, character and named references, then TrimInvalid).
std::string XMLtoStr(std::string_view raw);
// Bytes read from a UTF-8 document as program text: kept when they are valid UTF-8,
// else read as code page 1250 (a decoded "&#xE9;" is a code-page byte).
std::string TryUtf8ToAnsi(std::string_view bytes);
// Raw attribute bytes of a document in the given mode to program text.
std::string XmlValueToText(std::string_view raw, bool utf);
// The same into out, whose room is used again (raw does not lie in out).
void XmlValueToText(std::string_view raw, bool utf, std::string& out);
// True when XmlValueToText(raw, either mode) is raw itself (ASCII, nothing to
// decode or trim): the reader then keeps the bytes where they are.
bool XmlValueIsText(std::string_view raw);
// XmlValueIsText for a value known to hold neither "&" nor bytes from 0x80 up.
[[gnu::always_inline]] inline bool XmlPlainValueIsText(std::string_view raw) {
  return raw.empty() || (static_cast<unsigned char>(raw.front()) >= 0x20 &&
                         static_cast<unsigned char>(raw.back()) >= 0x20 && raw.front() != '<');
}
// True when XmlNameToText(raw, either mode) is raw itself.
bool XmlNameIsText(std::string_view raw);
// The bytes tok of a closing tag name the element named name (program text).
bool XmlSameNameBytes(std::string_view tok, std::string_view name, bool utf);
// A name as read in the given mode to program text, and back.
std::string XmlNameToText(std::string_view raw, bool utf);
std::string XmlNameToBytes(std::string_view name, bool utf);

std::string BoolToXStr(bool b);
// Throws Exception "Unknown bool value: " + lower-cased s for words outside the table.
bool StrXToBool(std::string_view s);
bool TryStrXToBool(std::string_view s, bool& value, TBoolConf& conf, bool autoComplete);
bool TryStrXToBool(std::string_view s, bool& value, bool autoComplete = false);

// Numbers with "." whatever the locale. StrDotToFloat throws Exception on bad text.
double StrDotToFloat(std::string_view s);
std::string FloatToStrDot(double x);

// The non-empty parts of s between delimiters.
void StringToStrings(std::string_view s, std::vector<std::string>& list, char delimiter);

// "a.xml" -> "a.~xml"; a name without extension gets "~" appended.
std::string BackUpFileName(const std::string& fileName);
// Moves an existing file to its backup name, replacing an older backup. A missing
// file or a failed move is not an error.
void CreateBackUpFile(const std::string& fileName);

inline TXmlTokenFlags TTextStream::ReadAnyTocken(std::string_view& token) {
  const char* d = Begin();
  const size_t n = End();
  const size_t p = FPos;
  if (p + 1 < n && d[p] == '/' && d[p + 1] == '>') {
    TXmlTokenFlags flags;
    flags.Set(flSLASH);
    flags.Set(flCLOSE);
    FPos = p + 2;
    if (FPos >= n) flags.Set(flEND);
    token = std::string_view();
    return flags;
  }
  return ReadOtherTocken(token);
}

inline bool TTextStream::ReadAttribute(std::string_view& name, std::string_view& value, bool& isText) {
  using namespace xmlscan;
  const char* d = Begin();
  const size_t n = End();
  size_t p = FPos;
  p = SkipClass(d, p, n, bcSpace);
  const size_t first = p;
  p = SkipClass(d, p, n, bcToken);
  if (p == first || p + 1 >= n || d[p] != '=' || d[p + 1] != '"') return false;
  const size_t from = p + 2;
  const auto [close, odd] = ScanQuoted(d, from, n);
  if (close + 1 >= n) return false;  // the end of the text: the general reader's case
  name = std::string_view(d + first, p - first);
  value = close > from ? std::string_view(d + from, close - from) : std::string_view();
  isText = !odd && XmlPlainValueIsText(value);
  FPos = close + 1;
  return true;
}

inline bool TTextStream::ReadExpectedAttribute(const TExpected& e, std::string_view& name, std::string_view& value,
                                               bool& isText) {
  using namespace xmlscan;
  const char* d = Begin();
  const size_t n = End();
  size_t p = FPos;
  p += p < n && d[p] == ' ';
  if (p + sizeof e.Bytes > n) return false;
#if defined(__SSE2__)
  const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.Bytes));
  if ((static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, bytes))) & e.Mask) != e.Mask) return false;
#else
  if (std::memcmp(d + p, e.Bytes, e.Size) != 0) return false;
#endif
  const size_t from = p + e.Size;
  const auto [close, odd] = ScanQuoted(d, from, n);
  if (close + 1 >= n) return false;  // the end of the text: the general reader's case
  name = std::string_view(d + p, e.Size - 2u);
  value = close > from ? std::string_view(d + from, close - from) : std::string_view();
  isText = !odd && XmlPlainValueIsText(value);
  FPos = close + 1;
  return true;
}

}  // namespace corvanta
