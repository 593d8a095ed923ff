#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "Language.h"

namespace corvanta {

// The module's own texts: a small in-memory dictionary of sections and keys, filled
// with the built-in texts when the module starts and overlaid with a translation when the
// host names a language. Read from any thread.
class TGlobDictionary {
public:
  void Set(const std::string& Section, const std::string& Key, std::string Text);
  // Empty when the key is missing.
  std::string Get(const std::string& Section, const std::string& Key) const;

private:
  mutable std::mutex FLock;
  std::map<std::string, std::map<std::string, std::string>> FSections;
};

// Reads the keys of one section.
class TLang {
public:
  TLang(const TGlobDictionary& Dict, std::string Section) : FDict(Dict), FSection(std::move(Section)) {}
  std::string Text(const std::string& Key) const { return FDict.Get(FSection, Key); }

private:
  const TGlobDictionary& FDict;
  std::string FSection;
};

// The section of the module's texts, also their language group.
constexpr const char* kOrxGroup = "TcpOrxUnit";
// The module's built-in texts (Polish), by key.
std::span<const TLangText> OrxBuiltInTexts();
// Fills the section with the built-in texts.
void InitOrxTexts(TGlobDictionary& Dict);

// The module's description documents (CMM_DESCR and LIB_DESCR) in the texts of Lang.
std::string OrxDescription(const TLang& Lang, bool CmmForm);

// The module's text for a result code (UTF-8), or nothing when the code is not its own.
std::optional<std::string> OrxCodeText(const TLang& Lang, int Code);
// The text of an opening that made no connection (-1), by the socket error behind it:
// refused, no answer in time, or the generic text of that error.
std::string OrxNoLinkText(const TLang& Lang, int SocketError);
// The text for a code nobody knows: "Błąd nr " and then, after one more blank, the code.
std::string OrxGenericText(const TLang& Lang, int Code);

}  // namespace corvanta
