#pragma once
// Small tools of the device logic: name/value lists read from device answers, a line
// reader, byte swapping and the Yes/No texts (language group "ToolUnit").

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

class TValueItem {
public:
  // Name before the first Sep1, value up to the first Sep2 after it, comment after
  // that, each trimmed; without Sep2 the value keeps its blanks; without Sep1 the
  // whole trimmed text is the name.
  void LoadFromStr(std::string_view S, std::string_view Sep1, std::string_view Sep2);
  // The value as a signed decimal; throws Exception when it is not one.
  int32_t GetAsInteger() const;

  std::string Name;
  std::string Value;
  std::string Comment;
};

class TValueList {
public:
  size_t Count() const { return FItems.size(); }
  TValueItem* FGetItem(size_t Index) const { return FItems.at(Index).get(); }
  TValueItem* Add(std::unique_ptr<TValueItem> Item);
  TValueItem* AddItem(std::string_view aName, std::string_view aValue, std::string_view aComment);
  // First entry with exactly that name (letter case counts), or null.
  TValueItem* Find(std::string_view aName) const;
  bool GetAsStr(std::string_view aName, std::string& Val) const;
  bool GetAsInteger(std::string_view aName, int32_t& Val) const;
  // Appends one entry per piece of S cut at Delimiter and line ends (quoted stretches
  // stay whole, empty pieces are dropped).
  void LoadFromStr(std::string_view S, std::string_view Sep1, std::string_view Sep2);
  // Appends one entry per line up to the first empty line or the end.
  void LoadFromStream(std::istream& Stream, std::string_view Sep1, std::string_view Sep2);

  char Delimiter = ';';

private:
  std::vector<std::unique_ptr<TValueItem>> FItems;
};

// Reads up to and including the next line feed (or to the end); carriage returns are
// dropped and the line feed is not kept. False at the end of the stream with nothing read.
bool StreamReadLn(std::istream& Stream, std::string& S);

uint32_t DSwap(uint32_t W);
void SwapV(uint16_t& W);

std::string TakNieLang(bool B);
// The text of a key of the group "ToolUnit".
std::string ToolUnitText(std::string_view Key);
std::string OkErrorLang(bool B);
std::string OkBrakLang(bool B);

// Start-up: version line and the language group "ToolUnit".
void InitToolUnit();

}  // namespace corvanta
