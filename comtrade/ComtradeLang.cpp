#include "ComtradeLang.h"

#include "Language.h"

namespace corvanta {

namespace {

const char* const kGroup = "DateFileParserUnit";

// Keys and Polish texts, in the unit's order. A text's severity is said by the code
// that sends it to the message pane, never inside the text.
constexpr TLangText kTexts[] = {
    {"KEY_CORRUPTED_REC", "%s: uszkodzony plik danych. Obcięcie z %.3f[s] do %.3f[s]\\e"},
    {"KEY_CANCELLED_REC", "%s: przerwana rejestracja. Obcięcie z %.3f[s] do %.3f[s]\\e"},
    {"KEY_CORRUPTED_REC2", "Uszkodzony plik danych. Obcięcie z %.3f[s] do %.3f[s]\\e"},
    {"KEY_DAT_NOT_FOUND", "brak pliku dat"},
    {"KEY_CFG_NOT_FOUND", "brak pliku cfg"},
    {"KEY_DAT_STREAM_NOT_FOUND", "brak strumienia *.dat"},
    {"KEY_READ_SAMP_TIME", "odczyt czasu dla próbki nr "},
    {"KEY_ERROR", "błąd:"},
    {"KEY_INCORRECT_DAT_FILE", "Niepoprawny plik *.DAT ."},
    {"KEY_SVO_DESC", "Rejestrator przenośny SVO"},
    {"KEY_UNKNOWN_FILE_HEADER", "Nieznany nagłówek pliku"},
    {"KEY_UNEXPECTED_EOD", "Niekompletne dane"},
    {"KEY_DMG_FIX_CNT", "Dane uszkodzone. Licznik napraw = %u"},
    {"KEY_WZQ_DESC", "Rejestrator przenośny WZQ"},
    {"KEY_INCOMPLETE_DATA", "Nie kompletne dane"},
    {"KEY_TRVKI_DESC", "Rejestrator zakłóceń Trvk i TrvkEV"},
    // The descriptions of the COMTRADE and PLX-1 files in the open dialogs' filters.
    {"KEY_COMTRADE_DESC", "Plik comtrade"},
    {"KEY_PLX1_DESC", "Plik PLX-1"},
    {"KEY_CFG_READ_ERROR", "Błąd odczytu CFG z pliku"},
    {"KEY_CFG_CHKSUM_ERROR", "CFG błędna suma kontrolna"},
    {"KEY_HDR_READ_ERROR", "Błąd przy odczycie nagłówka danych"},
    {"KEY_UNRECOG_SIGNATURE_I", "Nie rozpoznana sygnatura dla pliku w wersji I"},
    {"KEY_UNRECOG_SIGNATURE_IS", "Nie rozpoznana sygnatura dla pliku w wersji IS"},
    {"KEY_UNRECOG_SIGNATURE_II", "Nie rozpoznana sygnatura dla pliku w wersji II"},
    {"KEY_INVALID_HDRSPEED", "Nie właściwa wartość pola Header.PomSpeed"},
    {"KEY_DAT_STORED_INCORRECTLY", "Plik danych nie został poprawnie zapisany w rejestratorze."},
    {"KEY_DATA_CORRUPTED_IN", "Uszkodzone dane w pliku:"},
    {"KEY_DATA_CORRUPTED", "Uszkodzone dane"},
    {"KEY_ERROR_READING_HDR", "Błąd odczytu nagłówka"},
    {"KEY_HIOKII_DESC", "Rejestrator firmy HIOKI"},
    {"KEY_HIOKI_ERROR_LINE", "Błąd w linii %u pliku Hioki"},
    {"KEY_SELECT_RECNUM", "W pliku jest %u rejestracji. podaj numer wybranej:"},
    {"KEY_NAME", "Nazwa"},
    {"KEY_INTEGRAL", "Całka"},
    {"KEY_PWRCUT_ABBR", "Wyl"},
    {"KEY_PWRCUT", "Wyłączenie"},
    // Texts of the sound handling of damaged data files.
    {"KEY_ERROR_IN_DAT_LINE", "Błąd w linii %d pliku danych: %s"},
    {"KEY_DAT_SHORT", "Plik danych jest krótszy niż podaje plik cfg: brak %u z %u próbek (oznaczone jako brakujące)"},
    {"KEY_DAT_TOO_SHORT", "Plik danych zawiera %s próbek, a plik cfg podaje %s."},
    {"KEY_DAT_EXTRA_LINES", "Plik danych zawiera %u linii ponad %u próbek podanych w pliku cfg (pominięte)"},
    {"KEY_RAW_OUT_OF_RANGE", "%u wartości, których format pliku nie mieści, zapisano jako brakujące (-32768)"},
    {"KEY_ZIP_MEMBER_PATH", "Plik %s w archiwum zip ma w nazwie folder; użyto samej nazwy %s"},
    {"KEY_STAMP_WRAPPED", "Znaczniki czasu przekraczają 32 bity i zapisano je obcięte"},
    // Progress and refusal texts of the format detection.
    {"KEY_TEST_FORMAT", "Test formatu %s"},
    {"KEY_FORMAT_DETECTED", "Rozpoznano format. Plik %s jest typu %s"},
    {"KEY_UNKNOWN_FORMAT", "Nierozpoznany format pliku: %s"},
    // What a short line of a .cfg is, and what a recording lacks.
    {"KEY_CFG_HEADER_LINE", "linia nagłówka"},
    {"KEY_CFG_COUNT_LINE", "linia liczby kanałów"},
    {"KEY_CFG_ANALOG_LINE", "linia kanału analogowego"},
    {"KEY_CFG_DIGITAL_LINE", "linia kanału cyfrowego"},
    {"KEY_CFG_RATE_LINE", "linia częstotliwości próbkowania"},
    {"KEY_CFG_TIME_LINE", "linia daty i czasu"},
    {"KEY_CFG_ERROR_LINE", "Błąd w %d linii pliku .cfg : %s"},
    {"KEY_CFG_COUNT_LETTER", "pole \"%s\" nie kończy się literą %s"},
    {"KEY_ANALOG_CHANNELS", "kanały analogowe"},
    {"KEY_CSV_NAME", "Nazwa"},
    {"KEY_CSV_DESCR", "Opis"},
    {"KEY_CSV_UNIT", "Jednostka"},
    {"KEY_CSV_NO_SAMPLES", "Brak próbek do eksportu CSV"},
    {"KEY_NO_SLICE", "Nie zaznaczono wycinka czasu do zapisu"},
    {"KEY_EMPTY_SLICE", "Zaznaczony wycinek czasu nie zawiera próbek"},
};

}  // namespace

void AddDataFileParsersLanguageGroup() {
  TXLangCfg& dict = GlobDictionary();
  if (dict.Find(kGroup)) return;  // a second start-up keeps the group it has
  RegisterLangGroup(dict, kGroup, kTexts);
}

// Registered again where asked for, so that a text is worded where no program set the
// group up (a tool, a test); a group already there is kept as it is.
std::string DfpText(const std::string& key) {
  AddDataFileParsersLanguageGroup();
  return LangText(kGroup, key);
}

}  // namespace corvanta
