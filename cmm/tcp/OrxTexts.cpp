/*
 * Keeps the module's message texts and turns result codes into words. The built-in Polish table is
 * copied into a locked dictionary, a translation may later overwrite entries there, and the
 * functions below look texts up through a TLang at the moment of the call. So they follow a
 * language change by themselves, while a string they already returned keeps its old wording. The
 * dictionary has to be filled before the first lookup, because a missing key gives an empty text,
 * not an error.
 */
#include "OrxTexts.h"

#include "CmmLang.h"
#include "ModuleInterface.h"

namespace corvanta {

// Creates the section or key when absent and replaces an existing text, which is how a translation
// overlays single keys and leaves the rest built in.
void TGlobDictionary::Set(const std::string& Section, const std::string& Key, std::string Text) {
  std::lock_guard lock(FLock);
  FSections[Section][Key] = std::move(Text);
}

// Returns a copy made under the lock, so a later Set cannot change or free what the caller holds.
std::string TGlobDictionary::Get(const std::string& Section, const std::string& Key) const {
  std::lock_guard lock(FLock);
  auto s = FSections.find(Section);
  if (s == FSections.end()) return {};
  auto k = s->second.find(Key);
  return k == s->second.end() ? std::string() : k->second;
}

namespace {

constexpr TLangText kOrxTexts[] = {
    {"TXT001", "Ok"},
    {"TXT002", "Przekroczony czas oczekiwania."},
    {"TXT003", "Operacja przerwana."},
    {"TXT005", "Nie nawiązanie połączenie."},
    {"TXT006", "Port nie otwarty."},
    {"TXT007", "Błąd sumy kontrolnej nagłówka."},
    {"TXT008", "Błąd sumy kontrolnej bufora danych."},
    {"TXT009", "Błąd komunikacji"},
    {"TXT011", "Połączenie zamknięte przez zdalnego hosta"},
    {"TXT012", "Połączenie nie nawiązane."},
    {"TXT018", "Błąd nr "},
    {"TXT019", "Przekroczony czas oczekiwania (Ack)."},
    {"TXT023", "Niepoprawny parametr zapytania"},
    {"TXT024", "Zerwane połączenie"},
    {"TXT025", "Brak pamięci"},
    {"TXT026", "Błąd procesora HOST"},
    {"TXT027", "Połączenie odrzucone (brak usługi na tym porcie)."},
    {"TXT_CUT", "Odpowiedź urządzenia urwała się w połowie."},
    {"TXT_OPEN_SPOILT", "Urządzenie odpowiedziało na otwarcie połączenia uszkodzoną ramką (inny protokół lub zakłócone łącze)."},
    {"TXT_DESCR", "Port TCP (protokół ORX)"},
    {"TXT_PORT", "Port TCP"},
};

}  // namespace

std::span<const TLangText> OrxBuiltInTexts() { return kOrxTexts; }

// Calling this again would put the built-in wording back over a loaded translation.
void InitOrxTexts(TGlobDictionary& Dict) {
  for (const TLangText& t : kOrxTexts) Dict.Set(kOrxGroup, std::string(t.Key), std::string(t.Text));
}

std::string OrxDescription(const TLang& Lang, bool CmmForm) {
  // Both texts land inside quoted XML attributes, so they are escaped first.
  const std::string descr = EscapeCmmXml(Lang.Text("TXT_DESCR"));
  const std::string port = EscapeCmmXml(Lang.Text("TXT_PORT"));
  const std::string head = "<?xml version=\"1.0\" standalone=\"yes\"?>";
  if (CmmForm)
    return head + "<CMM_DESCR><CMM_INFO TYPE=\"TCP\" DESCR=\"" + descr + "\" SIGN=\"OTCP\"/>" +
           "<GROUP><ITEM DESCR=\"IP\" TYPE=\"IP\" DEFVALUE=\"192.168.1.100\"/>" + "<ITEM DESCR=\"" + port +
           "\" TYPE=\"INT\" MIN=\"0\" MAX=\"65535\" DEFVALUE=\"8040\"/></GROUP></CMM_DESCR>";
  return head + "<LIB_DESCR><INFO TYPE=\"TCP\" DESCR=\"" + descr + "\" SIGN=\"OTCP\"/>" +
         "<PARAMS><PARAM DESCR=\"IP\" TYPE=\"IP\" DEFAULT=\"192.168.1.100\"/>" + "<PARAM DESCR=\"" + port +
         "\" TYPE=\"WORD\" DEFAULT=\"8040\"/></PARAMS></LIB_DESCR>";
}

std::optional<std::string> OrxCodeText(const TLang& Lang, int Code) {
  const char* key = nullptr;
  switch (Code) {
    case 0: key = "TXT001"; break;
    case 19:
    case 10060: key = "TXT002"; break;
    case 15: key = "TXT003"; break;
    case 18: key = "TXT005"; break;
    case 12: key = "TXT006"; break;
    case 21: key = "TXT007"; break;
    case 22: key = "TXT008"; break;
    case 10054: key = "TXT011"; break;
    case 10057: key = "TXT012"; break;
    case 25: key = "TXT019"; break;
    case 29: key = "TXT023"; break;
    case 10053: key = "TXT024"; break;
    case 30: key = "TXT025"; break;
    case 31: key = "TXT026"; break;
    case CMM_ERR_ANSWER_CUT: key = "TXT_CUT"; break;
    case CMM_ERR_OPEN_SPOILT: key = "TXT_OPEN_SPOILT"; break;
    case 20:
    case 24:
    case 26:
    case 27:
    // These codes share one text, so the number is appended to tell them apart: 24 gives "Błąd
    // komunikacji (24)".
    case 28: return Lang.Text("TXT009") + " (" + std::to_string(Code) + ")";
    // No value, unlike an empty text, lets OrxNoLinkText fall back to its own wording.
    default: return std::nullopt;
  }
  return Lang.Text(key);
}

// SocketError must not be 0, which OrxCodeText would answer with "Ok"; GetErrStr checks that
// first. 10060 gets the time-out text there, while an unlisted 10065 ends as TXT005 followed by "
// (10065)".
std::string OrxNoLinkText(const TLang& Lang, int SocketError) {
  // Tested here because OrxCodeText has no case for 10061.
  if (SocketError == 10061) return Lang.Text("TXT027");
  if (std::optional<std::string> text = OrxCodeText(Lang, SocketError)) return *text;
  return Lang.Text("TXT005") + " (" + std::to_string(SocketError) + ")";
}

std::string OrxGenericText(const TLang& Lang, int Code) { return Lang.Text("TXT018") + " " + std::to_string(Code); }

}  // namespace corvanta
