#include "ErrorText.h"

#include <span>

#include "Language.h"
#include "ModuleInterface.h"
#include "ModuleVersions.h"
#include "PublicDef.h"

namespace corvanta {

namespace {

constexpr std::string_view kGroup = "ErrorText";

// A device file session's status word: the file number given names no open file.
constexpr int32_t kDevBadFileNr = -6;

// Who words a code first on a device's own call: the framework, in the one wording of a
// meaning every module shares; or the module, for a meaning of its own (a serial line's
// port, its port table, its device's exceptions), which it says with what it knows of
// the case: the port, the group that may open it, the process that holds it.
enum class TFirst { Framework, Module };

struct TLinkCode {
  int32_t Code;
  const char* Key;
  TFirst First = TFirst::Framework;
};

// The modules' codes as the driver holds them: those whose numbers the shared table
// gives another meaning came in under codes of their own (CommDll.h, DriverCodeOf).
constexpr TLinkCode kLinkCodes[] = {
    {rc::CmmPortTableLock, "KEY_PORT_TABLE_LOCK", TFirst::Module},
    {rc::CmmPortTableFull, "KEY_PORT_TABLE_FULL", TFirst::Module},
    {rc::CmmPortLock, "KEY_PORT_LOCK", TFirst::Module},
    {rc::CmmPortOpen, "KEY_PORT_OPEN", TFirst::Module},
    {rc::CmmBadArguments, "KEY_BAD_ARGUMENTS", TFirst::Module},
    {CMM_ERR_RS_UNKNOWN_ID, "KEY_UNKNOWN_PORT_ID", TFirst::Module},
    {CMM_ERR_NOT_OPEN, "KEY_NOT_OPEN"},
    {CMM_ERR_ANSWER_CUT, "KEY_ANSWER_CUT"},
    {CMM_ERR_PORT_SETTINGS, "KEY_PORT_SETTINGS", TFirst::Module},
    {CMM_ERR_ABORTED, "KEY_ABORTED"},
    {CMM_ERR_PORT_BUSY, "KEY_PORT_BUSY", TFirst::Module},
    {CMM_ERR_NO_ANSWER, "KEY_NO_ANSWER"},
    {CMM_ERR_TCP_UNKNOWN_ID, "KEY_UNKNOWN_LINK_ID"},
    {CMM_ERR_DEV_TIMEOUT, "KEY_DEV_TIMEOUT"},
    {CMM_ERR_ANSWER_TOO_LONG, "KEY_ANSWER_TOO_LONG"},
    {CMM_ERR_HEADER_CHECKSUM, "KEY_HEADER_CHECKSUM"},
    {CMM_ERR_DATA_CHECKSUM, "KEY_DATA_CHECKSUM"},
    {CMM_ERR_OPEN_SPOILT, "KEY_OPEN_SPOILT"},
    {CMM_ERR_ANSWER_LENGTH, "KEY_ANSWER_LENGTH"},
    {CMM_ERR_DEV_ACK_TIMEOUT, "KEY_ACK_TIMEOUT"},
    {CMM_ERR_DEV_ERROR3, "KEY_UNEXPECTED_ACK"},
    {CMM_ERR_DEV_ERROR4, "KEY_DEV_LINK_ERROR"},
    {CMM_ERR_ANSWER_TYPE, "KEY_ANSWER_TYPE"},
    {CMM_ERR_BAD_PARAMETER, "KEY_BAD_PARAMETER"},
    {CMM_ERR_NO_MEMORY, "KEY_NO_MEMORY"},
    {CMM_ERR_HOST_PROCESSOR, "KEY_HOST_PROCESSOR"},
    {CMM_ERR_SEND, "KEY_SEND"},
    {CMM_ERR_DIR_TOO_LONG, "KEY_DIR_TOO_LONG"},
    {CMM_WSAEFAULT, "KEY_BAD_ADDRESS"},
    {CMM_WSAECONNABORTED, "KEY_CONN_ABORTED"},
    {CMM_WSAECONNRESET, "KEY_CONN_RESET"},
    {CMM_WSAENOTCONN, "KEY_NOT_CONNECTED"},
    {CMM_WSAETIMEDOUT, "KEY_TIMED_OUT"},
    {CMM_WSAECONNREFUSED, "KEY_REFUSED"},
};

// The device's own status words, which no communication module knows: a module answers
// those with its words for an unknown code.
constexpr TLinkCode kDeviceCodes[] = {
    {kDevBadFileNr, "KEY_BAD_FILE_NR"},
};

// A device's Modbus exception as the driver holds it: its key and the exception's
// number (CmmModbusLast's range holds no 1050: the module's 50 is the listing too long).
struct TExceptionRange {
  int32_t First, Last;
  const char* Key;
};
constexpr TExceptionRange kExceptions[] = {
    {rc::CmmModbusFirst, rc::CmmModbusLast, "KEY_MODBUS"},
    {rc::CmmModbusExFirst, rc::CmmModbusExLast, "KEY_MODBUS_EX"},
    {rc::CmmModbusHighFirst, rc::CmmModbusHighLast, "KEY_MODBUS"},
};

const TExceptionRange* ExceptionRangeOf(int32_t Code) {
  if (Code == rc::CmmModbusFirst + (CMM_ERR_DIR_TOO_LONG - CMM_ERR_MODBUS_FIRST)) return nullptr;
  for (const TExceptionRange& r : kExceptions)
    if (Code >= r.First && Code <= r.Last) return &r;
  return nullptr;
}

const TLinkCode* FindCode(std::span<const TLinkCode> Codes, int32_t Code) {
  for (const TLinkCode& c : Codes)
    if (c.Code == Code) return &c;
  return nullptr;
}

bool CodeText(std::span<const TLinkCode> Codes, int32_t Code, std::string& S) {
  const TLinkCode* c = FindCode(Codes, Code);
  if (c) S = LangText(kGroup, c->Key);
  return c != nullptr;
}

// Whether the module that gave Code words it first (TFirst).
bool ModuleWordsFirst(int32_t Code) {
  const TLinkCode* c = FindCode(kLinkCodes, Code);
  return ExceptionRangeOf(Code) || (c && c->First == TFirst::Module);
}

bool ModuleText(const TErrTextRoad& Road, int32_t Code, std::string& S, int32_t MaxLen) {
  std::string text;
  if (!Road.Module->GetErrStr(Road.Channel, Code, MaxLen, text) || text.empty()) return false;
  S = text;
  return true;
}

}  // namespace

bool LinkCodeText(int32_t Code, std::string& S) {
  if (const TExceptionRange* r = ExceptionRangeOf(Code)) {
    S = LangText(kGroup, r->Key) + " " + std::to_string(Code - r->First);
    return true;
  }
  return CodeText(kLinkCodes, Code, S) || CodeText(kDeviceCodes, Code, S);
}

bool DriverErrText(const TErrTextRoad& Road, int32_t Code, std::string& S, int32_t MaxLen) {
  if ((!Road.IsPublic || Road.IsPublic(Code)) && GetPublicErrStr(Code, S, MaxLen)) return true;
  if (Road.Own && Road.Own(Code, S)) return true;
  if (Road.DeviceOwn && Road.DeviceOwn(Code, S)) return true;
  if (Road.Module && ModuleWordsFirst(Code) && ModuleText(Road, Code, S, MaxLen)) return true;
  if (LinkCodeText(Code, S)) return true;
  if (Road.Module && ModuleText(Road, Code, S, MaxLen)) return true;
  S = Road.Unknown + " " + std::to_string(Code);
  return false;
}

void InitErrorText() {
  RegisterModuleVersion("$Id: ErrorText.cpp the text of a return code $");
  RegisterLangGroup(kGroup, {
      {"KEY_PORT_TABLE_LOCK", "Błąd semafora dostępowego"},
      {"KEY_PORT_TABLE_FULL", "Zbyt dużo otwartych dostępów."},
      {"KEY_PORT_LOCK", "Błąd semafora dostępu do portu."},
      {"KEY_PORT_OPEN", "Błąd otwarcia portu."},
      {"KEY_BAD_ARGUMENTS", "Złe argumenty dla zapytania MODBUS."},
      {"KEY_MODBUS", "Urządzenie zgłosiło wyjątek MODBUS nr"},
      {"KEY_MODBUS_EX", "Urządzenie zgłosiło wyjątek MODBUS_EX nr"},
      {"KEY_UNKNOWN_PORT_ID", "Nieznany identyfikator portu."},
      {"KEY_NOT_OPEN", "Port lub połączenie nie jest otwarte."},
      {"KEY_ANSWER_CUT", "Odpowiedź urządzenia urwała się w połowie."},
      {"KEY_PORT_SETTINGS", "Port nie przyjął ustawień."},
      {"KEY_ABORTED", "Operacja przerwana."},
      {"KEY_PORT_BUSY", "Port zajęty przez inny program."},
      {"KEY_NO_ANSWER", "Urządzenie nie przysłało poprawnej odpowiedzi."},
      {"KEY_UNKNOWN_LINK_ID", "Nieznany identyfikator połączenia."},
      {"KEY_DEV_TIMEOUT", "Przekroczony czas oczekiwania urządzenia."},
      {"KEY_ANSWER_TOO_LONG", "Odpowiedź urządzenia dłuższa niż oczekiwana."},
      {"KEY_HEADER_CHECKSUM", "Urządzenie odebrało nagłówek z błędną sumą kontrolną."},
      {"KEY_DATA_CHECKSUM", "Urządzenie odebrało dane z błędną sumą kontrolną."},
      {"KEY_OPEN_SPOILT", "Urządzenie odpowiedziało na otwarcie połączenia uszkodzoną ramką (inny protokół lub zakłócone łącze)."},
      {"KEY_ANSWER_LENGTH", "Odpowiedź urządzenia o niewłaściwej długości."},
      {"KEY_ACK_TIMEOUT", "Urządzenie nie potwierdziło zapytania w czasie."},
      {"KEY_UNEXPECTED_ACK", "Nieoczekiwane potwierdzenie urządzenia."},
      {"KEY_DEV_LINK_ERROR", "Urządzenie zgłosiło błąd komunikacji."},
      {"KEY_ANSWER_TYPE", "Odpowiedź urządzenia niewłaściwego typu."},
      {"KEY_BAD_PARAMETER", "Niepoprawny parametr zapytania."},
      {"KEY_NO_MEMORY", "Brak pamięci."},
      {"KEY_HOST_PROCESSOR", "Błąd procesora HOST urządzenia."},
      {"KEY_SEND", "Nie udało się wysłać zapytania."},
      {"KEY_DIR_TOO_LONG", "Lista plików dłuższa niż bufor."},
      {"KEY_BAD_ADDRESS", "Niepoprawny adres urządzenia."},
      {"KEY_CONN_ABORTED", "Połączenie zerwane."},
      {"KEY_CONN_RESET", "Połączenie zamknięte przez urządzenie lub sieć."},
      {"KEY_NOT_CONNECTED", "Brak połączenia z urządzeniem."},
      {"KEY_TIMED_OUT", "Urządzenie nie odpowiedziało w wyznaczonym czasie."},
      {"KEY_REFUSED", "Połączenie odrzucone (brak usługi na tym porcie)."},
      {"KEY_BAD_FILE_NR", "Urządzenie nie zna pliku o tym numerze."},
  });
}

}  // namespace corvanta
