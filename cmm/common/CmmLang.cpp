#include "CmmLang.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvanta {

namespace {

// The value of Name="..." in one tag, entities decoded; empty when the tag has none.
std::string Attribute(std::string_view Tag, std::string_view Name) {
  size_t at = 0;
  for (;;) {
    at = Tag.find(Name, at);
    if (at == std::string_view::npos) return {};
    const bool starts = at > 0 && (Tag[at - 1] == ' ' || Tag[at - 1] == '\t' || Tag[at - 1] == '\n' || Tag[at - 1] == '\r');
    const size_t eq = at + Name.size();
    if (starts && Tag.substr(eq, 2) == "=\"") break;
    at = eq;
  }
  const size_t begin = at + Name.size() + 2;
  const size_t end = Tag.find('"', begin);
  if (end == std::string_view::npos) return {};
  std::string out;
  for (size_t i = begin; i < end; ++i) {
    if (Tag[i] != '&') {
      out += Tag[i];
      continue;
    }
    const size_t semi = Tag.find(';', i);
    if (semi == std::string_view::npos || semi > end || semi - i > 8) {
      out += '&';
      continue;
    }
    const std::string_view ent = Tag.substr(i + 1, semi - i - 1);
    if (ent == "amp") out += '&';
    else if (ent == "lt") out += '<';
    else if (ent == "gt") out += '>';
    else if (ent == "quot") out += '"';
    else if (ent == "apos") out += '\'';
    else if (ent == "#13") out += '\r';
    else if (ent == "#10") out += '\n';
    else if (ent == "#9") out += '\t';
    else {
      out += '&';
      continue;
    }
    i = semi;
  }
  return out;
}

}  // namespace

TCmmTexts ParseCmmLangGroup(std::string_view File, std::string_view Language, std::string_view Group) {
  TCmmTexts texts;
  bool languageSeen = false, inGroup = false;
  for (size_t pos = File.find('<'); pos != std::string_view::npos; pos = File.find('<', pos)) {
    const size_t end = File.find('>', pos);
    if (end == std::string_view::npos) break;
    const std::string_view tag = File.substr(pos, end - pos + 1);
    pos = end;
    if (tag.starts_with("<LANG_CFG")) {
      if (Attribute(tag, "LANGUAGE") != Language) return {};
      languageSeen = true;
    } else if (tag.starts_with("<LANG_GROUP")) {
      inGroup = Attribute(tag, "NAME") == Group;
    } else if (tag.starts_with("</LANG_GROUP")) {
      inGroup = false;
    } else if (inGroup && languageSeen && tag.starts_with("<LANG_ITEM")) {
      std::string name = Attribute(tag, "NAME");
      if (!name.empty()) texts[std::move(name)] = Attribute(tag, "TEXT");
    }
  }
  return languageSeen ? texts : TCmmTexts{};
}

std::string EscapeCmmXml(std::string_view Text) {
  std::string out;
  for (char c : Text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

TCmmTexts ReadCmmLangGroup(const std::string& ModuleFile, std::string_view Language, std::string_view Group) {
  namespace fs = std::filesystem;
  const fs::path module(ModuleFile);
  const std::string prefix = module.stem().string() + "_";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(module.parent_path() / "LANG", ec)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with(prefix) || e.path().extension() != ".lng" || !e.is_regular_file(ec)) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    TCmmTexts texts = ParseCmmLangGroup(text.str(), Language, Group);
    if (!texts.empty()) return texts;
  }
  return {};
}

}  // namespace corvanta
