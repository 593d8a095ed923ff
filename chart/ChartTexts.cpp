/*
 * Registers the chart's default Polish texts in the program's global dictionary and hands them out
 * again by key. InitChart fills two groups, one with the time units and one with everything else
 * the chart says, and then lets the configuration, progress and marker dialogs add theirs. After
 * that, lookups go through the dictionary on each call, so they follow the current language. The
 * exception is the time-unit words: they are copied into one shared object and stay as they are
 * until ReloadTimeUnitTexts reads them again. InitChart therefore has to run first, then a reload,
 * and another reload after each change of language.
 */
#include "ChartTexts.h"

#include <utility>

#include "ChartConfig.h"
#include "FormatText.h"
#include "Language.h"
#include "MarkerDlg.h"
#include "ModuleVersions.h"
#include "PrintProgress.h"

namespace corvanta {

namespace {

// This name serves three purposes: InitChart registers the texts under it, ChartTexts and
// ChartText look them up by it, and its presence in the dictionary is the sign that start-up has
// already run.
const char* const kChartGroup = "VkChart";
// Only the unit words are read from this group. ChartText does not reach it, because it searches
// the chart's own group.
const char* const kUtilsGroup = "grphUtils";

// The same unit keys stand in kChartTexts too, but the groups are separate. ReloadTimeUnitTexts
// reads this one, so a unit changed only in the other table does not alter what TimeUnitWords
// returns, and one changed only here does not alter what ChartText returns. Keep the two in step.
const std::pair<const char*, const char*> kUtilsTexts[] = {
    {"STR_MSEC", "ms"}, {"STR_SEC", "s"},    {"STR_MINUTES", "min"}, {"STR_HOURS", "godz"},
    {"STR_DAYS", "dni"}, {"STR_YEARS", "lat"},
};

// Each pair is a lookup key and its default text. The keys are matched as strings, so a renamed
// key has to change wherever it is looked up as well. Placeholders such as %s and %d belong to the
// contract with the caller that formats the text: a translation needs the same kinds for the same
// arguments. Trailing blanks and colons are part of a text, because some of these labels are
// followed directly by a value. In the file filters the bar separates a description from its mask,
// so the bars have to survive translation.
const std::pair<const char*, const char*> kChartTexts[] = {
    // Actions
    {"STR_CHART_DEBUG_TOOLS", "Przybornik"},
    {"STR_CHART_DEBUG_MOUSE", "Przesuwanie myszką"},
    {"STR_CHART_DEBUG_MEAS", "Tryb pomiarowy"},
    {"STR_KEEP_MEAS_VISIBLE", "Pamiętaj pomiary"},
    {"STR_CHART_DEBUG_PZOOM", "Powiększ w punkcie"},
    {"STR_CHART_DEBUG_PZOOMO", "Pomniejsz w punkcie"},
    {"STR_CHART_DEBUG_JAMP", "Dopasuj wzmocnienie wszystkich"},
    {"STR_CHART_DEBUG_JTIME", "Dopasuj skalę czasu"},
    {"STR_CHART_DEBUG_RESALL", "Resetuj wzmocnienie wszystkich"},
    {"STR_CHART_DEBUG_JSEL", "Dopasuj wzmocnienie wybranego"},
    {"STR_CHART_DEBUG_RESONE", "Resetuj wzmocnienie wybranego"},
    {"STR_CHART_DEBUG_INC", "Zwiększ wzmocnienie"},
    {"STR_CHART_DEBUG_DEC", "Zmniejsz wzmocnienie"},
    {"STR_CHART_DEBUG_UP", "Przesuń przebieg w górę"},
    {"STR_CHART_DEBUG_DN", "Przesuń przebieg w dół"},
    {"STR_CHART_DEBUG_FIR", "Idź do pierwszego"},
    {"STR_CHART_DEBUG_LAST", "Idź do ostatniego"},
    {"STR_CHART_DEBUG_ACTN", "Uaktywnij następny"},
    {"STR_CHART_DEBUG_ACTP", "Uaktywnij poprzedni"},
    {"STR_CHART_DEBUG_SPR", "Rozciągnij skalę czasu"},
    {"STR_CHART_DEBUG_SH", "Zacieśnij skalę czasu"},
    {"STR_CHART_DEBUG_SLEFT", "Przesuń w lewo"},
    {"STR_CHART_DEBUG_SRG", "Przesuń w prawo"},
    {"STR_CHART_DEBUG_SUP", "Przesuń w górę"},
    {"STR_CHART_DEBUG_SDN", "Przesuń w dół"},
    {"STR_CHART_DEBUG_SPUP", "Przesuń stronę w górę"},
    {"STR_CHART_DEBUG_SPDN", "Przesuń stronę w dół"},
    {"STR_CHART_DEBUG_HELP", "Pomoc"},
    {"STR_CHART_DEBUG_MPNT", "Punkty pomiarowe"},
    {"LABEL_KIND", "Etykiety"},
    {"STATION_NAME_VISIBLE", "Nazwy stacji"},
    {"DEVICE_NAME_VISIBLE", "Nazwy urządzeń"},
    {"SIGNAL_NAME_VISIBLE", "Nazwy sygnałów"},
    {"SIGNAL_DESCR_VISIBLE", "Opisy sygnałów"},
    {"STR_CHART_DEBUG_UNIT", "Jednostki"},
    {"STR_CHART_DEBUG_COMM", "Komentarze"},
    {"STR_CHART_DEBUG_MAG", "Powiększenie"},
    // What a screen reader says of the chart
    {"STR_A11Y_CHART", "Wykres"},
    {"STR_A11Y_RECORDING", "Rejestracja"},
    {"STR_A11Y_SIGNALS", "Widoczne sygnały"},
    {"STR_A11Y_NO_SIGNALS", "brak"},
    {"STR_A11Y_TIME_SCROLL", "Przewijanie osi czasu"},
    {"STR_A11Y_ANALOG_SCROLL", "Przewijanie przebiegów analogowych"},
    {"STR_A11Y_BINARY_SCROLL", "Przewijanie przebiegów dwustanowych"},
    {"STR_CHART_DEBUG_GRIDX", "Siatka X"},
    {"STR_CHART_DEBUG_GRIDY", "Siatka Y"},
    {"STR_DRAW_MARKER_WINDOW", "Okna pomiarowe znaczników"},
    {"STR_CHART_DEBUG_FRM", "Ramki"},
    {"STR_CHART_DEBUG_IGNP", "Punkty wyzwolenia"},
    {"STR_CHART_DEBUG_MAX", "Max"},
    {"STR_CHART_DEBUG_MIN", "Min"},
    {"STR_CHART_DEBUG_VEC", "Wykres wektorowy"},
    {"STR_JOIN_SIGNALS", "Połącz panele"},
    {"STR_UNJOIN_SIGNALS", "Rozłącz panele"},
    {"TXT_PLACE_MARKER_0", "Postaw znacznik 0"},
    {"STR_PLACE_MARKER1", "Postaw znacznik 1"},
    {"STR_PLACE_MARKER2", "Postaw znacznik 2"},
    {"STR_CHART_DEBUG_PROP", "Właściwości"},
    {"STR_PRINT", "Drukuj"},
    {"STR_CHART_DEBUG_LOAD", "Załaduj ustawienia"},
    {"STR_CHART_DEBUG_EDIT", "Edytuj ustawienia"},
    {"STR_CHART_DEBUG_SAVE", "Zapisz ustawienia"},
    {"STR_SELECT_ALL", "Zaznacz wszystkie"},
    {"STR_DESELECT_ALL", "Odznacz wszystkie"},
    {"STR_COPY_TO_CLP", "Kopiuj"},
    {"TXT_SAVE_TO_CSV", "Zapisz do pliku CSV"},
    {"TXT_FAULT_LOC", "Ranvel miejsca zwarcia"},
    {"TXT_SWITCH_TM_GRID", "Podziałka czasu bezwzględna/względna"},
    // Context menu
    {"STR_CHART_MNU_MODE", "Tryb"},
    {"STR_CHART_MNU_SCALE", "Skalowanie"},
    {"STR_CHART_MNU_LOC", "Położenie"},
    {"TXT_VISIBLE_ELEMENTS", "Widoczne elementy"},
    {"STR_MEASURES", "Pomiary"},
    {"STR_CHART_MNU_EDIT", "Edycja"},
    {"STR_FILE_ROOT", "Plik"},
    {"STR_CHART_MNU_HLOC", "Przewijanie wykresów, przesuwanie wzdłuż osi czasu etc"},
    // Chart configuration dialog and print settings
    {"STR_CFG_VCL_CAP", "Ustawienia wykresu"},
    {"STR_CANCEL", "Anuluj"},
    {"STR_APPLY", "Zastosuj"},
    {"STR_OK", "OK"},
    {"STR_CFG_VCL_PGC1", "Ustawienia domyślne"},
    {"STR_CFG_VCL_PGC2", "Lista przebiegów"},
    {"DEF_ANALOG_PLOT_H", "Domyślna wysokość przebiegu analogowego"},
    {"DEF_STATUS_PLOT_H", "Domyślna wysokość przebiegu cyfrowego"},
    {"STATE_L_PEN_W", "Grubość kreski dla stanu 0"},
    {"STR_CFG_VCL_SPACE", "Odstęp pomiędzy przebiegami"},
    {"STR_CFG_VCL_FONT", "Czcionka domyślna"},
    {"STR_CFG_VCL_PRN", "Drukowanie"},
    {"STR_CFG_VCL_EX", "Przykładowy tekst"},
    {"STR_CFG_VCL_ORN", "Orientacja strony"},
    {"STR_CFG_VCL_MAR", "Marginesy"},
    {"STR_CFG_VCL_LEFT", "Lewy"},
    {"STR_CFG_VCL_RG", "Prawy"},
    {"STR_CFG_VCL_TOP", "Górny"},
    {"STR_CFG_VCL_BTM", "Dolny"},
    {"STR_TIME_AXIS_CONF", "Oś czasu"},
    {"STR_MILIMETERS_PER_DIV", "Siatka osi Y [mm/dz]"},
    {"STR_MSEC_PER_DIV", "Podstawa czasu [ms/dz]"},
    {"STR_FIT_TO_PAGE_H", "Dopasuj do strony"},
    {"STR_HOR_PAGES_NO", "Ilość stron w poziomie"},
    {"STR_ROLL_MODE_ON", "Drukuj na wstędze"},
    {"STR_FORCE_BLACK_AND_WHITE", "Wydruk czarno/biały"},
    {"DEFAULT_PRINTER_TITLE", "Wydruk przebiegów z %s"},
    {"STR_CFG_VCL_TIT", "Tytuł:"},
    {"STR_PRINT_ELEMENTS", "Widoczne elementy"},
    {"STR_TEXT_BOX_LOCATION", "Położenie opisów"},
    {"STR_TEXT_OVER_PLOT", "Na wykresie"},
    {"STR_TEXT_UNDER_PLOT", "Pod wykresem"},
    {"STR_TEXT_ABOVE_PLOT", "Nad wykresem"},
    {"STR_TEXT_ON_THE_LEFT", "Z lewej strony"},
    {"STR_TEXT_ON_THE_RIGHT", "Z prawej strony"},
    {"STR_TEXT_BOX_WIDTH", "Szerokość"},
    {"STR_TEXT_BOX_HEIGHT", "Wysokość"},
    {"STR_CHART_MARK_MANY_STATES", "Punkty niejednoznaczności"},
    {"STR_SHOW_ALL", "Pokaż wszystkie"},
    {"TXT_HIDDEN_SIGNALS", "Ukryte przebiegi: %d z %d (Właściwości -> Pokaż wszystkie)"},
    {"TXT_LOCAL_TIME", "(czas lokalny)"},
    {"STR_HIDE_ALL", "Ukryj wszystkie"},
    {"STR_CFG_DEBUG_PLOT", "Wykres "},
    {"STR_CFG_DEBUG_REC", "Rejestracja "},
    {"STR_CFG_DEBUG_REC2", "REJESTRACJA"},
    {"STR_CFG_DEBUG_RECS", "Początek rejestracji: "},
    {"STR_CFG_DEBUG_TRIG", "Data wyzwolenia: "},
    {"STR_CFG_DEBUG_LEN", "Długość rejestracji [ms]: "},
    {"STR_CFG_DEBUG_CNT", "Ilość próbek: "},
    {"TIME_CORRECTION", "Korekcja czasu [s]: "},
    {"STR_CFG_DEBUG_MIN", "Zakres Min"},
    {"STR_CFG_DEBUG_MAX", "Zakres Max"},
    {"STR_CFG_DEBUG_WAV", "SYGNAŁ WEJŚCIOWY"},
    {"STR_CFG_DEBUG_COL", "Kolor"},
    {"STR_CFG_DEBUG_CHG", "Zmień"},
    {"STR_CFG_PLOT", "WYKRES"},
    {"STR_CFG_DEBUG_VIS", "Widoczny"},
    {"STR_CFG_DEBUG_TIT", "Tytuł"},
    {"STR_CFG_DEBUG_H", "Wysokość [mm]: "},
    {"STR_CFG_DEBUG_RST", "Zresetuj"},
    {"STR_CFG_DEBUG_BGCOL", "Kolor tła "},
    {"STR_CFG_DEBUG_PDEF", "Domyślna drukarki"},
    {"STR_CFG_DEBUG_PVER", "Pionowa"},
    {"STR_CFG_DEBUG_PHOR", "Pozioma"},
    {"STR_TIME_GRID_TYPE", "Siatka czasu"},
    {"STR_TIME_GRID_ABSOLUTE", "Bezwzględna (data/godzina)"},
    {"STR_TIME_GRID_RELATIVE", "Względna (czas od daty wyzwolenia)"},
    {"STR_DEFAULT_DRAW_MODE", "Domyślna metoda aproksymacji"},
    {"STR_CROSS_MODE", "liniowa"},
    {"STR_STAIRS_MODE", "schodkowa"},
    {"TIME_PER_DIV", "Siatka osi czasu"},
    {"YGRID_SCALLING", "Mnożnik wartości siatki Y"},
    {"AUTORANGE_UNITS", "Podziałka automatyczna"},
    {"UNIT_SELECTION", "Wybór jednostki"},
    {"AUTOMATIC", "Automatyczny"},
    {"MANUAL", "Ręczny"},
    {"UNITS", "Jednostka"},
    {"FULL_LABEL", "Pełnej długości"},
    {"SHORT_LABEL", "Skrócone"},
    {"NO_LABEL", "Brak"},
    // Property labels and the header labels
    {"STATION_NAME_LBL", "Stacja"},
    {"STATION_NAME_SHORT_LBL", "St"},
    {"DEVICE_NAME_LBL", "Rejestrator"},
    {"DEVICE_NAME_SHORT_LBL", "Rej"},
    {"REC_ID_lbl", "Ident rejestracji"},
    {"REC_ID_SHORT_lbl", "RejIdent"},
    {"SIGNAL_NAME_LBL", "Wejście"},
    {"SIGNAL_NAME_SHORT_LBL", "Wej"},
    {"SIGNAL_DESCR_LBL", "Opis"},
    {"SIGNAL_DESCR_SHORT_LBL", "Op"},
    {"WAVE_TITLE_LBL", "Tytuł przebiegu"},
    {"WAVE_TITLE_SHORT_LBL", "Tyt"},
    {"SIGNAL_ID_LBL", "Identyfikator sygnału"},
    {"SIGNAL_ID_SHORT_LBL", "Id"},
    {"WAVE_ID_LBL", "Identyfikator przebiegu"},
    {"WAVE_ID_SHORT_LBL", "IdPrz"},
    {"WAVE_COMMENT_LBL", "Komentarz"},
    {"WAVE_COMMENT_SHORT_LBL", "Kom"},
    {"TXT_STARTTIME_lbl", "Początek rejestracji:"},
    {"TXT_STARTTIME_ShortLbl", "Start:"},
    {"TXT_TRIGTIME_lbl", "Wyzwolenie rejestracji: "},
    {"TXT_TRIGTIME_ShortLbl", "Wzw:"},
    {"TXT_ZEROTIME_lbl", "Zero wykresu:"},
    {"TXT_ZEROTIME_ShortLbl", "Zero:"},
    {"TXT_REC_FILENAME", "Plik_rejestracji"},
    {"KEY_REC_FILENAME_LBL", "Nazwa pliku rejestracji"},
    {"KEY_REC_FILENAME_ShortLbl", "Plik rej."},
    // Time units
    {"STR_USEC", "us"},
    {"STR_MSEC", "ms"},
    {"STR_SEC", "s"},
    {"STR_MINUTES", "min"},
    {"STR_HOURS", "godz"},
    {"STR_DAYS", "dni"},
    {"STR_YEARS", "lat"},
    // Others
    {"STR_EXPAND", "Rozwiń"},
    {"STR_COLLAPSE", "Zwiń"},
    {"STR_EDIT_MARKER_PROPS", "Właściwości znacznika"},
    {"VEC_LEGEND", "Legenda"},
    {"VEC_NAVBAR", "Pasek nawigacyjny"},
    {"VEC_CLEAR", "Wyczyść"},
    {"VEC_BACK", "Cofnij"},
    {"VEC_START", "Start"},
    {"VEC_PAUSE", "Pauza"},
    {"VEC_STOP", "Stop"},
    {"VEC_FORWARD", "Przewiń do przodu"},
    {"VEC_VIEW", "Widok"},
    {"VEC_NO_REFERENCE", "Brak syg. odniesienia"},
    {"VEC_RELATIVE", "Pomiar względny"},
    {"PHASOR_NO_DATA", "Brak danych w zadanym punkcie"},
    {"PHASOR_NO_RANGE_S", "Brak informacji o zakresie pomiarowym sygnału %s()"},
    {"PHASOR_LOW_RATE", "Zbyt mała częstotliwość próbkowania"},
    {"PHASOR_NO_PERIOD_S", "Brak danych z pełnego okresu poprzedzającego punkt pomiarowy (%s)"},
    {"PRINT_TITLE", "Wydruk_przebiegów"},
    {"EXPORT_NO_SIGNAL", "Zaznacz co najmniej jeden sygnał"},
    {"EXPORT_NO_DATA", "Brak danych w podanym przedziale czasu"},
    {"SETTINGS_LOAD_ERROR", "Błąd w trakcie ładowania ustawień wykresu: "},
    {"SETTINGS_SAVE_ERROR", "Błąd w trakcie zapisu ustawień wykresu: "},
    {"TXT_MISS_VIEW_NAME", "Brak nazwy pliku widoku"},
    {"TXT_VIEW_NOT_LOADED", "Nie wybrano pliku widoku"},
    {"HELP_NOT_AVAILABLE", "Pomoc nie jest dostępna w tym programie."},
    {"FILTER_XML", "Plik XML|*.xml|Wszystkie pliki|*.*"},
    {"FILTER_CSV", "Plik csv|*.csv"},
    {"PRINT_PAGE_D", "Strona %d"},
    {"MARKER_HIDE", "Ukryj"},
};

// The object is created on the first call, so it does not depend on the order in which static
// objects of other units are built. TimeUnitWords exposes it read-only and ReloadTimeUnitTexts
// writes to it. No lock guards the strings, so a reload must not overlap with a reader on another
// thread.
TTimeUnitWords& Words() {
  static TTimeUnitWords words;
  return words;
}

}  // namespace

void InitChart() {
  TXLangCfg& dict = GlobDictionary();
  // One group stands for the whole start-up: when it is found, nothing below runs, neither the
  // texts nor the version lines nor the three dialogs' own registrations. A text added further
  // down therefore needs no check of its own against being registered twice.
  if (dict.Find(kChartGroup)) return;
  RegisterModuleVersion("$Id: GrphUtils.cpp chart support routines $");
  // The unit texts go in before the chart's group is created. Once this function has made the
  // chart's group, which the test above looks for, the unit texts are sure to have been added as
  // well.
  TXLangGroup* utils = dict.AddGroup(kUtilsGroup);
  for (const auto& [key, text] : kUtilsTexts) utils->AddItem(key, text);
  RegisterModuleVersion("$Id: VkChart.cpp 1.284 2018/02/13 recording chart $");
  TXLangGroup* chart = dict.AddGroup(kChartGroup);
  for (const auto& [key, text] : kChartTexts) chart->AddItem(key, text);
  // The view-file unit keeps its one text in the chart's group: one group per name, so
  // a language file holds each group once.
  RegisterModuleVersion("$Id: ChartSettings.cpp chart view settings file $");
  // The placeholder takes the name of the key that the view file lacks. This text is added by hand
  // through the group pointer obtained above, as it is not part of the table.
  chart->AddItem("TXT_NODE_NOT_FOUND_S", "W pliku widoku brak klucza: %s");
  // These three calls stay behind the test at the top, so they too run once per dictionary, and
  // they find the chart's group already in place.
  InitChartConfigTexts();
  InitProgressTexts();
  InitMarkerDlgTexts();
}

// The group is searched for on each call and no pointer is kept here, so the answer always
// reflects the dictionary as it is now.
TXLangGroup* ChartTexts() { return GlobDictionary().Find(kChartGroup); }

// The text is returned as a string of its own, fetched at the moment of the call. A caller that
// stores it keeps the old language after a switch and has to ask again.
std::string ChartText(std::string_view Key) { return LangText(kChartGroup, Key); }

// Only a count of exactly zero gives the empty text, which lets a caller show the result without a
// test of its own. With 3 hidden out of 12 the Polish default reads "Ukryte przebiegi: 3 z 12",
// followed by the hint on how to show them all.
std::string HiddenSignalsText(int Hidden, int Total) {
  if (Hidden == 0) return {};
  // The arguments go in as hidden first and total second, which is the order of the two %d in the
  // default text.
  return FormatText(ChartText("TXT_HIDDEN_SIGNALS"), {Hidden, Total});
}

// The reference stays valid until the program ends and always names the same object, so a caller
// that holds it sees new words after a reload. A caller that copied a word does not.
const TTimeUnitWords& TimeUnitWords() { return Words(); }

// The words are copies, so this has to run after InitChart and again after each change of
// language. It replaces all five fields. A new field in TTimeUnitWords needs a line here and a key
// in kUtilsTexts, otherwise it stays empty.
void ReloadTimeUnitTexts() {
  TTimeUnitWords& w = Words();
  w.Days = LangText(kUtilsGroup, "STR_DAYS");
  w.Hours = LangText(kUtilsGroup, "STR_HOURS");
  w.Minutes = LangText(kUtilsGroup, "STR_MINUTES");
  w.Seconds = LangText(kUtilsGroup, "STR_SEC");
  w.MilliSeconds = LangText(kUtilsGroup, "STR_MSEC");
}

}  // namespace corvanta
