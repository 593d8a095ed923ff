/*
 * Builds the sentences that describe faulty input from the templates of the language group
 * "InputFaults". A text function quotes the input where it has one, fills its template and has At
 * put the optional place name in front. Every lookup goes through Text, which registers the group
 * first, so no start-up call is needed and a dictionary installed later is filled as well. The
 * finished sentence is returned; raising it is left to the caller.
 */
#include "InputFaults.h"

#include "FormatText.h"
#include "Language.h"
#include "SettingsTools.h"

namespace corvanta {

namespace {

constexpr std::string_view kGroup = "InputFaults";
// Longer inputs are quoted by their start: an error never repeats a whole file line.
constexpr size_t kLongestQuoted = 64;

std::string Text(std::string_view Key) {
  // Registering again adds just the missing keys, so a translation already loaded keeps its text.
  InitInputFaults();
  return LangText(kGroup, Key);
}

// "<where>: <text>", or the text alone.
std::string At(std::string_view Where, std::string Said) {
  if (Where.empty()) return Said;
  return std::string(Where) + ": " + Said;
}

std::string_view ItemsKey(TListItems Items) {
  switch (Items) {
    case TListItems::Fields: return "TXT_Fields";
    case TListItems::Lines: return "TXT_Lines";
    case TListItems::Parameters: return "TXT_Parameters";
    // Leads to the return below, which also serves a value outside the enumeration.
    case TListItems::Items: break;
  }
  return "TXT_Items";
}

// The number of characters (code points) of a UTF-8 text and the byte length of its
// first n characters.
size_t CharCount(std::string_view S) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character, so "pól" has four bytes and counts 3.
  for (unsigned char c : S)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

size_t BytesOfChars(std::string_view S, size_t Chars) {
  size_t seen = 0;
  for (size_t i = 0; i < S.size(); ++i) {
    if ((static_cast<unsigned char>(S[i]) & 0xC0) != 0x80) {
      // Tested before counting, so the cut falls on the first byte of the next character: for
      // "pól" and 2 it is 3, behind both bytes of "ó".
      if (seen == Chars) return i;
      ++seen;
    }
  }
  return S.size();
}

}  // namespace

void InitInputFaults() {
  // The text functions pass their values in the order of the %s marks, so a reworded template must
  // keep that order.
  RegisterLangGroup(kGroup, {
      {"TXT_TooFew", "za mało %s (jest %s, potrzeba %s)"},
      {"TXT_Fields", "pól"},
      {"TXT_Lines", "linii"},
      {"TXT_Parameters", "parametrów"},
      {"TXT_Items", "elementów"},
      {"TXT_NotInteger", "%s nie jest liczbą całkowitą"},
      {"TXT_NotNumber", "%s nie jest liczbą"},
      {"TXT_NotBoolean", "%s nie jest wartością logiczną (true, false lub liczba)"},
      {"TXT_NotTime", "%s nie jest godziną"},
      {"TXT_NotDateTime", "%s nie jest datą z godziną"},
      {"TXT_Length", "długość %s"},
      {"TXT_OutOfRange", "%s poza zakresem %s"},
      {"TXT_DivisionByZero", "dzielenie przez zero"},
      {"TXT_ByteCount", "liczba bajtów"},
  });
}

std::string TooFewText(std::string_view Where, TListItems Items, size_t Has, size_t Needs) {
  return At(Where, FormatText(Text("TXT_TooFew"), {Text(ItemsKey(Items)), std::to_string(Has), std::to_string(Needs)}));
}

std::string QuotedInput(std::string_view Input) {
  const size_t chars = CharCount(Input);
  // Characters are counted, not bytes: 64 are quoted whole, 65 are cut to 64 and followed by the
  // length 65.
  if (chars <= kLongestQuoted) return "'" + std::string(Input) + "'";
  return "'" + std::string(Input.substr(0, BytesOfChars(Input, kLongestQuoted))) + "...' (" +
         FormatText(Text("TXT_Length"), {std::to_string(chars)}) + ")";
}

std::string NotIntegerText(std::string_view Input, std::string_view Where) {
  return At(Where, FormatText(Text("TXT_NotInteger"), {QuotedInput(Input)}));
}

std::string NotNumberText(std::string_view Input, std::string_view Where) {
  return At(Where, FormatText(Text("TXT_NotNumber"), {QuotedInput(Input)}));
}

std::string NotBooleanText(std::string_view Input, std::string_view Where) {
  return At(Where, FormatText(Text("TXT_NotBoolean"), {QuotedInput(Input)}));
}

std::string NotTimeText(std::string_view Input, std::string_view Where) {
  return At(Where, FormatText(Text("TXT_NotTime"), {QuotedInput(Input)}));
}

std::string NotDateTimeText(std::string_view Input, std::string_view Where) {
  return At(Where, FormatText(Text("TXT_NotDateTime"), {QuotedInput(Input)}));
}

std::string OutOfRangeText(std::string_view What, std::string_view Value, std::string_view Min,
                           std::string_view Max) {
  const std::string range = std::string(Min) + ".." + std::string(Max);
  return At(What, FormatText(Text("TXT_OutOfRange"), {Value, range}));
}

std::string OutOfRangeText(std::string_view What, int64_t Value, int64_t Min, int64_t Max) {
  // The temporary strings live until the called overload has returned its own string.
  return OutOfRangeText(What, std::to_string(Value), std::to_string(Min), std::to_string(Max));
}

std::string ByteCountText() { return Text("TXT_ByteCount"); }

std::string DivisionByZeroText(std::string_view What) { return At(What, Text("TXT_DivisionByZero")); }

}  // namespace corvanta
