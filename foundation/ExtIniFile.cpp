/*
 * Turns column widths and fonts into single text values for the ini file and back. Widths travel
 * as comma text through one shared writer and one shared reader; grids, list views and headers
 * differ just in whether the counts must agree. A font is joined from quoted fields, and the
 * splitter that cuts the widths takes it apart again. Reading works on the caller's current
 * values, so whatever the stored text lacks keeps the value it had.
 */
#include "ExtIniFile.h"

#include "AsciiText.h"
#include "DotNumber.h"

namespace corvanta {
namespace {

// Trimming first lets text such as "80, 90" read as two numbers, although the splitter keeps the
// blank.
bool ParseInt(std::string_view text, int32_t& value) { return TextToInt(TrimText(text), value); }

// Writes the form that SplitDelimited undoes: a"b becomes "a""b". A comma alone brings no quotes,
// so the result suits text split at ";" and not at ",".
std::string QuoteField(const std::string& field) {
  bool needsQuotes = false;
  for (unsigned char c : field)
    if (c <= ' ' || c == '"' || c == ';') needsQuotes = true;
  if (!needsQuotes) return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Splits delimited text: a field that starts with a double quote runs to the
// closing quote (doubled quotes stand for one); anything after it up to the next
// delimiter is dropped.
std::vector<std::string> SplitDelimited(std::string_view text, char delimiter) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;
  size_t i = 0;
  // The end is tested after a field is stored, so a delimiter at the very end still yields a last
  // empty field: "a;" gives two fields.
  while (true) {
    std::string field;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size()) {
        // A doubled quote adds one quote and skips both characters; a single one closes the field.
        // With no closing quote the field takes the rest of the text, delimiters included.
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      while (i < text.size() && text[i] != delimiter) ++i;
    } else {
      while (i < text.size() && text[i] != delimiter) field += text[i++];
    }
    fields.push_back(std::move(field));
    if (i >= text.size()) break;
    ++i;  // the delimiter
  }
  return fields;
}

// Every style has a fixed place because TextToFont reads them by position: bold and underline give
// "B-U-".
std::string StyleText(const TFontInfo& f) {
  std::string s;
  s += f.Bold ? 'B' : '-';
  s += f.Italic ? 'I' : '-';
  s += f.Underline ? 'U' : '-';
  s += f.StrikeOut ? 'S' : '-';
  return s;
}

}  // namespace

std::string FontToText(const TFontInfo& font) {
  // TextToFont reads these by index, so a new field belongs at the end; elsewhere it would shift
  // the values already stored.
  const std::string fields[] = {font.Name, std::to_string(font.Size), std::to_string(font.Height),
                                std::to_string(font.Color), StyleText(font),
                                std::to_string(font.Charset)};
  std::string out;
  for (const std::string& f : fields) {
    // After an empty name out is still empty, and the address test is what adds the first ";": a
    // default font becomes ";8;-11;0;----;1".
    if (!out.empty() || &f != &fields[0]) out += ';';
    out += QuoteField(f);
  }
  return out;
}

void TextToFont(std::string_view Text, TFontInfo& font) {
  std::vector<std::string> f = SplitDelimited(Text, ';');
  int32_t n = 0;
  if (f.size() > 0) font.Name = f[0];
  if (f.size() > 1) {
    // Parsing into n keeps a failed conversion away from the font's own field.
    if (!ParseInt(f[1], n)) return;
    font.Size = n;
  }
  if (f.size() > 2) {
    if (!ParseInt(f[2], n)) return;
    font.Height = n;
  }
  if (f.size() > 3) {
    if (!ParseInt(f[3], n)) return;
    font.Color = n;
  }
  if (f.size() > 4) {
    std::string style = f[4];
    // Padding makes the four index reads below valid for a short or empty style; "B" counts as
    // "B---".
    if (style.size() < 4) style.append(4 - style.size(), '-');
    font.Bold = style[0] == 'B';
    font.Italic = style[1] == 'I';
    font.Underline = style[2] == 'U';
    font.StrikeOut = style[3] == 'S';
  }
  if (f.size() > 5) {
    // A character set is one byte; anything else is not a character set.
    if (!ParseInt(f[5], n) || n < 0 || n > 255) return;
    font.Charset = n;
  }
}

TExtIniFile::TExtIniFile(const std::string& FileName) : TMemIniFile(FileName) {}

void TExtIniFile::WriteWidths(std::string_view Section, std::string_view Name,
                              const std::vector<int>& Widths) {
  std::string text;
  for (size_t i = 0; i < Widths.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(Widths[i]);
  }
  WriteString(Section, Name, text);
}

void TExtIniFile::ReadWidths(std::string_view Section, std::string_view Name, std::vector<int>& Widths,
                             bool sameCountOnly) const {
  std::vector<std::string> pieces = SplitDelimited(ReadString(Section, Name, ""), ',');
  // An absent key gives no pieces, so either way the widths stay as they are.
  if (sameCountOnly && pieces.size() != Widths.size()) return;
  for (size_t i = 0; i < pieces.size() && i < Widths.size(); ++i) {
    int32_t w = 0;
    // Widths before the bad piece are already replaced: {50,60,70} read from "80,wide,90" becomes
    // {80,60,70}.
    if (!ParseInt(pieces[i], w)) return;
    Widths[i] = w;
  }
}

void TExtIniFile::WriteGridColWidths(std::string_view Section, std::string_view Name,
                                     const std::vector<int>& Widths) {
  WriteWidths(Section, Name, Widths);
}

void TExtIniFile::ReadGridColWidths(std::string_view Section, std::string_view Name,
                                    std::vector<int>& Widths) const {
  ReadWidths(Section, Name, Widths, false);
}

void TExtIniFile::WriteListViewColWidths(std::string_view Section, std::string_view Name,
                                         const std::vector<int>& Widths) {
  WriteWidths(Section, Name, Widths);
}

void TExtIniFile::ReadListViewColWidths(std::string_view Section, std::string_view Name,
                                        std::vector<int>& Widths) const {
  ReadWidths(Section, Name, Widths, true);
}

void TExtIniFile::WriteHeaderWidths(std::string_view Section, std::string_view Name,
                                    const std::vector<int>& Widths) {
  WriteWidths(Section, Name, Widths);
}

void TExtIniFile::ReadHeaderWidths(std::string_view Section, std::string_view Name,
                                   std::vector<int>& Widths) const {
  ReadWidths(Section, Name, Widths, true);
}

void TExtIniFile::WriteFont(std::string_view Section, std::string_view Name, const TFontInfo& Font) {
  WriteString(Section, Name, FontToText(Font));
}

void TExtIniFile::ReadFont(std::string_view Section, std::string_view Name, TFontInfo& Font) const {
  // The font's own text is the default, so a missing key parses back to the values already there.
  TextToFont(ReadString(Section, Name, FontToText(Font)), Font);
}

}  // namespace corvanta
