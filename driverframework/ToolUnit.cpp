// Small tools of the device logic.

#include "ToolUnit.h"

#include <charconv>

#include "Exception.h"
#include "HxStrUtils.h"
#include "InputFaults.h"
#include "Language.h"
#include "ModuleVersions.h"

namespace corvanta {
namespace {

constexpr std::string_view kToolUnitGroup = "ToolUnit";

// Strips blanks only; tabs and other white space stay.
std::string Trim(std::string_view S) {
  const size_t b = S.find_first_not_of(' ');
  // Nothing but blanks, or nothing at all: substr with npos as its start would throw.
  if (b == std::string_view::npos) return {};
  return std::string(S.substr(b, S.find_last_not_of(' ') - b + 1));
}


}  // namespace

void TValueItem::LoadFromStr(std::string_view S, std::string_view Sep1, std::string_view Sep2) {
  // An empty separator counts as absent; find would match it at position 0 and leave the name
  // empty.
  const size_t p1 = Sep1.empty() ? std::string_view::npos : S.find(Sep1);
  if (p1 == std::string_view::npos) {
    Name = Trim(S);
    Value.clear();
    Comment.clear();
    return;
  }
  Name = Trim(S.substr(0, p1));
  // Sep2 is looked for only behind Sep1. With "=" and "#", "a = 5 # volts" gives the name "a", the
  // value "5" and the comment "volts".
  const std::string_view rest = S.substr(p1 + Sep1.size());
  const size_t p2 = Sep2.empty() ? std::string_view::npos : rest.find(Sep2);
  if (p2 == std::string_view::npos) {
    // Blanks stay here: "a = 5" without a Sep2 gives " 5", which GetAsInteger refuses.
    Value.assign(rest);
    Comment.clear();
  } else {
    Value = Trim(rest.substr(0, p2));
    Comment = Trim(rest.substr(p2 + Sep2.size()));
  }
}

int32_t TValueItem::GetAsInteger() const {
  int32_t v = 0;
  const char* b = Value.data();
  const char* e = b + Value.size();
  // from_chars accepts a minus but no plus, so a leading plus is stepped over by hand.
  if (b != e && *b == '+') ++b;
  auto [ptr, ec] = std::from_chars(b, e, v, 10);
  // The error code covers missing digits and values beyond int32_t; ptr short of the end means
  // trailing characters, as in "12a".
  if (Value.empty() || ec != std::errc() || ptr != e) throw Exception(NotIntegerText(Value, Name));
  return v;
}

// The list owns the item. The returned pointer survives later additions, because a growing vector
// moves the unique_ptrs and not the items. Item must not be null, since Find dereferences every
// entry.
TValueItem* TValueList::Add(std::unique_ptr<TValueItem> Item) {
  FItems.push_back(std::move(Item));
  return FItems.back().get();
}

TValueItem* TValueList::AddItem(std::string_view aName, std::string_view aValue, std::string_view aComment) {
  auto item = std::make_unique<TValueItem>();
  item->Name = aName;
  item->Value = aValue;
  item->Comment = aComment;
  return Add(std::move(item));
}

TValueItem* TValueList::Find(std::string_view aName) const {
  for (const auto& item : FItems)
    if (item->Name == aName) return item.get();
  return nullptr;
}

bool TValueList::GetAsStr(std::string_view aName, std::string& Val) const {
  const TValueItem* item = Find(aName);
  if (!item) return false;
  Val = item->Value;
  return true;
}

// False means only that the name is missing; a value that is no integer throws. Val is unchanged
// in both cases.
bool TValueList::GetAsInteger(std::string_view aName, int32_t& Val) const {
  const TValueItem* item = Find(aName);
  if (!item) return false;
  Val = item->GetAsInteger();
  return true;
}

void TValueList::LoadFromStr(std::string_view S, std::string_view Sep1, std::string_view Sep2) {
  TStringList pieces;
  StrToStringList(S, pieces, Delimiter);
  for (const std::string& piece : pieces) {
    auto item = std::make_unique<TValueItem>();
    item->LoadFromStr(piece, Sep1, Sep2);
    Add(std::move(item));
  }
}

void TValueList::LoadFromStream(std::istream& Stream, std::string_view Sep1, std::string_view Sep2) {
  std::string line;
  // The empty line is consumed, so a further call starts with the line behind it. A line of just
  // "\r\n" ends the block too, as StreamReadLn drops the carriage return.
  while (StreamReadLn(Stream, line) && !line.empty()) {
    auto item = std::make_unique<TValueItem>();
    item->LoadFromStr(line, Sep1, Sep2);
    Add(std::move(item));
  }
}

bool StreamReadLn(std::istream& Stream, std::string& S) {
  S.clear();
  // Tells an empty line (true, S empty) from the end of the stream (false, S empty).
  bool any = false;
  // Held as int, so that byte 0xFF stays distinct from the end mark.
  for (int c; (c = Stream.get()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') break;
    if (c != '\r') S.push_back(static_cast<char>(c));
  }
  return any;
}

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t DSwap(uint32_t W) {
  return (W >> 24) | ((W >> 8) & 0x0000FF00u) | ((W << 8) & 0x00FF0000u) | (W << 24);
}

// The shifts work on int, so the cast has to cut the excess: 0x1234 gives 0x12 | 0x123400 =
// 0x123412, cut to 0x3412.
void SwapV(uint16_t& W) { W = static_cast<uint16_t>((W >> 8) | (W << 8)); }

std::string ToolUnitText(std::string_view Key) { return LangText(kToolUnitGroup, Key); }
std::string TakNieLang(bool B) { return LangText(kToolUnitGroup, B ? "TXT_YES" : "TXT_NO"); }
std::string OkErrorLang(bool B) { return LangText(kToolUnitGroup, B ? "TXT_OK" : "TXT_Erorr"); }
std::string OkBrakLang(bool B) { return LangText(kToolUnitGroup, B ? "TXT_OK" : "TXT_Brak"); }

void InitToolUnit() {
  RegisterModuleVersion("$Id: ToolUnit.cpp name/value lists and small tools $");
  RegisterLangGroup(kToolUnitGroup, {
      {"TXT_YES", "Tak"},
      {"TXT_NO", "Nie"},
      {"TXT_OK", "Ok"},
      {"TXT_Erorr", "Błąd"},
      {"TXT_Brak", "Brak"},
      {"TXT_FtpPort", "Port FTP"},
  });
}

}  // namespace corvanta
