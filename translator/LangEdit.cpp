/*
 * Loads, checks and changes language files for the translation editor. LoadLangFile parses a file
 * into a model, and TLangFileLoad runs it on a thread, holding messages and result in a shared
 * state until Take. Translations are compared with their source by the conversions and markers
 * they contain; that test both resets bad translations in a loaded file and stops bad ones from
 * being imported. An import passes from file to group to item, reporting changes through a
 * callback.
 */
#include "LangEdit.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "Exception.h"
#include "FormatText.h"
#include "PaneMarkup.h"

namespace corvanta {

namespace {
// The editor's texts (registered with the main window's).
constexpr std::string_view kEditGroup = "VkTranslatorMain";
}  // namespace

bool CheckGroups(const TXLangCfg& Cfg, const TLangMsg& OnMsg) {
  // Every pair (i, j), i < j, of one name in the order of i, then j. The places sorted
  // by name give each group the number of later groups of its name: a file of many
  // groups costs a sort, not its square, and no block per name. A name repeated
  // thousands of times would still make millions of pairs, so the lines stop at a
  // limit and one more line counts the rest.
  constexpr uint64_t kMaxLines = 1000;
  const size_t n = Cfg.ChildCount();
  // The views in places point into these strings, so the vector gets its full size at once and is
  // not resized afterwards.
  std::vector<std::string> names(n);
  std::vector<std::pair<std::string_view, size_t>> places;
  places.reserve(n);
  for (size_t i = 0; i < n; ++i)
    if (TXLangGroup* g = Cfg.GetItem(i)) places.emplace_back(names[i] = g->XName(), i);
  // Pairs sort by name and then by index, which puts equal names side by side in file order.
  std::sort(places.begin(), places.end());
  std::vector<size_t> later(n, 0);
  for (size_t a = 0, b = 0; a < places.size(); a = b) {
    while (b < places.size() && places[b].first == places[a].first) ++b;
    // One name at places 0, 2 and 5 gets the counts 2, 1 and 0, which makes three pairs.
    for (size_t k = a; k < b; ++k) later[places[k].second] = b - k - 1;
  }
  uint64_t pairs = 0, shown = 0;
  for (size_t i = 0; i < n; ++i) {
    pairs += later[i];
    // Fifty groups of one name make 1225 pairs: 1000 lines are sent and the last line counts the
    // other 225. The result depends on pairs, not on the lines shown.
    for (size_t k = 0; k < later[i] && shown < kMaxLines; ++k, ++shown)
      if (OnMsg) OnMsg(PaneLine(TSeverity::Normal, "Błąd: dwie grupy o tej nazwie : " + names[i]));
  }
  if (pairs > shown && OnMsg)
    OnMsg(PaneLine(TSeverity::Normal,
                   "Błąd: dalsze pary grup o jednej nazwie pominięte : " + std::to_string(pairs - shown)));
  return pairs == 0;
}

// Lists the conversions in order, separated by spaces: "%1 of %-5d, 100%%" gives "%1 %-5d". A
// doubled percent sign, one at the end of the text, or one with no conversion after it, as in "50%
// of", adds nothing.
std::string TextConversions(std::string_view Text) {
  std::string out;
  auto add = [&out](std::string_view Part) { (out += out.empty() ? "" : " ") += Part; };
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '%' || i + 1 >= Text.size()) continue;
    if (Text[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t end = i + 1;
    if (std::isdigit(static_cast<unsigned char>(Text[end])) && Text[end] != '0') {
      // A numbered argument, or a printf width: the letter after the digits tells.
      while (end < Text.size() && std::isdigit(static_cast<unsigned char>(Text[end]))) ++end;
      if (end >= Text.size() || !std::isalpha(static_cast<unsigned char>(Text[end]))) {
        add(Text.substr(i, end - i));
        i = end - 1;
        continue;
      }
      // A letter follows the digits, as in "%5d", so the scan starts again after the percent sign
      // and reads them as a width.
      end = i + 1;
    }
    while (end < Text.size() && std::string_view("-+#0123456789.*").find(Text[end]) != std::string_view::npos) ++end;
    while (end < Text.size() && std::string_view("hlLqjzt").find(Text[end]) != std::string_view::npos) ++end;
    if (end < Text.size() && std::string_view("diouxXeEfFgGaAcspn").find(Text[end]) != std::string_view::npos) {
      add(Text.substr(i, end - i + 1));
      i = end;
    }
  }
  return out;
}

// Lists the pairs of a backslash with e, w, i or n, in order.
std::string TextMarkers(std::string_view Text) {
  std::string out;
  for (size_t i = 0; i + 1 < Text.size(); ++i) {
    if (Text[i] != '\\') continue;
    if (std::string_view("ewin").find(Text[i + 1]) != std::string_view::npos)
      (out += out.empty() ? "" : " ") += Text.substr(i, 2);
    // A doubled backslash is passed over as a pair, so in two backslashes followed by n the second
    // does not start a marker.
    if (Text[i + 1] == '\\' || std::string_view("ewin").find(Text[i + 1]) != std::string_view::npos) ++i;
  }
  return out;
}

// Gives the reasons against a translation, or an empty string when it is accepted. The lists are
// compared as text, so order counts too: "%d %s" is refused for the source "%s %d".
std::string TranslationRefusal(std::string_view Source, std::string_view Translation) {
  std::string why;
  auto differ = [&](std::string_view Key, const std::string& Theirs, const std::string& Source) {
    if (Theirs == Source) return;
    (why += why.empty() ? "" : "; ") += FormatText(LangText(kEditGroup, Key), {Theirs, Source});
  };
  differ("TXT_BadConversions", TextConversions(Translation), TextConversions(Source));
  differ("TXT_BadMarkers", TextMarkers(Translation), TextMarkers(Source));
  return why;
}

// The group's name is put in front only when the item's owner is a group.
std::string RefusalLine(const TXLangItem& Item, const std::string& Why) {
  auto* group = dynamic_cast<const TXLangGroup*>(Item.Owner());
  return PaneLine(TSeverity::Error, LangText(kEditGroup, "TXT_Refused") + " " +
                                        (group ? group->XName() + "\\" : std::string()) + Item.XName() + ": " + Why);
}

// Returns true when nothing had to be refused. A null OnMsg silences the report, but the texts are
// still reset.
bool RefuseTranslations(TXLangCfg& Cfg, const TLangMsg& OnMsg) {
  bool none = true;
  for (size_t g = 0; g < Cfg.ChildCount(); ++g) {
    TXLangGroup* group = Cfg.GetItem(g);
    for (size_t i = 0; group && i < group->ChildCount(); ++i) {
      TXLangItem* item = group->GetItem(i);
      if (!item || !IsTranslated(*item)) continue;
      const std::string why = TranslationRefusal(item->OrgText, item->Text);
      if (why.empty()) continue;
      if (OnMsg) OnMsg(RefusalLine(*item, why));
      // The source text passes the same comparison with itself, so a second run would not refuse
      // this item.
      item->Text = item->OrgText;
      none = false;
    }
  }
  return none;
}

// Changes the items whose source equals OrgTxt exactly; without AllItems, those already translated
// keep their text. OnChange runs after the change and gets the former text, and an item that
// already holds NewTxt is not reported.
void ImportPhrase(TXLangGroup& Group, bool AllItems, const std::string& OrgTxt, const std::string& NewTxt,
                  const TLangChange& OnChange) {
  // A translation refused for its source is refused wherever it would be copied.
  if (!TranslationRefusal(OrgTxt, NewTxt).empty()) return;
  for (size_t i = 0; i < Group.ChildCount(); ++i) {
    TXLangItem* item = Group.GetItem(i);
    if (!item || (!AllItems && IsTranslated(*item))) continue;
    if (item->OrgText != OrgTxt || item->Text == NewTxt) continue;
    const std::string old = item->Text;
    item->Text = NewTxt;
    if (OnChange) OnChange(*item, old);
  }
}

// NewTxt comes before OrgTxt here but after it in ImportPhrase. Both are strings, so the compiler
// would not notice a swap.
void ImportText(TXLangCfg& Cfg, bool ByGroup, bool AllItems, const std::string& NewTxt, const std::string& OrgTxt,
                const std::string& GroupName, const TLangChange& OnChange) {
  for (size_t i = 0; i < Cfg.ChildCount(); ++i) {
    TXLangGroup* group = Cfg.GetItem(i);
    if (!group || (ByGroup && group->XName() != GroupName)) continue;
    ImportPhrase(*group, AllItems, OrgTxt, NewTxt, OnChange);
  }
}

void ImportFile(TXLangCfg& Cfg, const std::string& FileName, bool ByGroup, bool AllItems, const TLangChange& OnChange) {
  std::unique_ptr<TXLangCfg> other = LoadLangFile(FileName, {});
  // Checked before the first import, so a file of another language leaves Cfg unchanged.
  if (other->Language != Cfg.Language) throw Exception("Nie zgadza się nazwa języka dla importowanego pliku.");
  for (size_t g = 0; g < other->ChildCount(); ++g) {
    TXLangGroup* group = other->GetItem(g);
    if (!group) continue;
    for (size_t i = 0; i < group->ChildCount(); ++i) {
      TXLangItem* item = group->GetItem(i);
      // With AllItems and without ByGroup, a source that the file translates in two ways ends with
      // the later accepted translation.
      if (item && IsTranslated(*item))
        ImportText(Cfg, ByGroup, AllItems, item->Text, item->OrgText, group->XName(), OnChange);
    }
  }
}

std::string NodeMessageText(const std::string& Text) {
  static const std::pair<std::string_view, std::string_view> words[] = {
      {"ExecAttrib error : ", "Atrybut error : "}, {"Parameter resolve error : ", "Parametr resolve error : "}};
  for (const auto& [from, to] : words)
    if (Text.compare(0, from.size(), from) == 0) return std::string(to) + Text.substr(from.size());
  return Text;
}

std::unique_ptr<TXLangCfg> LoadLangFile(const std::string& FileName, const TLangMsg& AOnMsg, std::stop_token Stop) {
  TLangMsg OnMsg;
  if (AOnMsg) OnMsg = [AOnMsg](const std::string& Text) { AOnMsg(NodeMessageText(Text)); };
  std::error_code ec;
  // With the error code the check does not throw by itself: a missing path, a folder and a failed
  // query all end in this one message.
  if (!std::filesystem::is_regular_file(FileName, ec)) throw Exception("Nie istnieje plik : " + FileName);
  auto cfg = NewNode<TXLangCfg>(nullptr, {}, OnMsg);
  TXmlParsedDoc doc(OnMsg);
  try {
    doc.LoadFromFile(FileName);
  } catch (const std::exception& e) {
    throw Exception(std::string(e.what()) + " : " + FileName);
  }
  // A file cut short would be saved back without its missing end.
  if (doc.CutShort()) throw Exception("Plik jest niekompletny : " + FileName);
  // The npos test must come first, as a document without a main element has no name to ask for.
  if (doc.MainElem() == TXmlParsedDoc::npos || doc.ElemName(doc.MainElem()) != TXLangCfg::ClassTName())
    throw Exception("To nie jest plik języka (brak " + std::string(TXLangCfg::ClassTName()) + ") : " + FileName);
  cfg->CopyNodes(doc, doc.MainElem(), frNoForceBase, std::move(Stop));
  return cfg;
}

void SaveLangFile(TXLangCfg& Cfg, const std::string& FileName) { Cfg.SaveToFile(FileName); }

// Shared by the load object, its thread and the message sink. Once the thread runs, the fields are
// used under Lock.
struct TLangFileLoad::TState {
  std::mutex Lock;
  std::condition_variable Ended;
  // Set after a failed load as well, with Error holding the exception.
  bool Done = false;
  bool Direct = false;  // after Take: messages straight to OnMsg
  TLangMsg OnMsg;
  std::vector<std::string> Messages;
  std::unique_ptr<TXLangCfg> Cfg;
  std::exception_ptr Error;
};

TLangFileLoad::TLangFileLoad(const std::string& FileName, TLangMsg OnMsg) : FState(std::make_shared<TState>()) {
  FState->OnMsg = std::move(OnMsg);
  std::shared_ptr<TState> state = FState;
  // The model keeps this sink: it outlives the load object through the shared state.
  TLangMsg sink = [state](const std::string& Text) {
    std::unique_lock<std::mutex> guard(state->Lock);
    if (!state->Direct) {
      state->Messages.push_back(Text);
      return;
    }
    // The callback is copied and the lock released before the call, so a handler that causes
    // another message does not deadlock on this mutex.
    TLangMsg out = state->OnMsg;
    guard.unlock();
    if (out) out(Text);
  };
  FThread = std::jthread([state, FileName, sink](std::stop_token Stop) {
    std::unique_ptr<TXLangCfg> cfg;
    std::exception_ptr error;
    // An exception leaving the thread function would end the program, so it is kept here for Take
    // to throw again.
    try {
      cfg = LoadLangFile(FileName, sink, std::move(Stop));
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> guard(state->Lock);
    state->Cfg = std::move(cfg);
    state->Error = error;
    state->Done = true;
    state->Ended.notify_all();
  });
}

TLangFileLoad::~TLangFileLoad() {
  // A window closed during the load: the rest of the file is not read.
  FThread.request_stop();
  if (FThread.joinable()) FThread.join();
  // A model never taken holds the sink that holds the state: freed here, not leaked.
  std::unique_ptr<TXLangCfg> left;
  // The guard is declared after left and so is destroyed first: the model is freed with the mutex
  // unlocked, and a message sent while it is freed could still take the lock.
  std::lock_guard<std::mutex> guard(FState->Lock);
  left = std::move(FState->Cfg);
}

bool TLangFileLoad::WaitFor(std::chrono::milliseconds Time) {
  std::unique_lock<std::mutex> guard(FState->Lock);
  // The predicate covers a load that ended before the wait began as well as spurious wakeups;
  // false means that the time ran out.
  return FState->Ended.wait_for(guard, Time, [this] { return FState->Done; });
}

// Waits for the load to end, then delivers the held messages on the caller's thread before it
// throws the load's error or returns the model. The model is moved out, so another call after a
// successful load returns null.
std::unique_ptr<TXLangCfg> TLangFileLoad::Take() {
  if (FThread.joinable()) FThread.join();
  std::vector<std::string> messages;
  std::unique_ptr<TXLangCfg> cfg;
  std::exception_ptr error;
  TLangMsg out;
  {
    std::lock_guard<std::mutex> guard(FState->Lock);
    messages.swap(FState->Messages);
    cfg = std::move(FState->Cfg);
    error = FState->Error;
    // Set under the same lock that empties the queue, so a message is either among those delivered
    // below or goes straight to the callback.
    FState->Direct = true;
    out = FState->OnMsg;
  }
  if (out)
    for (const std::string& m : messages) out(m);
  if (error) std::rethrow_exception(error);
  return cfg;
}

}  // namespace corvanta
