/*
 * Supplies the locator's words by key: the report's lines, the messages that end a run and the
 * lines of the detailed log. The built-in Polish wording sits in one table of key and text pairs,
 * registered with the language module as a single group. LocText registers that group and then
 * looks the key up in it, so a caller needs no setup of its own. Texts with %s are patterns that
 * callers pass through FormatText; the others are used as they stand or joined with a value.
 */
#include "LocTexts.h"

#include "InputFaults.h"
#include "Language.h"

namespace corvanta {

namespace {

// The table is registered and looked up under this one name, so both calls must share it. Its
// texts are tied to their callers: each %s stands for one argument, in the order the caller gives
// them, numbers included. CHANNEL takes the label, the channel number and the name, so IR, 3 and a
// channel called I1 give "IR: Nr kanału=3; Nazwa: I1". MONTHS is split at its bars by
// ReportTimeText and has to keep twelve names in calendar order.
constexpr std::string_view kReportGroup = "LocReport";
// The locator's words: its report's (the dots and blanks that align the report's columns
// belong to the texts, so that a translation aligns its own) and its messages'.
constexpr TLangText kReportTexts[] = {
    {"INPUT_FILE", "Plik wejściowy:         "},
    {"LOCATION", "Lokalizacja            "},
    {"REC_DEVICE", "Urz.rejestrujące       "},
    {"TRIG_TIME", "Czas wyzw.rejestr.     "},
    {"LINE_PARAMS", "Parametry Linii:"},
    {"LINE_FILE", "Plik konfiguracji: "},
    {"LENGTH", "Długość: "},
    {"CURRENT_CHANNELS", "Kanały prądowe:"},
    {"VOLTAGE_CHANNELS", "Kanały napięciowe:"},
    {"CHANNEL", "%s: Nr kanału=%s; Nazwa: %s"},
    {"INVERTED", "UWAGA!.  PRĄD DO OBLICZEŃ JEST ODWRÓCONY"},
    {"IMPEDANCE", "  Impedancja .......................... : "},
    {"LOW_CURRENT", "zbyt mały prąd"},
    {"LOOP_VOLTAGE", "  Napięcie pętli....................... : "},
    {"LOOP_CURRENT", "  Prąd pętli........................... : "},
    {"RELATIVE_TIME", "  Czas względny (od daty wyzwolenia)... : "},
    {"CLOCK_TIME", "  Czas zegarowy .................... : "},
    {"POINT_CHOICE", "  Wybór punktu %s do obliczeń ...: %s"},
    {"MANUAL", "manual"},
    {"AUTO", "auto"},
    {"DISTANCE", "  Odległość  .......................... : "},
    {"LINE_PERCENT", "    procent długości linii ............ : "},
    {"ERROR_CODE", "Błąd, Kod="},
    {"BOUNDARY", "Wartość graniczna impedancji "},
    {"LOOP_MIN", "Min.imped.pętli "},
    {"NO_FAULT_POINT", "  Nie wyznaczono punktu zwarcia."},
    {"SELECTED_LOOP", "Wybrana pętla do obliczeń ............. : "},
    {"FAULT_POINT", "Punkt zwarcia"},
    {"HEALTHY_POINT", "Przed zwarciem"},
    {"FAULT_PLACE", "    Wyznaczenie miejsca zwarcia"},
    {"NO_CORRECTION", "Metoda bez korekcji."},
    {"CORRECTION", "Metoda z korekcją rezystancji przejścia."},
    {"DIRECTION", "Kierunek zwarcia ...................... :"},
    {"FORWARD", " do przodu"},
    {"BACKWARD", " do tyłu"},
    {"OHM", "[om]"},
    {"MONTHS", "sty|lut|mar|kwi|maj|cze|lip|sie|wrz|paź|lis|gru"},
    {"STATUS_FAULT", "zwarcie"},
    {"STATUS_UNSTABLE", "Nie stabilny wynik"},
    {"STATUS_OUTSIDE", "Poza strefą."},
    {"STATUS_NO_IO", "Brak prądu Io."},
    {"STATUS_LOW_CURRENT", "Zbyt mała wartość prądu."},
    // Messages of a run that stops: the report's and the result file's last words.
    {"MSG_NTN_TWICE", "Niewłaściwe użycie opcji -nTn. Opcje -nTn i -winTime wykluczają się i można podać tylko raz w liście opcji)"},
    {"MSG_NTN_BAD", "Błędny parametr nTn=%s w linii poleceń, Błąd: %s"},
    {"MSG_WINLEN_TWICE", "Niewłaściwe użycie opcji -winTime. Opcje -nTn i -winLen wykluczają się, i można podać tylko raz w liście opcji)"},
    {"MSG_NO_DATE", "brak parametrów daty i godziny, oczekiwano parametru w formacie: dd/mm/yyyy,hh:mm:ss.zzzxxx"},
    {"MSG_POINT_BAD", "Błędny parametr %s: %s w linii poleceń, Błąd: %s"},
    {"MSG_HEALTHY_REL_BAD", "Błędny czas względny punktu zdrowego th: %s w linii poleceń, Błąd: %s"},
    {"MSG_FAULT_REL_BAD", "Błędny czas względny punktu zwarcia tf: %s w linii poleceń, Błąd: %s"},
    {"MSG_NO_VALUE", "Brak wartości parametru %s w linii poleceń"},
    {"MSG_BAD_LOOP", "Błędny parametr %s:  dopuszczalne rodzaje zwarć to: L1E,L2E,L3E,L12,L23,L31"},
    {"MSG_UNKNOWN", "Nieznany parametr %s w lini poleceń "},
    {"MSG_NO_LINE_FILE", "Błąd, nie znaleziono pliku parametrów linii %s "},
    {"MSG_NO_CURRENT_NUMBERS", "Brak informacji o numerach sygnałów prądowych."},
    {"MSG_NO_VOLTAGE_NUMBERS", "Brak informacji o numerach sygnałów napięciowych."},
    {"MSG_NO_LINE_PARAMS", "Brak informacji o parametrach linii."},
    {"MSG_NO_LENGTH", "Brak informacji o długości linii lub zasięgu."},
    {"MSG_NO_VOLTAGE_CHANNELS", "Brak kanałów napięciowych o numerach podanych w pliku konfiguracji linii."},
    {"MSG_CURRENT_RANGE", "Numery kanałów prądowych poza zakresem"},
    {"MSG_U0_RANGE", "Numer kanału Uo poza zakresem"},
    {"MSG_I0_RANGE", "Numerk kanału Io poza zakresem"},
    {"MSG_POINT_FORMAT", "Błędny format parametru %s: %s, błąd %s"},
    {"MSG_POINT_OUTSIDE", "Błędna wartość parametru %s: %s, poza czasem rejestracji <%s , %s>"},
    {"MSG_POINT_NUMBER", "Błędny format parametru %s: %s, błąd: %s"},
    {"MSG_POINT_OUTSIDE_MS", "Błędna wartość parametru %s: %s[s], poza czasem rejestracji"},
    {"MSG_DONE", "Poprawne zakończenie programu."},
    {"MSG_BAD_LINE_FREQ", "Niepoprawna częstotliwość znamionowa rejestracji: %s [Hz]"},
    {"MSG_LOW_RATE", "Zbyt mała częstotliwość próbkowania rejestracji: %s [Hz]"},
    {"MSG_NO_SAMPLES", "Rejestracja nie zawiera próbek."},
    {"MSG_VARIABLE_RATE", "Rejestracja o zmiennej częstotliwości próbkowania: lokalizacja wymaga stałej częstotliwości."},
    {"MSG_SAMPLE_MISSING", "Brak próbki %s kanału %s w pliku danych"},
    {"MSG_SAMPLE_BAD", "Niepoprawna wartość próbki %s kanału %s"},
    {"MSG_UNIT_VOLTAGE", "Kanał %s (AN%s; %s) ma jednostkę [%s], a lokalizacja wymaga napięcia (V, mV, kV, MV)."},
    {"MSG_UNIT_CURRENT", "Kanał %s (AN%s; %s) ma jednostkę [%s], a lokalizacja wymaga prądu (A, mA, kA, MA)."},
    {"MSG_PROGRAM_ERROR", "Błąd w programie"},
    {"DIV_KES", "współczynnik KES przy R1 = X1 = 0 w pliku linii"},
    {"DIV_NO_CORRECTION", "odległość bez korekcji przy X1 = 0 w pliku linii"},
    {"DIV_SAME_CURRENT", "odległość z korekcją przy prądzie zwarcia równym prądowi przed zwarciem"},
    {"DIV_CORRECTION", "odległość z korekcją"},
    {"DIV_DIRECTION", "kierunek zwarcia przy zerowym prądzie w punkcie zwarcia"},
    // The detailed log's lines.
    {"LOG_PARAM_VALUE", "Parametr %s Name:%s Value:%s"},
    {"LOG_PARAM", "Parametr %s= %s"},
    {"LOG_LINE_LOADING", "Ładowanie parametrów linii z pliku: "},
    {"LOG_LINE_MISSING", "Nie znaleziono pliku parametrów linii: "},
    {"LOG_ANALYSIS", "Analiza parametrów"},
    {"LOG_CURRENT_NUMBERS", "Numery kanałów prądowych (IR,IS,IT)   : "},
    {"LOG_VOLTAGE_NUMBERS", "Numery kanałów napięciowych (UR,US,UT): "},
    {"LOG_FIELDS", "(nr_kanału;nazwa;opis):"},
    {"LOG_I0_NUMBER", "Numery sygnału prądu I0 .............. : "},
    {"LOG_UNDEFINED", "niezdefiniowany"},
    {"LOG_ZERO_FIELDS", "(nr_kanału;nazwa;opois):"},
    {"LOG_U0_NUMBER", "Numery sygnału napięia U0 ............ : "},
    {"LOG_OPENING", "Otwieram plik rejestracji:"},
    {"LOG_LOADED", "Pomyślnie załadowano plik rejestracji"},
    {"LOG_SETTING", "Ustawianie parametrów z linii poleceń"},
    {"LOG_SET", "Zakończono ustawianie parametrów z linii poleceń"},
    {"LOG_WRITING_COPY", "Zapis przebiegów z danymi pomocniczymi do :"},
    {"LOG_WRITTEN", "Zapis wykonany."},
    {"LOG_RESULT", "Zwracany result programu ="},
    {"LOG_RUN_TIME", "Czas wykonania programu : "},
    {"LOG_PARAM_COUNT", "Ilość parametrów: "},
    {"LOG_KES", "Wyliczona wartość współczynnika KES="},
    {"LOG_IMPEDANCE", "Obliczenie impedancji dla "},
    {"LOG_SAMPLE", "Numer próbki"},
    {"LOG_RELATIVE", "Czas względny (względem daty wyzwolenia rejestracji)"},
    {"LOG_NO_HEALTHY", "Nie znaleziono punktu zdrowego."},
    {"LOG_HEALTHY", "Parametry punktu zdrowego"},
    {"LOG_NO_FAULT", "Nie znaleziono punktu zwarcia."},
    {"LOG_FAULT", "Parametry punktu zwarcia"},
    {"LOG_REFERENCE", "Napięcie odniesienia dla określenia kierunku zwarcia"},
    {"LOG_FAULT_U", "Wartość w pukcie zwarcia U="},
    {"LOG_FAULT_U_LOW", "Wartość w pukcie zwarcia zbyt mała"},
    {"LOG_HEALTHY_U", "Wartość w pukcie przed zwarciem U="},
    {"LOG_FAULT_I", "Wartość prądu w pukcie zwarcia I="},
    {"LOG_ANGLE", "Kat widzenia zwarcia : "},
    {"LOG_INVERTING", "Odwracanie prądów"},
    {"LOG_REBUILD_U0", "Odtworzenie składowej Uo"},
    {"LOG_REBUILD_I0", "Odtworzenie składowej Io"},
    {"LOG_AUX", "Tworzenie stgnałów pomocniczych"},
    {"LOG_AUX_DONE", "Zakończono tworzenie sygnałów pomocniczych"},
    {"LOG_RMS_I0", "Wyznaczenie wartości skutecznej Io"},
};

}  // namespace

// Runs again on every LocText call, so it must stay cheap and repeatable. Nothing may be added
// here that relies on running once, or that asks LocText for a word: that would call back into
// this function without end.
void InitLocatorTexts() {
  // The same name and the same table go in each time. Both are constants with static lifetime, so
  // they stay valid for the whole program however the language module refers to them.
  RegisterLangGroup(kReportGroup, kReportTexts);
  // The input-fault texts are registered along with the table because messages in it take them as
  // arguments: the last %s of MSG_NTN_BAD is filled from NotIntegerText, that of
  // MSG_HEALTHY_REL_BAD from NotNumberText.
  InitInputFaults();
}

// The key has to be spelled as in the table, capitals and underscores included. The result is a
// string of its own, in UTF-8 like the table; callers extend it with + and it is converted to code
// page 1250 only on its way into a file.
std::string LocText(std::string_view Key) {
  // Registration comes before the lookup because a word may be wanted before any other setup:
  // LocatorMain logs LOG_PARAM_COUNT without having registered a group itself.
  InitLocatorTexts();
  // The lookup names the group, so short keys such as AUTO or CHANNEL need to be unique only
  // within this table, not across the groups of other modules.
  return LangText(kReportGroup, Key);
}

}  // namespace corvanta
