#pragma once
// The forms a text takes in an attribute of a language file, as the program's XML writer,
// the translation editor and a hand at a text editor write them, with the text each
// stands for; and a language file made of such attributes. Every reader of language
// files reads each form as the program reads it.
#include <string>
#include <utility>
#include <vector>

struct TLangTextForm {
  const char* What;
  const char* Attribute;  // as it stands between the quotes of TEXT="..."
  const char* Text;       // the text it stands for (UTF-8)
};

inline constexpr TLangTextForm kLangTextForms[] = {
    {"quotation marks, named and by number", "&quot;a&#x22;", "\"a\""},
    {"ampersands, named and by number", "&amp;b&#x26;", "&b&"},
    {"less-than signs, named and by number", "&lt;c&#x3C;", "<c<"},
    {"a raw greater-than sign", "d > e", "d > e"},
    {"the other references", "&gt;&apos;&#65;&#x42;&#13;&#10;z", ">'AB\r\nz"},
    {"letters of the language", "Zażółć gęślą jaźń", "Zażółć gęślą jaźń"},
};

// A language file (UTF-8 with its byte-order mark) of Language with one group, each key
// with its TEXT given as it stands in the file.
inline std::string LangFileText(const std::string& Language, const std::string& Group,
                                const std::vector<std::pair<std::string, std::string>>& Items) {
  std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<LANG_CFG LANGUAGE=\"" +
                     Language + "\" DEFAULT_CHARSET=\"ANSI_CHARSET\">\r\n  <LANG_GROUP NAME=\"" + Group + "\">\r\n";
  for (const auto& [key, value] : Items)
    text += "    <LANG_ITEM NAME=\"" + key + "\" TEXT=\"" + value + "\" ORGTXT=\"x\"/>\r\n";
  return text + "  </LANG_GROUP>\r\n</LANG_CFG>\r\n";
}
