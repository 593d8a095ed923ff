#pragma once
// The translation editor's work on a language file: the phrases of LANG_CFG /
// LANG_GROUP / LANG_ITEM, a check for groups of one name, and copying a translation to
// phrases with the same Polish source, within the file or from another file of the
// same language. Every comparison here is exact; the dictionary's own lookups ignore
// letter case, the editor's must not.
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "Language.h"

namespace corvanta {

using TLangMsg = std::function<void(const std::string& Text)>;
// The item changed and its text before the change.
using TLangChange = std::function<void(TXLangItem& Item, const std::string& OldText)>;

// A phrase is untranslated while its text is its source text.
inline bool IsTranslated(const TXLangItem& Item) { return Item.Text != Item.OrgText; }

// The % conversions of a text in order, blank-separated: printf's (%s, %u, %.3f, %2X ...)
// and the numbered ones (%1 ... %99); "%%" is none.
std::string TextConversions(std::string_view Text);
// The message pane's markers of a text in order, blank-separated (backslash and e, w, i
// or n; two backslashes are none).
std::string TextMarkers(std::string_view Text);
// Why Translation cannot stand for Source: the conversions or the markers differ (the
// program would read other arguments, or say the text at another level). Empty when
// it can.
std::string TranslationRefusal(std::string_view Source, std::string_view Translation);
// The line that says a translation of Item was refused, and why.
std::string RefusalLine(const TXLangItem& Item, const std::string& Why);
// Puts back the source text of every stored translation that is refused; each is said
// to OnMsg. True when none was.
bool RefuseTranslations(TXLangCfg& Cfg, const TLangMsg& OnMsg);

// Reports every pair of groups of one name; true when there is none.
bool CheckGroups(const TXLangCfg& Cfg, const TLangMsg& OnMsg);
// Within one group: every item of source OrgTxt (only untranslated ones unless
// AllItems) whose text is not already NewTxt gets NewTxt.
void ImportPhrase(TXLangGroup& Group, bool AllItems, const std::string& OrgTxt, const std::string& NewTxt,
                  const TLangChange& OnChange);
// ImportPhrase over every group, or with ByGroup only over the group named GroupName.
void ImportText(TXLangCfg& Cfg, bool ByGroup, bool AllItems, const std::string& NewTxt, const std::string& OrgTxt,
                const std::string& GroupName, const TLangChange& OnChange);
// The translated phrases of another file of the same language, in its order (the last
// of one source wins). Throws Exception when the file cannot be loaded or its language
// differs; nothing is changed then.
void ImportFile(TXLangCfg& Cfg, const std::string& FileName, bool ByGroup, bool AllItems, const TLangChange& OnChange);

// The node layer's messages in this program's words ("Atrybut error : ...", "Parametr
// resolve error : ..."); other texts unchanged.
std::string NodeMessageText(const std::string& Text);

// A language file read into a new model; the node layer's messages go to OnMsg. Throws
// Exception when the file cannot be read or parsed, or is no language file, and when
// Stop is requested (asked after each group). The model keeps OnMsg (in this program's
// words) for its later messages.
std::unique_ptr<TXLangCfg> LoadLangFile(const std::string& FileName, const TLangMsg& OnMsg,
                                        std::stop_token Stop = {});
// LoadLangFile on a thread of its own, so that a window can show its progress and let
// the user give up a long load. The node layer's messages wait until Take, which
// hands them to OnMsg on the caller's thread; the model's later messages go to OnMsg
// directly. Stop (and the destructor) ends the load after the group being read; the
// destructor then waits for the thread and frees a model never taken.
class TLangFileLoad {
public:
  TLangFileLoad(const std::string& FileName, TLangMsg OnMsg);
  ~TLangFileLoad();
  TLangFileLoad(const TLangFileLoad&) = delete;
  TLangFileLoad& operator=(const TLangFileLoad&) = delete;

  // True once the load has ended (loaded, failed or stopped), waiting at most Time for it.
  bool WaitFor(std::chrono::milliseconds Time);
  // Gives the load up: it ends after the group being read, with no model.
  void Stop() { FThread.request_stop(); }
  // Waits for the end, passes on the messages, and returns the model or throws the
  // load's exception.
  std::unique_ptr<TXLangCfg> Take();

private:
  struct TState;
  std::shared_ptr<TState> FState;
  std::jthread FThread;  // last: started when everything it uses is made
};

// Written in the UTF-8 form, the previous file kept as its "~" backup. Throws.
void SaveLangFile(TXLangCfg& Cfg, const std::string& FileName);

}  // namespace corvanta
