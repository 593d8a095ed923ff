/*
 * Translates between the numbers the program passes around and the words people and documents use.
 * Permission levels convert through a word array indexed by the enumeration, and return codes find
 * their text through a table that links each code to a language key and a built-in Polish text.
 * InitPublicDef copies the keys and texts into the global dictionary, and GetPublicErrStr later
 * prefers the dictionary's text over the table's. Lookups made before that start-up still answer,
 * from the table alone.
 */
#include "PublicDef.h"

#include "Language.h"
#include "ModuleVersions.h"

namespace corvanta {
namespace {
// Registration and lookup must use the same group name; if they differed, GetPublicErrStr would
// find no group and fall back to the built-in texts.
constexpr std::string_view kGroup = "PublicDef";
}

// The position of a word is its level's number, so the order must follow TPermission: "ADMIN"
// stands at index 2 because prmADMIN is 2.
const std::string_view TPermissionName[PermissionCount] = {"NOPERM", "OPER", "ADMIN", "PRODUC"};

// The index of the matching word is cast straight to the level. "OPER" gives prmOPER (1), while
// "oper", an empty string or a misspelt word ends at prmNOPERM without any error, so a caller
// cannot tell a bad word from a real "NOPERM".
TPermission StrToPermission(std::string_view Name) {
  for (int i = 0; i < PermissionCount; ++i)
    if (TPermissionName[i] == Name) return static_cast<TPermission>(i);
  return prmNOPERM;
}

// The enumeration is unsigned, so the upper bound is the only check needed before indexing; a
// stray value such as 7 gives "NOPERM". The returned view points at a string literal and stays
// valid for the whole run.
std::string_view PermissionToStr(TPermission P) {
  return P < PermissionCount ? TPermissionName[P] : TPermissionName[prmNOPERM];
}

// Rows are not sorted by code, and the search takes the first match, so a code must appear once
// only. A code without a row, such as 15 or 1001, makes GetPublicErrStr return false, and its text
// has to come from elsewhere.
const TPublicErrItem PublicErrTable[41] = {
    {0, "TX001", "Ok."},
    {101, "TX002", "Funkcja nie zaimplementowana (w pliku *.cmm.)"},
    {106, "TX003", "Brak parametrów drivera komunikacyjnego"},
    {107, "TX004", "Zbyt krótki bufor na odpowiedź. Utracone dane"},
    {108, "TX005", "Pliki są różne."},
    {104, "TX006", "Błąd programu (nie zarejestrowane urządzenie)"},
    {105, "TX007", "Błąd programu (złe parametry funkcji)"},
    {102, "TX008", "Nieznana komenda."},
    {201, "TX009", "Funkcja nie zaimplementowana"},
    {202, "TX010", "Błąd w danych o dacie i czasie."},
    {203, "TX011", "Uszkodzona suma CRC"},
    {119, "TX012", "Zły typ urządzenia."},
    {120, "TX013", "Funkcja nie dostępna w tej wersji firmware."},
    {122, "TX014", "Definicja pomiarów ulegla zmianie."},
    {205, "TX015", "Brak uprawnień"},
    {206, "TX016", "Rejestracja nie wymaga potwierdzenia"},
    {-100, "TX_DRVKL_BAD_SESSION_ID", "niewłaściwy identyfikator sesji (warstwa: Dravoker, mnem: badSessionId)"},
    {-17, "TX_DRVKL_FILE_NOT_FOUND", "pliku nie odnaleziono (warstwa: Dravoker, mnem: stFileNotFound)"},
    {-28, "TX_DRVKL_FILE_OPENED_TO_WRITE",
     "plik otwarty do zapisu, brak dostępu do pliku(warstwa: Dravoker, mnem: stFileOpenToWrite)"},
    {-114, "TX_DRVKL_UNKNOWN_SHELL_CMD", "nieznane polecenie powłoki (warstwa: Dravoker, mnem: stUnknownShellCmd)"},
    {1, "TX_CMM_TIME_ERROR", "błędny czas (warstwa: .cmm, mnem: stTimeError)"},
    {2, "TX_CMM_USER_BREAK", "zadanie przerwane przez użytkownika (warstwa: .cmm, mnem: stUserBreak)"},
    {3, "TX_CMM_TERMINATE", "proces zakończony (warstwa: .cmm, mnem: stTerminate)"},
    {4, "TX_CMM_BAD_ID", "błędny identyfikator (warstwa: .cmm, mnem: stBadId)"},
    {5, "TX_CMM_NOT_OPEN", "nie otwarty (warstwa: .cmm, mnem: stNotOpen)"},
    {100, "TX_DVKDEV_BAD_ERR_CODE", "nierozpoznany kod błędu (warstwa: DvkDev, mnem: stBadErrCode)"},
    {109, "TX_DVKDEV_UNKNOWN_REPLAY", "nie zrozumiała odpowież na SeShell (warstwa DvkDev, mnem: stUnknowReply)"},
    {110, "TX_DVKDEV_BAD_RECORDER_NAME", "niewłaściwa nazwa rejestratora (warstwa: DvkDev, mnem: stBadRecorderName)"},
    {111, "TX_DVKDEV_COMTRADE_ERROR", "błąd w pliku comtrade (warstwa: DvkDev, mnem: stComtradeError)"},
    {112, "TX_DVKDEV_UNKNOW_MEM", "nieznana pamięć (warstwa: DvkDev, mnem: stUnknowMem)"},
    {114, "TX_DVKDEV_CFG_NOT_ACCEPTED", "konfiguracja odrzucona (warstwa: DvkDev, mnem: stCfgNotAccepted)"},
    {115, "TX_DVKDEV_NO_GLOBAL_MEMORY", "brak pamięci globalnej (warstwa: DvkDev, mnem: stNoGlobalMemory)"},
    {116, "TX_DVKDEV_BAD_CFG_NAME", "błędna nazwa pliku konfiguracji (warstwa: DvkDev, mnem: stBadCfgName)"},
    {117, "TX_DVKDEV_BAD_CFG_FILE", "błędny plik konfiguracji (warstwa: DvkDev, mnem: stBadCfgName)"},
    {118, "TX_DVKDEV_BAD_EVENT_NAME", "błędna nazwa zdarzenia (warstwa: DvkDev, mnem: stBadEventName)"},
    {121, "TX_DVKDEV_CFG_NOT_WRITEN", "nie zapisano konfiguracji (warstwa: DvkDev, mnem: stCfgNotWriten)"},
    {123, "TX_DVKDEV_LIBRARY_NOT_FOUND", "nie znaleziono pliku biblioteki (warstwa: DvkDev, mnem: stLibraryNotFound)"},
    {124, "TX_DVKDEV_FIRMWARE_ERROR",
     "błąd oprogramowania układowego (firmware), (warstwa DvkDev, mnem: stFirmwareError)"},
    {126, "TX_DVKDEV_LOCAL_WRITE_ERROR", "błąd zapisu na dysku komputera (warstwa: DvkDev, mnem: stLocalWriteError)"},
    {127, "TX_DVKDEV_LOCAL_REFUSED",
     "nazwa na dysku komputera odrzucona: stoi tam dowiązanie innego użytkownika lub folder (warstwa: DvkDev, mnem: "
     "stLocalRefused)"},
    {204, "TX_APPLAY_EXCEPTION", "przechwycono wyjątek aplikacji (warstwa applay, mnem: stAppException)"},
};

bool GetPublicErrStr(int32_t Code, std::string& S, int32_t Max) {
  (void)Max;  // the text is never cut
  for (const TPublicErrItem& e : PublicErrTable) {
    if (e.Code != Code) continue;
    // Without the group (start-up not run) the built-in text still answers.
    const TXLangGroup* g = GlobDictionary().Find(kGroup);
    // Group and item are both tested, so a key absent from the dictionary also falls back to the
    // row's own text. Code 102, for instance, leads to key TX008 and, without a dictionary entry,
    // to "Nieznana komenda."
    S = g && g->FindItem(e.Key) ? g->Value(e.Key) : std::string(e.Text);
    return true;
  }
  return false;
}

void InitPublicDef() {
  RegisterModuleVersion("$Id: PublicDef.cpp return codes, texts and permissions $");
  // Once per dictionary: a second start-up must not list the keys twice.
  const TXLangGroup* known = GlobDictionary().Find(kGroup);
  // The first row's key stands for the whole group, because the loop below registers all rows in
  // one pass. A group that exists without this key does not stop the registration.
  if (known && known->FindItem(PublicErrTable[0].Key)) return;
  TXLangGroup* g = GlobDictionary().AddGroup(kGroup);
  for (const TPublicErrItem& e : PublicErrTable) g->AddItem(e.Key, e.Text);
}

}  // namespace corvanta
