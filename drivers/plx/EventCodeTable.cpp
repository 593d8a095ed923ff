/*
 * Holds the Polish texts of the event codes and answers a code with its texts in the active
 * language. InitEventCodeTable fills the table and a language key for each text, then registers
 * both as one dictionary group; EventCodeText goes from code to key to dictionary. The three
 * containers are shared without a lock, so filling and clearing must not overlap with look-ups.
 */
#include "EventCodeTable.h"

#include <map>
#include <vector>

#include "Language.h"

namespace corvanta::plx {

namespace {

TEventCodeTable& Table() {
  static TEventCodeTable table;
  return table;
}

constexpr std::string_view kGroup = "PlxEvents";

// The language key of each code's text ("EV_<code>") and of each state text.
std::array<std::string, EventCodeCount>& EvKeys() {
  static std::array<std::string, EventCodeCount> keys;
  return keys;
}
// Maps a state text to its key. The comparison is exact, so pobudzenie and Pobudzenie are two
// entries.
std::map<std::string, std::string, std::less<>>& StateKeys() {
  static std::map<std::string, std::string, std::less<>> keys;
  return keys;
}

// Code indexes both arrays unchecked and must lie in 0..255. Code 12 gets the key EV_12.
void Set(int Code, const char* Ev, const char* State = "") {
  Table()[Code] = {Ev, State};
  EvKeys()[Code] = "EV_" + std::to_string(Code);
}

}  // namespace

const TEventCodeTable& EventCodeTable() { return Table(); }

void InitEventCodeTable() {
  Set(0, "uszkodzony rekord");
  Set(1, "Skasowanie zawartości rejestratorów");
  Set(2, "Start rejestratora");
  Set(3, "Wyłączenie zasilania");
  Set(4, "Dane analogowe");
  Set(5, "Start rejestratora serwisowego");
  Set(6, "Start rejestratora zdarzeń");
  // Codes 10..17 signal an element picking up, 18..25 the same elements dropping off.
  const char* elements[] = {"Wyłącz [0->1]", "Wyjście pobudzenia", "Blokada", "Człon Uo",
                            "Człon Io",      "Człon K",           "Strzałka G", "Strzałka D"};
  const char* dropped[] = {"Wyłącz",   "Wyjście pobudzenia", "Blokada",    "Człon Uo",
                           "Człon Io", "Człon  K",          "Strzałka G", "Strzałka D"};
  // For i = 2 this sets 12 and 20, Blokada picking up and dropping off.
  for (int i = 0; i < 8; ++i) {
    Set(10 + i, elements[i], "pobudzenie");
    Set(18 + i, dropped[i], "odpad");
  }
  Set(50, "Ustawienie czasu.");
  Set(51, "Ustawienie nazwy.");
  const char* paired[] = {"Detektor ferrorezonansu", "Wyjście ferrorezonansu", "Wyjście Uo", "Zakłócenie w torze Uo"};
  // Pickup has the even code and drop-off the odd one after it: i = 1 gives 56 and 57.
  for (int i = 0; i < 4; ++i) {
    Set(54 + 2 * i, paired[i], "Pobudzenie");
    Set(55 + 2 * i, paired[i], "Odpad");
  }
  Set(64, "Skasowanie sygnalizacji");
  Set(65, "Skasowanie awarii");
  Set(66, "Skasowanie pobudzenia");
  Set(67, "Awaria");
  Set(68, "Klawisz");
  Set(69, "Załączenie zasilania.");
  Set(70, "Gorący start algorytmu");
  Set(71, "Restart wyświetlacza");
  Set(72, "Dokonanie zapisu ustawień");
  Set(73, "Wejście w ustawienia.");
  Set(74, "Wejście w ustawienia serwisowe.");
  Set(75, "Zapis ustawień z komputera.");
  Set(76, "Start po naciśnięciu RESET.");
  Set(77, "Wykryto Ferrorezonans.");
  Set(78, "Autom. kasowanie sygnalizacji");
  StateKeys() = {{"pobudzenie", "ST_PICKUP"}, {"odpad", "ST_DROP"}, {"Pobudzenie", "ST_PICKUP_C"}, {"Odpad", "ST_DROP_C"}};
  std::vector<TLangText> texts;
  // Codes never set have no key and stay out of the group.
  for (size_t code = 0; code < EventCodeCount; ++code)
    if (!EvKeys()[code].empty()) texts.push_back({EvKeys()[code], Table()[code].EvText});
  for (const auto& [text, key] : StateKeys()) texts.push_back({key, text});
  RegisterLangGroup(kGroup, texts);
}

// A code outside the table gives empty texts, and a state text without a key is returned as
// stored.
TEvDscr EventCodeText(size_t Code) {
  if (Code >= EventCodeCount) return {};
  const TEvDscr& d = Table()[Code];
  TEvDscr t;
  if (!d.EvText.empty()) t.EvText = LangText(kGroup, EvKeys()[Code]);
  if (auto s = StateKeys().find(d.StateText); s != StateKeys().end()) t.StateText = LangText(kGroup, s->second);
  else t.StateText = d.StateText;
  return t;
}

// Look-ups then give empty texts until the next InitEventCodeTable; the registered language group
// stays.
void ClearEventCodeTable() {
  Table().fill({});
  EvKeys().fill({});
}

}  // namespace corvanta::plx
