#include "XmlLightFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AsciiText.h"
#include "Cp1250.h"
#include "DotNumber.h"
#include "InputFaults.h"
#include "SafeFile.h"

namespace corvanta {
using namespace xmlscan;
namespace {

// Bytes written unchanged in code-page mode.
struct PlainTable {
  bool plain[256];
  constexpr PlainTable() : plain() {
    for (int b = 0x20; b <= 0x21; ++b) plain[b] = true;
    for (int b = 0x2C; b <= 0x3B; ++b) plain[b] = true;
    plain[0x3D] = true;
    for (int b = 0x41; b <= 0x5D; ++b) plain[b] = true;
    plain[0x5F] = true;
    for (int b = 0x61; b <= 0x7A; ++b) plain[b] = true;
    const unsigned char polish[] = {0x8C, 0x8F, 0x9C, 0x9F, 0xA3, 0xA5, 0xAF, 0xB3, 0xB9,
                                    0xBF, 0xC6, 0xCA, 0xD1, 0xD3, 0xE6, 0xEA, 0xF1, 0xF3};
    for (unsigned char b : polish) plain[b] = true;
  }
};
constexpr PlainTable kPlain;

struct NameTable {
  bool ok[256];
  constexpr NameTable() : ok() {
    for (int b = '0'; b <= '9'; ++b) ok[b] = true;
    for (int b = 'A'; b <= 'Z'; ++b) ok[b] = true;
    for (int b = 'a'; b <= 'z'; ++b) ok[b] = true;
    ok[unsigned(':')] = ok[unsigned('_')] = true;
  }
};
constexpr NameTable kName;

// Upper case of one byte of UTF-8 text given the byte before it: the Polish small
// letters differ from their capitals only in the second byte.
inline unsigned char UpperUtf8Byte(unsigned char prev, unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  switch (prev) {
    case 0xC3:
      return c == 0xB3 ? 0x93 : c;  // ó
    case 0xC4:
      return (c == 0x85 || c == 0x87 || c == 0x99) ? static_cast<unsigned char>(c - 1) : c;  // ą ć ę
    case 0xC5:
      return (c == 0x82 || c == 0x84 || c == 0x9B || c == 0xBA || c == 0xBC)
                 ? static_cast<unsigned char>(c - 1)
                 : c;  // ł ń ś ź ż
    default:
      return c;
  }
}

const char kHex[] = "0123456789ABCDEF";

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithCdata(std::string_view s) {
  static const char kCdata[] = "<![CDATA[";
  if (s.size() < 9) return false;
  for (size_t i = 0; i < 9; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    if (c != static_cast<unsigned char>(kCdata[i])) return false;
  }
  return true;
}

// The text after the scan position, held reversed so that a replacement at the
// front is a cut and a push at the back; the positions of ";" in it are kept so
// that the "&#x" form finds its ";" without scanning.
class ReversedTail {
public:
  // cap: the most bytes it will hold (a replacement only ever shortens it).
  explicit ReversedTail(size_t cap) : FRev(cap, '\0') {}
  void Push(char c) {
    if (c == ';') FSemis.push_back(FSize);
    FRev[FSize++] = c;
  }
  size_t Size() const { return FSize; }
  // Byte k places after the front ("&" is k = 0).
  unsigned char At(size_t k) const { return static_cast<unsigned char>(FRev[FSize - 1 - k]); }
  // Offset from the front of the first ";" after it, or 0 when there is none.
  size_t FirstSemicolon() const {
    if (FSemis.empty()) return 0;
    return FSize - 1 - FSemis.back();
  }
  // Replaces the first count bytes by one byte.
  void Replace(size_t count, char c) {
    FSize -= count;
    while (!FSemis.empty() && FSemis.back() >= FSize) FSemis.pop_back();
    Push(c);
  }
  std::string Forward() const {
    std::string out(FRev, 0, FSize);
    std::reverse(out.begin(), out.end());
    return out;
  }

private:
  std::string FRev;  // FSize bytes in use
  size_t FSize = 0;
  std::vector<size_t> FSemis;
};

// The text from an "&" on, read forwards in place: a form none of whose bytes a later
// replacement can have touched.
class ForwardTail {
public:
  ForwardTail(const char* from, size_t size) : FFrom(from), FSize(size) {}
  size_t Size() const { return FSize; }
  unsigned char At(size_t k) const { return static_cast<unsigned char>(FFrom[k]); }
  size_t FirstSemicolon() const {
    const void* semi = FSize > 1 ? std::memchr(FFrom + 1, ';', FSize - 1) : nullptr;
    return semi ? static_cast<size_t>(static_cast<const char*>(semi) - FFrom) : 0;
  }

private:
  const char* FFrom;
  size_t FSize;
};

// Tries the entity forms at the front of tail ("&" there, at least three bytes after
// it). A complete form gives its length and the byte that replaces it.
template <class Tail>
bool DecodeAtFront(const Tail& tail, size_t& count, char& byte) {
  const size_t len = tail.Size();
  if (tail.At(1) == '#' && tail.At(2) >= '0' && tail.At(2) <= '9') {
    uint64_t value = 0;
    bool overflow = false;
    size_t k = 2;
    while (k < len && tail.At(k) >= '0' && tail.At(k) <= '9') {
      value = value * 10 + (tail.At(k) - '0');
      if (value > 0x7FFFFFFF) {
        overflow = true;
        value = 0x80000000;  // keeps the number bounded while the digits run on
      }
      ++k;
    }
    if (k >= len || tail.At(k) != ';' || overflow) return false;
    count = k + 1;
    byte = static_cast<char>(value % 256);
    return true;
  }
  if (tail.At(1) == '#' && tail.At(2) == 'x') {
    size_t semi = tail.FirstSemicolon();
    if (semi <= 3) return false;  // no ";" after "&#x", or nothing between
    uint64_t value = 0;
    for (size_t k = 3; k < semi; ++k) {
      int d = HexDigit(tail.At(k));
      if (d < 0) return false;
      value = value * 16 + static_cast<unsigned>(d);
      if (value > 0xFFFFFFFFu) return false;
    }
    count = semi + 1;
    byte = static_cast<char>(value & 0xFF);
    return true;
  }
  size_t semi = 0;
  for (size_t k = 1; k <= 5 && k < len; ++k) {
    if (tail.At(k) == ';') {
      semi = k;
      break;
    }
  }
  if (semi < 3) return false;  // two to four bytes must lie between "&" and ";"
  char name[5] = {};
  for (size_t k = 1; k < semi; ++k) name[k - 1] = static_cast<char>(tail.At(k));
  static const struct {
    const char* name;
    char c;
  } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& e : kNamed) {
    if (std::strcmp(name, e.name) == 0) {
      count = semi + 1;
      byte = e.c;
      return true;
    }
  }
  return false;
}

// The value decoded front to back into out, which gives what the scan from the back
// gives as long as no replacement can reach into a form before it: each "&" examined
// has its first ";" after it before the next "&". False (out unfinished) otherwise.
bool DecodeForwards(std::string_view s, std::string& out) {
  const char* d = s.data();
  const size_t n = s.size();
  const size_t last = n - 4;  // an "&" after this is not examined
  out.clear();
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    const void* hit = std::memchr(d + i, '&', n - i);
    if (!hit) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - d);
    out.append(d + i, at - i);
    i = at;
    if (at > last) break;
    const void* semi = std::memchr(d + at + 1, ';', n - at - 1);
    if (!semi) break;  // no form from here on can end
    const size_t reach = static_cast<size_t>(static_cast<const char*>(semi) - d);
    if (std::memchr(d + at + 1, '&', reach - at - 1)) return false;
    size_t count = 0;
    char byte = 0;
    if (DecodeAtFront(ForwardTail(d + at, n - at), count, byte)) {
      out.push_back(byte);
      i = at + count;
    } else {
      out.push_back('&');
      i = at + 1;
    }
  }
  out.append(d + i, n - i);
  return true;
}

}  // namespace

// ---- TTextStream -------------------------------------------------------------


void TTextStream::TakeRead() const {
  FData.assign(FRead.get(), FReadSize);
  FRead.reset();
  FReadSize = 0;
}

void TTextStream::Seek(size_t pos) {
  FPos = pos > End() ? End() : pos;
  if (FPos == 0) {
    FLineStart = 0;
    FLineCnt = 0;
  }
}

TXmlTokenFlags TTextStream::ReadTocken(std::string_view& token) {
  // The most frequent token, an attribute's name after blanks and before "=", in
  // one pass; anything else is read again from the start by the general loop.
  const char* d = Begin();
  const size_t n = End();
  size_t p = FPos;
  p = SkipClass(d, p, n, bcSpace);
  const size_t first = p;
  p = SkipClass(d, p, n, bcToken);
  if (p > first && p < n && d[p] == '=') {
    token = std::string_view(d + first, p - first);
    FPos = p + 1;
    TXmlTokenFlags flags;
    flags.Set(flEQU);
    if (FPos >= n) flags.Set(flEND);
    return flags;
  }
  return ReadAnyTocken(token);
}

TXmlTokenFlags TTextStream::ReadValueTocken(std::string_view& token, bool& isText) {
  const char* d = Begin();
  const size_t n = End();
  if (FPos < n && d[FPos] == '"') {
    const size_t from = FPos + 1;
    const auto [close, odd] = ScanQuoted(d, from, n);
    if (close < n) {
      token = close > from ? std::string_view(d + from, close - from) : std::string_view();
      isText = !odd && XmlPlainValueIsText(token);
      FPos = close + 1;
      TXmlTokenFlags flags;
      if (FPos >= n) flags.Set(flEND);
      return flags;
    }
  }
  const TXmlTokenFlags flags = ReadTocken(token);
  isText = XmlValueIsText(token);
  return flags;
}

// ReadAnyTocken after "/>" (the end of an element written "<NAME .../>", read there as
// the loop below reads it) has been tried.
TXmlTokenFlags TTextStream::ReadOtherTocken(std::string_view& token) {
  TXmlTokenFlags flags;
  const char* d = Begin();
  const size_t n = End();
  size_t p = FPos;
  // An element's start on a line of its own ("\r\n    <NAME "), as the loop below reads
  // it: every element of a list.
  {
    size_t q = p;
    int32_t lines = 0;
    size_t lineStart = FLineStart;
    // A line end and an indentation of blanks, four at a time, before the general loop.
    if (q + 2 <= n && d[q] == '\r' && d[q + 1] == '\n') {
      lines = 1;
      lineStart = q += 2;
    }
    for (uint32_t four; q + 4 <= n && (std::memcpy(&four, d + q, 4), four == 0x20202020u);) q += 4;
    for (;;) {
      q = SkipClass(d, q, n, bcSpace);
      if (q >= n || d[q] != '\n') break;
      ++lines;
      lineStart = ++q;
    }
    if (q + 1 < n && d[q] == '<' && kByteClass.cls[static_cast<unsigned char>(d[q + 1])] == bcToken) {
      const size_t name = q + 1;
      const size_t end = SkipClass(d, name + 1, n, bcToken);
      if (end < n && kByteClass.cls[static_cast<unsigned char>(d[end])] == bcSpace) {
        FLineCnt += lines;
        FLineStart = lineStart;
        FPos = end + 1;
        flags.Set(flOPEN);
        if (FPos >= n) flags.Set(flEND);
        token = std::string_view(d + name, end - name);
        return flags;
      }
    }
  }
  return ReadGeneralTocken(token);
}

// The general token reader, apart so that the cases tried before it run in a small frame.
TXmlTokenFlags TTextStream::ReadGeneralTocken(std::string_view& token) {
  TXmlTokenFlags flags;
  const char* d = Begin();
  const size_t n = End();
  size_t p = FPos;
  size_t first = 0, last = 0;
  bool begun = false;
  while (p < n) {
    unsigned char c = static_cast<unsigned char>(d[p++]);
    switch (kByteClass.cls[c]) {
      case bcToken:
        if (!begun) {
          begun = true;
          first = p - 1;
        }
        p = SkipClass(d, p, n, bcToken);
        last = p;
        continue;
      case bcLineFeed:
        ++FLineCnt;
        FLineStart = p;
        [[fallthrough]];
      case bcSpace:
        if (begun) break;
        // Indentation comes in runs.
        p = SkipClass(d, p, n, bcSpace);
        continue;
      case bcQuote: {
        // Every byte up to the closing quote belongs to the token, line ends too
        // (not counted as lines); the closing quote ends the token.
        const void* q = std::memchr(d + p, '"', n - p);
        size_t close = q ? static_cast<size_t>(static_cast<const char*>(q) - d) : n;
        if (close > p) {
          if (!begun) {
            begun = true;
            first = p;
          }
          last = close;
        }
        p = close < n ? close + 1 : n;
        break;
      }
      case bcSlash:
        flags.Set(begun ? flSLASH_EMP : flSLASH);
        continue;
      case bcOpen:
        if (begun) {
          --p;  // left for the next call
          break;
        }
        flags.Set(flOPEN);
        continue;
      case bcEqu:
        flags.Set(flEQU);
        break;
      case bcClose:
        flags.Set(flCLOSE);
        break;
      case bcQuestion:
        flags.Set(flQUESTION);
        continue;
    }
    break;
  }
  FPos = p;
  if (p >= n) flags.Set(flEND);
  token = begun ? std::string_view(d + first, last - first) : std::string_view();
  return flags;
}

std::string TTextStream::ReadLn(int64_t limit) {
  const char* d = Begin();
  const size_t n = End();
  const size_t rest = n - FPos;
  size_t max = (limit < 0 || static_cast<uint64_t>(limit) > rest) ? rest : static_cast<size_t>(limit);
  size_t end = FPos;
  while (end < FPos + max && d[end] != '\r' && d[end] != '\n') ++end;
  std::string line(d + FPos, end - FPos);
  FPos = end;
  if (FPos < n && d[FPos] == '\r') {
    ++FPos;
    if (FPos < n && d[FPos] == '\n') ++FPos;
  } else if (FPos < n && d[FPos] == '\n') {
    ++FPos;
  }
  ++FLineCnt;
  FLineStart = FPos;
  return line;
}

// ---- tables and names --------------------------------------------------------

const TBoolWordRow BoolWordTable[9] = {
    {"false", "true"}, {"fałsz", "prawda"}, {"0", "1"}, {"fail", "-1"}, {"no", "yes"},
    {"nie", "tak"},    {"n", "y"},          {"n", "t"}, {"off", "on"},
};

std::string HXUpperCase(std::string_view s) {
  std::string out(s);
  unsigned char prev = 0;
  for (char& ch : out) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Below 0x80 only "a".."z" change, whatever came before.
    if (c < 0x80)
      ch = static_cast<char>(c - (static_cast<unsigned>(c - 'a') < 26u ? 32 : 0));
    else
      ch = static_cast<char>(UpperUtf8Byte(prev, c));
    prev = c;
  }
  return out;
}

std::string HXUpperCaseCp1250(std::string_view bytes) {
  std::string out(bytes);
  for (char& ch : out) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') {
      c = static_cast<unsigned char>(c - 32);
    } else {
      switch (c) {
        case 0x9C: c = 0x8C; break;
        case 0x9F: c = 0x8F; break;
        case 0xB3: c = 0xA3; break;
        case 0xB9: c = 0xA5; break;
        case 0xBF: c = 0xAF; break;
        case 0xE6: c = 0xC6; break;
        case 0xEA: c = 0xCA; break;
        case 0xF1: c = 0xD1; break;
        case 0xF3: c = 0xD3; break;
        default: break;
      }
    }
    ch = static_cast<char>(c);
  }
  return out;
}

bool XmlSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char pa = 0, pb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca != cb && UpperUtf8Byte(pa, ca) != UpperUtf8Byte(pb, cb)) return false;
    pa = ca;
    pb = cb;
  }
  return true;
}

bool XmlStartsWithUpper(std::string_view a, std::string_view upperPrefix) {
  if (a.size() < upperPrefix.size()) return false;
  unsigned char prev = 0;
  for (size_t i = 0; i < upperPrefix.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(a[i]);
    if (UpperUtf8Byte(prev, c) != static_cast<unsigned char>(upperPrefix[i])) return false;
    prev = c;
  }
  return true;
}

std::string_view TrimInvalid(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) < 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) < 0x20) --e;
  return s.substr(b, e - b);
}

bool CheckName(std::string_view s) {
  for (unsigned char c : s)
    if (!kName.ok[c]) return false;
  return true;
}

// ---- values ------------------------------------------------------------------

namespace {
void AppendEscaped(std::string& out, std::string_view bytes, bool utf) {
  for (unsigned char c : bytes) {
    bool plain = utf ? (c != 0x00 && c != 0x22 && c != 0x26 && c != 0x3C) : kPlain.plain[c];
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      char form[6] = {'&', '#', 'x', kHex[c >> 4], kHex[c & 15], ';'};
      out.append(form, 6);
    }
  }
}
}  // namespace

std::string EscapeXmlBytes(std::string_view bytes, bool utf) {
  std::string out;
  out.reserve(bytes.size() + 8);
  AppendEscaped(out, bytes, utf);
  return out;
}

void AppendStrToXML(std::string& out, std::string_view text, bool utf) {
  if (utf || IsAscii(text)) {
    AppendEscaped(out, text, utf);
  } else {
    AppendEscaped(out, Utf8ToCp1250(text), false);
  }
}

std::string StrToXML(std::string_view text, bool utf) {
  std::string out;
  out.reserve(text.size() + 8);
  AppendStrToXML(out, text, utf);
  return out;
}

namespace {
// XMLtoStr into out, whose room is used again (s does not lie in out).
void XMLtoStrInto(std::string_view s, std::string& out) {
  if (StartsWithCdata(s)) {
    if (s.size() >= 12 && s.substr(s.size() - 3) == "]]>") {
      out.assign(s.substr(9, s.size() - 12));
      return;
    }
  }
  if (s.size() < 4 || s.find('&') == std::string_view::npos) {
    out.assign(TrimInvalid(s));
    return;
  }
  // Front to back where that gives the same (nearly always), else from the back.
  if (DecodeForwards(s, out)) {
    const std::string_view kept = TrimInvalid(out);
    if (kept.size() != out.size()) out = std::string(kept);
    return;
  }
  // The scan runs from the fourth-last byte towards the first, so a byte produced by
  // a replacement never starts a form of its own.
  ReversedTail tail(s.size());
  size_t i = s.size();
  while (i > s.size() - 3) tail.Push(s[--i]);
  while (i > 0) {
    char c = s[--i];
    tail.Push(c);
    size_t count = 0;
    char byte = 0;
    if (c == '&' && tail.Size() >= 4 && DecodeAtFront(tail, count, byte)) tail.Replace(count, byte);
  }
  std::string decoded = tail.Forward();
  out.assign(TrimInvalid(decoded));
}
}  // namespace

std::string XMLtoStr(std::string_view s) {
  std::string out;
  XMLtoStrInto(s, out);
  return out;
}

std::string TryUtf8ToAnsi(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1250ToUtf8(bytes);
}

namespace {
// IsValidUtf8 by its characters: ASCII runs are passed over here and each other
// character is checked alone (the check reads a text character by character, so its
// verdict on the whole is that on each of them).
bool ValidUtf8ByChars(std::string_view s) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time.
    uint64_t word;
    if (i + 8 <= n && (std::memcpy(&word, s.data() + i, 8), (word & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Two bytes from 0xC2 on are a character from 0x80 to 0x7FF: every Polish letter.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    const size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
    if (len == 1 || !IsValidUtf8(s.substr(i, len))) return false;
    i += len;
  }
  return true;
}
}  // namespace

std::string XmlValueToText(std::string_view raw, bool utf) {
  std::string text;
  XmlValueToText(raw, utf, text);
  return text;
}

void XmlValueToText(std::string_view raw, bool utf, std::string& out) {
  XMLtoStrInto(raw, out);
  // ASCII is valid UTF-8: one pass either way.
  if (utf ? ValidUtf8ByChars(out) : IsAscii(out)) return;
  out = Cp1250ToUtf8(out);
}

bool XmlValueIsText(std::string_view raw) {
  if (raw.empty()) return true;
  if (static_cast<unsigned char>(raw.front()) < 0x20 || static_cast<unsigned char>(raw.back()) < 0x20) return false;
  if (raw.front() == '<') return false;  // perhaps CDATA
  // Eight bytes at a time: every value of a large file passes here.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  constexpr uint64_t kAmp = kOnes * static_cast<unsigned char>('&');
  const auto plain8 = [&](const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    const uint64_t amp = v ^ kAmp;  // a zero byte where '&' was
    return ((v | ((amp - kOnes) & ~amp)) & kHigh) == 0;
  };
  const char* p = raw.data();
  const size_t n = raw.size();
  if (n < 8) {
    for (size_t i = 0; i < n; ++i)
      if (static_cast<unsigned char>(p[i]) >= 0x80 || p[i] == '&') return false;
    return true;
  }
  for (size_t i = 0; i + 8 < n; i += 8)
    if (!plain8(p + i)) return false;
  return plain8(p + n - 8);  // the last eight, overlapping the ones before
}

bool XmlNameIsText(std::string_view raw) { return IsAscii(raw); }

bool XmlSameNameBytes(std::string_view tok, std::string_view name, bool utf) {
  if (utf || IsAscii(name)) return tok == name;
  return tok == Utf8ToCp1250(name);
}

std::string XmlNameToText(std::string_view raw, bool utf) {
  if (IsAscii(raw)) return std::string(raw);
  return utf ? TryUtf8ToAnsi(raw) : Cp1250ToUtf8(raw);
}

std::string XmlNameToBytes(std::string_view name, bool utf) {
  if (utf || IsAscii(name)) return std::string(name);
  return Utf8ToCp1250(name);
}

// ---- Boolean and number words ------------------------------------------------

std::string BoolToXStr(bool b) { return b ? "1" : "0"; }

bool TryStrXToBool(std::string_view s, bool& value, TBoolConf& conf, bool autoComplete) {
  if (s.empty()) return false;
  const std::string low = AsciiLowerCase(s);
  for (int row = 0; row < 9; ++row) {
    if (low == BoolWordTable[row].False || low == BoolWordTable[row].True) {
      value = low != BoolWordTable[row].False;
      conf.BoolNamesIdx = row;
      return true;
    }
  }
  if (!autoComplete) return false;
  bool found = false, result = false;
  int idx = -1;
  for (int row = 0; row < 9; ++row) {
    for (bool word : {false, true}) {
      std::string_view w = word ? BoolWordTable[row].True : BoolWordTable[row].False;
      if (w.substr(0, low.size()) != low) continue;
      if (found && result != word) return false;  // the prefix fits both columns
      found = true;
      result = word;
      idx = row;
    }
  }
  if (!found) return false;
  value = result;
  conf.BoolNamesIdx = idx;
  return true;
}

bool TryStrXToBool(std::string_view s, bool& value, bool autoComplete) {
  TBoolConf conf;
  return TryStrXToBool(s, value, conf, autoComplete);
}

bool StrXToBool(std::string_view s) {
  bool value = false;
  if (!TryStrXToBool(s, value, false)) throw Exception("Unknown bool value: " + AsciiLowerCase(s));
  return value;
}

double StrDotToFloat(std::string_view s) {
  double value = 0;
  if (!DotStrToFloat(s, value)) throw Exception(NotNumberText(s));
  return value;
}

std::string FloatToStrDot(double x) { return DotFloatToStr(x); }

void StringToStrings(std::string_view s, std::vector<std::string>& list, char delimiter) {
  list.clear();
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(delimiter, start);
    if (end == std::string_view::npos) end = s.size();
    if (end > start) list.emplace_back(s.substr(start, end - start));
    start = end + 1;
  }
}

// ---- backup ------------------------------------------------------------------

std::string BackUpFileName(const std::string& fileName) { return BackupFileName(fileName); }

void CreateBackUpFile(const std::string& fileName) {
  const std::string bak = BackUpFileName(fileName);
  std::remove(bak.c_str());
  std::rename(fileName.c_str(), bak.c_str());
}

}  // namespace corvanta
