/*
 * Turns a version-3 recorder's configuration record into a settings tree and stores an edited tree
 * back into the record. The main tree is driven by tables of TField entries, which tie an item to
 * its place in the record. Walk goes through the groups in one fixed order and hands the tables to
 * a TWalk: TBuildTree adds items from the record, TStoreTree finds them and writes their values.
 * The order matters, because the version written first decides what Walk visits later. The service
 * tree is small and is built and stored by hand in ServiceToTree and TreeToService. RecordToTree
 * and TreeToRecord choose between the two trees.
 */
#include "TrvkCfgV3Setting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#include "CfgTreeTools.h"
#include "DeviceDef.h"
#include "Cp1250.h"
#include "Language.h"
#include "PaneMarkup.h"

namespace corvanta {

using v3::TCfgRecordV3;
using cfgtree::Fl;
using cfgtree::Fmt;
using cfgtree::Hidden;
using cfgtree::Rule;
using cfgtree::Step;

namespace {

constexpr std::string_view kTrvkCfgV3SettingGroup = "SettingV3Group";
// Callers ask for these texts by key through CfgV3Text, and the field tables hold keys, not texts.
// The error texts with keys such as TXT_T090 are not in this table; they come from v3::V3Text.
constexpr TTextItem Texts[] = {
    {"TXT001", "Ustawienia ogólne"}, {"TXT002", "Identyfikator"}, {"TXT003", "Lokalizacja"},
    {"TXT004", "Różnica czasu lokalnego do GMT"}, {"TXT005", "Załącz czas letni"},
    {"TXT006", "Synchronizacja czasu"}, {"TXT007", "Co sekundę"}, {"TXT008", "Co minutę"},
    {"TXT009", "Co godzinę"}, {"TXT010", "Co dzień"}, {"TXT011", "Załącz mechanizm haseł"},
    {"TXT016", "Częstotliwość próbkowania [Hz]"}, {"TXT012", "Rejestrator zakłóceń"},
    {"TXT013", "Załącz rejestrator zakłóceń"}, {"TXT014", "Czas rejestracji przed wyzwoleniem (PreTrigger) [s]"},
    {"TXT015", "Czas rejestracji po wyzwoleniu (PostTrigger) [s]"}, {"TXT017", "Automatyczne kasowanie"},
    {"TXT018", "Sterowanie sygnalizacją"}, {"TXT019", "nowa dana"}, {"TXT020", "zapełnienie 50%"},
    {"TXT021", "zapełnienie 80%"}, {"TXT022", "Próg wyzwalania od wart. chwilowej"},
    {"TXT023", "Rejestrator zdarzeń"}, {"TXT024", "Czas obserwacji sygnału [ms]"},
    {"TXT025", "Filtr drgań. Maksymalna ilość zdarzeń"}, {"TXT026", "Filtr drgań. Czas zliczania zdarzeń [ms]"},
    {"TXT027", "Filtr drgań. Czas wyjścia ze stanu `drgania` [ms]"},
    {"TXT028", "Drukować informację o długości impulsu"}, {"TXT029", "Tablica domyślnych statusów"},
    {"TXT030", "Status domyślny nr"}, {"TXT031", "Drukarka"}, {"TXT032", "Włączyć drukarkę"},
    {"TXT033", "Port drukarki"}, {"TXT034", "Konfiguracja portu drukarki"}, {"TXT035", "Ilość kolumn na drukarce"},
    {"TXT036", "Kodowanie polskich znaków"}, {"TXT037", "Kod znaku XON wysyłanego przez drukarkę"},
    {"TXT038", "Kod znaku XOFF wysyłanego przez drukarkę"}, {"TXT039", "Ustawienia kart analogowych"},
    {"TXT040", "Wejście analogowe"}, {"TXT041", "Nazwa sygnału"}, {"TXT042", "Opis sygnału"},
    {"TXT043", "Jednostka strony wtórnej"}, {"TXT044", "Mnożnik/przekładnia"},
    {"TXT045", "Wartość strona pierwotna."}, {"TXT046", "Wartość strona pierwotna."}, {"TXT047", "Kanał aktywny."},
    {"TXT048", "Wyzwalanie od wart. chwilowej (poziom wspólny dla wszystkich kanałów)"},
    {"TXT049", "Wyzwalanie od narastającej wartości skutecznej"},
    {"TXT050", "Wyzwalanie od malejącej wartości skutecznej"}, {"TXT051", "Przenoszenie składowej stałej"},
    {"TXT052", "Wejścia dwustanowe"}, {"TXT053", "Karta wejść dwustanowych nr"}, {"TXT054", "Wejście dwustanowe"},
    {"TXT055", "Opis sygnału"}, {"TXT056", "Wejscie dwustanowe"}, {"TXT057", "Rej.zakłóceń.Załączony"},
    {"TXT058", "Rej.zakłóceń.Wyzw. od zmiany w górę"}, {"TXT059", "Rej.zakłóceń.Wyzw. od zmiany w dół"},
    {"TXT060", "Stała czasowa filtru zakłóceń [ms]"}, {"TXT061", "Nazwa akcji dla zbocza narastającego"},
    {"TXT062", "Nazwa akcji dla zbocza opadającego"},
    {"TXT063", "Rej.zdarzeń. Generowanie zdarzenia od zbocza narastającego"},
    {"TXT064", "Rej.zdarzeń. Wytłuszczanie zdarzenie od zbocza narastającego"},
    {"TXT065", "Rej.zdarzeń. Generowanie zdarzenia od zbocza opadającego"},
    {"TXT066", "Rej.zdarzeń. Wytłuszczanie zdarzenia od zbocza opadającego"},
    {"TXT067", "Konfiguracja połączenia TCP"}, {"TXT068", "Włącz usługę DHCP"}, {"TXT069", "Adres IP"},
    {"TXT070", "Maska podsieci"}, {"TXT071", "Adres bramy"}, {"TXT072", "Synchronizacja czasu protokołem SNTP"},
    {"TXT073", "Włącz usługę SNTP"}, {"TXT074", "Adres serwera SNTP"}, {"TXT075", "Port serwera SNTP"},
    {"TXT076", "Adres rezerwowego serwera SNTP"}, {"TXT077", "Port rezerwowego serwera SNTP"},
    {"TXT078", "Czas pomiędzy kolejnymi odpytaniami [min]"}, {"TXT079", "Konfiguracja obsługi odbiornika GPS"},
    {"TXT080", "Włącz odbiornik"}, {"TXT081", "Włącz usługę serwer SNTP"}, {"TXT082", "Konfiguracja usługi EGD"},
    {"TXT083", "Włącz tryb szybki"}, {"TXT084", "Tablica klientów EGD"}, {"TXT085", "Klient EGD nr"},
    {"TXT086", "Rejestratory skojarzone"},
    {"TXT087", "Włącz sygnalizację wyzwolenia od rejestratorów skojarzonych"},
    {"TXT088", "Tablica rejestratorów skojarzonych"}, {"TXT089", "Rejestrator skojarzony nr"},
    {"TXT090", "wyłączony"}, {"TXT091", "załączony"}, {"TXT092", "otwarty"}, {"TXT093", "zamknięty"},
    {"TXT094", "Strona wtórna minimum"}, {"TXT095", "Strona wtórna maximum"}, {"TXT096", "Strona pierwotna minimum"},
    {"TXT097", "Strona pierwotna maximum"}, {"TXT098", "Jednostka strony pierwotnej"},
    {"TXT099", "Hasło operatora"}, {"TXT100", "Hasło operatora (powtórz)"}, {"TXT101", "Hasło administratora"},
    {"TXT102", "Hasło administratora (powtórz)"}, {"TXT103", "Protokół modbus"}, {"TXT104", "Załącz"},
    {"TXT105", "Numer stacji"}, {"TXT106", "Prędkośc transmisji"}, {"TXT107", "Port komunikacyjny"},
    {"TXT108", "Załącz zasilanie przez port RS232"}, {"TXT109", "Załącz zasilanie przez port RS485"},
    {"TXT110", "Wyprowadź synchronizację GPS z RS232 na port RS485"},
    {"TXT111", "Blokuj zdarzenie \"minęła godzina\""}, {"TXT112", "Blokuj zdarzenie \"ustawienie czasu\""},
    {"TXT113", "Numer urządzenia"}, {"TXT114", "Modbus TCP"}, {"TXT120", "Serwer PPP"}, {"TXT121", "Załącz"},
    {"TXT122", "Lokalny adres IP"}, {"TXT123", "Maska podsieci"}, {"TXT124", "Adres bramy"},
    {"TXT125", "Zdalny adres IP"}, {"TXT126", "Autoryzacja"}, {"TXT127", "Nazwa użytkownika"}, {"TXT128", "Hasło"},
    {"TXT129", "Prędkośc transmisji"}, {"TXT130", "Konfiguracja modemu"}, {"TXT131", "Połączenie przez modem"},
    {"TXT132", "Komenda inicjująca"}, {"TXT133", "polecenie"}, {"TXT134", "odpowiedź"},
    {"TXT135", "czas oczekiwania na odpowiedź [s]"}, {"TXT136", "liczba powtórzeń"},
    {"TXT137", "Zaawansowany tryb konfiguracji (przez edycję CHIP.INI)"}, {"TXT138", "Komenda łącząca"},
    {"TXT_S001", "Konfiguracja pracy biblioteki [TrvkDev2.dll]"}, {"TXT_S002", "Forsuj zmianę progów wyzwalania"},
    {"TXT_S002A", "Ustaw kalibrację na podstawie kalibracji 4000Hz"}, {"TXT_S003", "Numer seryjny"},
    {"TXT_S004", "Ustawienia kart analogowych"}, {"TXT_S005", "Wejście analogowe"}, {"TXT_S006", "Zakres"},
    {"TXT_S007", "Kalibracja wzmocnienia dla:"}, {"TXT_S008", "Kalibracja offsetu dla:"},
    {"TXT_S009", "Wejścia dwustanowe"}, {"TXT_S010", "Typ karty"},
};

// The factory settings a new recorder ships with, chosen once here: the operator and
// administrator passwords, the PPP account and the public SNTP server.
constexpr const char *FactoryOperPassword = "OP", *FactoryAdmPassword = "AD", *FactoryPpp = "trvk",
                     *SntpDefault = "129.6.15.28";

// The record keeps a card's type as the position in this list, counted from 0: OFF is 0, IN12 is
// 2, IN15 is 4. Changing the order would change the meaning of stored records.
constexpr const char* kV3CardTypes = "OFF|IN8|IN12|IN14|IN15";
// The record keeps the position, not the rate: the default 9 in kMain is 4000.
constexpr const char* RateItems = "64000|32000|21333|16000|12800|10666|8000|6400|5333|4000|3200|2666|2000|1600";
// A channel has one gain and one offset for each of these four groups of rates. Entry k - 1
// describes WZMERR_k and OFFSET_k, so the order follows the calibration data in the record.
constexpr const char* RateGroups[] = {"2k,8k,16k,32k,64kHz", "1600,3200,6400,12800Hz", "2666,5333,10666,21333Hz",
                                      "4000"};

// Takes a channel counted from 0, so the field tables, whose numbers start from 1, pass I.N - 1.
// True gives the defaults V and 200, false gives A and 100.
bool V3DefaultVolts(size_t i) { return i < 8 || i == 17; }  // channels 1-8 and 18

std::string N(size_t n) { return std::to_string(n); }


// ---- the normal tree's fields: one table serves both directions ------------------------------

// Where an item's value lies in the record, from its group's base: a number of Width
// bytes (unsigned, signed or a float), one flag bit of it, or a text of Len bytes. The
// record keeps Scale of its units per unit of the item (milliseconds of seconds).
enum class TNum : uint8_t { Unsigned, Signed, Float, Text };
// Off is relative to the group's base, so one table serves all channels, cards or inputs of a
// kind.
struct TAt {
  size_t Off = 0;
  uint8_t Width = 2;
  TNum Num = TNum::Unsigned;
  // 0 means that the item takes the whole number; otherwise this is the mask of its bit in a word
  // shared with other items.
  uint32_t Bit = 0;
  size_t Len = 0;
  // An item value is multiplied by this on storing and the raw number is divided by it on
  // building: with 1000, 0.2 is kept as 200 and comes back as 0.2.
  double Scale = 1;
};
constexpr TAt U8(size_t O) { return {O, 1}; }
constexpr TAt U16(size_t O) { return {O, 2}; }
constexpr TAt I16(size_t O) { return {O, 2, TNum::Signed}; }
constexpr TAt U32(size_t O) { return {O, 4}; }
constexpr TAt F32(size_t O) { return {O, 4, TNum::Float}; }
// A text has Width 0 and uses Len instead, so it must not go through Raw or SetRaw, which would
// treat it as a four-byte number.
constexpr TAt Chars(size_t O, size_t L) { return {O, 0, TNum::Text, 0, L}; }
constexpr TAt Millis(size_t O) { return {O, 2, TNum::Unsigned, 0, 0, 1000}; }
// Works on its own copy of A, so the width of the word comes from the inner call: Flag(U16(O),
// 0x8000) is the top bit of a two-byte word.
constexpr TAt Flag(TAt A, uint32_t Bit) {
  A.Bit = Bit;
  return A;
}

// The group an item is made in: its record base, its numbers (from 1) and the serial.
struct TInst {
  // Added to TAt::Off for the absolute offset. It stays 0 for groups whose tables already hold
  // absolute offsets.
  size_t Base = 0;
  // For an input of a card N is the card and K the input; in the other groups N is the number of
  // the channel, list entry or command, and K stays 0.
  unsigned N = 0, K = 0;
  // Read from the record, and used for the default ID and STATION texts.
  unsigned Serial = 0;
};

// A new kind needs a case in both TBuildTree::Add and TStoreTree::Put, or its items would be
// missing in one direction.
enum class TKind : uint8_t { Int, Float, Bool, Select, Text, Password, Ip };

// One item and its record field. Name may hold "%u" for the group's numbers; Descr is
// a language key (empty: none; Numbered: followed by a blank and N); limits hold when
// Lo <= Hi and bound what is written too; texts beginning "TXT" are language keys. A
// password is made twice (its Repeat) and written only when both agree (else Differ).
struct TField {
  const char* Name;
  const char* Descr;
  TKind Kind;
  TAt At;
  double Def = 0;
  // The initial 1 and 0 make Lo greater than Hi, which marks an item without limits. A limit of 0
  // can therefore still be given, as XON does with 0 to 255.
  double Lo = 1, Hi = 0;
  const char* DefText = "";
  const char* Items = "";
  const char* Texts = "";
  const char* Rule = "";
  const char* Step = "";
  const char* Repeat = "";
  const char* RepeatDescr = "";
  const char* Differ = "";
  double MinOnly = 0;  // a float's minimum without a maximum (0: none)
  bool Hidden = false, Numbered = false, ShowDefault = true, Optional = false, Secret = false;
  // When set, this takes the place of Def, for a default that depends on the channel, card or
  // serial number; TextOf does the same for DefText. Both are plain function pointers, so the
  // lambdas in the tables can't capture anything.
  double (*DefOf)(const TInst&) = nullptr;
  std::string (*TextOf)(const TInst&) = nullptr;

  // The rule is handed to the item when the tree is built. TStoreTree doesn't look at it, so the
  // state of the rule doesn't decide here whether a field is written.
  constexpr TField If(const char* R) const { return With([&](TField& F) { F.Rule = R; }); }
  constexpr TField Steps(const char* S) const { return With([&](TField& F) { F.Step = S; }); }
  constexpr TField Min(double M) const { return With([&](TField& F) { F.MinOnly = M; }); }
  constexpr TField Hide() const { return With([](TField& F) { F.Hidden = true; }); }
  constexpr TField Num() const { return With([](TField& F) { F.Numbered = true; }); }
  constexpr TField DefaultHidden() const { return With([](TField& F) { F.ShowDefault = false; }); }
  // Written only when the tree has it.
  constexpr TField Opt() const { return With([](TField& F) { F.Optional = true; }); }
  // Unlike the Password kind, this only hides the characters of one ordinary text item, with no
  // second item to compare.
  constexpr TField Masked() const { return With([](TField& F) { F.Secret = true; }); }
  // The two overloads differ in the pointer's return type: a number sets DefOf, a string sets
  // TextOf. The + before a lambda in the tables turns it into such a pointer.
  constexpr TField By(double (*D)(const TInst&)) const { return With([&](TField& F) { F.DefOf = D; }); }
  constexpr TField By(std::string (*D)(const TInst&)) const { return With([&](TField& F) { F.TextOf = D; }); }

private:
  // Changes a copy and returns it, so the calls can be chained after Int, Flt and the others, each
  // one adding to the result of the one before.
  template <class F>
  constexpr TField With(F Change) const {
    TField f = *this;
    Change(f);
    return f;
  }
};

// Without Lo and Hi the item has no limits of its own, and on storing only the width of the field
// bounds it: 0 to 65535 for U16.
constexpr TField Int(const char* Nm, const char* D, TAt A, double Def, double Lo = 1, double Hi = 0) {
  return {Nm, D, TKind::Int, A, Def, Lo, Hi};
}
constexpr TField Flt(const char* Nm, const char* D, TAt A, double Def, double Lo = 1, double Hi = 0) {
  return {Nm, D, TKind::Float, A, Def, Lo, Hi};
}
constexpr TField Bool(const char* Nm, const char* D, TAt A, bool Def) { return {Nm, D, TKind::Bool, A, Def ? 1. : 0.}; }
// Def is a position in Items counted from 0. Texts may be empty, as for the rates; the item then
// gets an empty list of texts beside its Items.
constexpr TField Sel(const char* Nm, const char* D, TAt A, const char* Items, const char* Texts, int Def) {
  TField f{Nm, D, TKind::Select, A, double(Def)};
  f.Items = Items;
  f.Texts = Texts;
  return f;
}
constexpr TField Str(const char* Nm, const char* D, TAt A, const char* Def = "") {
  TField f{Nm, D, TKind::Text, A};
  f.DefText = Def;
  return f;
}
// Takes a bare offset, because an address is kept as one four-byte number. Def is written as
// dotted text.
constexpr TField Ip(const char* Nm, const char* D, size_t Off, const char* Def) {
  TField f{Nm, D, TKind::Ip, U32(Off)};
  f.DefText = Def;
  return f;
}
// Describes two items over one record field: Nm and Repeat both show the stored text. Both get a
// rule on HASLO_ON of the same group. Differ is a key for v3::V3Text, not for this file's texts.
constexpr TField Password(const char* Nm, const char* D, const char* Repeat, const char* RepeatD, size_t Off,
                          const char* Factory, const char* Differ) {
  TField f{Nm, D, TKind::Password, Chars(Off, v3::cf::PassLen)};
  f.DefText = Factory;
  f.Repeat = Repeat;
  f.RepeatDescr = RepeatD;
  f.Differ = Differ;
  return f.If(".\\HASLO_ON=1");
}

// The record holds the position: RS485 is 0 and RS232 is 1, so the default 1 in the tables means
// RS232.
constexpr const char* Ports = "RS485|RS232";
// Conditions are separated by semicolons. The basic PPP items depend on PPP being on and on the
// advanced mode being off; PppAuthRule adds AUTH for the user name and password.
constexpr const char* PppBasic = ".\\ON=1;.\\ADVCFG=0";
constexpr const char* PppAuthRule = ".\\ON=1;.\\ADVCFG=0;.\\AUTH=1";
// Kept as a position too: the default 4 of BAUDRATE is 38400.
constexpr const char* Bauds = "2400|4800|9600|19200|38400";

// A table of its own, because Walk must handle VER before anything else: the version decides
// whether the PPP group is made and whether the further GPS items are handled. The item is hidden,
// but it is stored like the others.
const TField kRoot[] = {Int("VER", "", U16(v3::cf::Ver), 0).Hide()};

// The default ID pads the serial with blanks and STATION pads it with zeros: serial 7 gives "R-
// 7" and "TrvkEV ns.007". For TIME_SYNCH the default 2 is HOUR.
const TField kMain[] = {
    Str("ID", "TXT002", Chars(v3::cf::Id, v3::cf::IdLen)).By(+[](const TInst& I) { return Fmt("R-%3u", I.Serial); }),
    Str("STATION", "TXT003", Chars(v3::cf::Station, v3::cf::StationLen)).By(+[](const TInst& I) {
      return Fmt("TrvkEV ns.%03u", I.Serial);
    }),
    Int("SHIFT_TO_GMT", "TXT004", I16(v3::cf::ShiftToGmt), 1, -12, 12),
    Bool("SUMMERTIME", "TXT005", U16(v3::cf::SummerTime), true),
    Sel("TIME_SYNCH", "TXT006", U16(v3::cf::TimeSynch), "SECOUND|MINUTE|HOUR|DAY|SET115955",
        "TXT007|TXT008|TXT009|TXT010|O 11.59.55", 2),
    Sel("FREQ", "TXT016", U16(v3::cf::RateIdx), RateItems, "", 9),
    Bool("HASLO_ON", "TXT011", U16(v3::cf::PassOn), false),
    Password("HASLO_OPER1", "TXT099", "HASLO_OPER2", "TXT100", v3::cf::PassOper, FactoryOperPassword, "TXT_T091"),
    Password("HASLO_ADM1", "TXT101", "HASLO_ADM2", "TXT102", v3::cf::PassAdm, FactoryAdmPassword, "TXT_T092"),
};

// POZ_WZW_LEV is a float item over an unsigned two-byte field with scale 1, so the record keeps a
// whole number from 10 to 100, matching its step of 1.
const TField kDist[] = {
    Bool("ON", "TXT013", U16(v3::cf::DistOn), true),
    // Milliseconds in the record: no finer than 0.001 s.
    Flt("PRE_TRIGER", "TXT014", Millis(v3::cf::PreTrig), 0.2, 0.001, 32).Steps("0.001"),
    Flt("POST_TRIGER", "TXT015", Millis(v3::cf::PostTrig), 0.2, 0.001, 32).Steps("0.001"),
    Bool("AUT_CLR", "TXT017", U16(v3::cf::AutClr), true),
    Sel("STER_OUT", "TXT018", U16(v3::cf::SterOut), "NEW_DATA|FILL_50|FILL_80", "TXT019|TXT020|TXT021", 0),
    Flt("POZ_WZW_LEV", "TXT022", U16(v3::cf::PozWzwLev), 50, 10, 100).Steps("1"),
};

// The two EVBLK items are bits 0x8000 and 0x4000 of the same word, EvFlags. TStoreTree::Fields
// clears that word once and then collects both bits in it.
const TField kEvent[] = {
    Int("WATCH_TIME", "TXT024", U16(v3::cf::WatchTime), 500, 100, 900),
    Int("FILTR_MAX_CNT", "TXT025", U16(v3::cf::FiltrMaxCnt), 8, 6, 99),
    Int("FILTR_TIME_LEN", "TXT026", U16(v3::cf::FiltrTimeLen), 5000, 100, 10000),
    Flt("FILTR_TIME_RELEASE", "TXT027", U16(v3::cf::FiltrTimeRelease), 1000, 200, 10000).Steps("1"),
    Bool("INFO_FIELD", "TXT028", U8(v3::cf::InfoField), false),
    Bool("EVBLK_EVHOUR", "TXT111", Flag(U16(v3::cf::EvFlags), 0x8000), false),
    Bool("EVBLK_TIMESETUP", "TXT112", Flag(U16(v3::cf::EvFlags), 0x4000), false),
};

// One entry serves the whole list: its offset is 0 because the base is already the status's own
// place, and the name becomes STATUS__1, STATUS__2 and so on.
const TField kStatus[] = {
    Str("STATUS__%u", "TXT030", Chars(0, v3::cf::DefStatusLen)).Num().By(+[](const TInst& I) {
      // These are keys, translated when the tree is built. Only the first four statuses have a
      // default; from the fifth on it is empty, and the test on N also keeps the index inside the
      // array.
      static constexpr const char* Defaults[] = {"TXT090", "TXT091", "TXT092", "TXT093"};
      return I.N <= 4 ? CfgV3Text(Defaults[I.N - 1]) : std::string();
    }),
};

// The numbers here take one byte each, so a limit above 255 would have no effect on storing. 17
// and 19 are the ASCII codes DC1 and DC3, the usual XON and XOFF characters.
const TField kPrinter[] = {
    Bool("PRINTER_ON", "TXT032", U8(v3::cf::PrinterOn), false),
    Sel("PRINTER_PORT", "TXT033", U8(v3::cf::PrinterPort), Ports, Ports, 1),
    Str("PRINTER_CFG", "TXT034", Chars(v3::cf::PrinterCfg, v3::cf::PrinterCfgLen), "4800,8-E-1"),
    Int("PRN_MAX_COL", "TXT035", U8(v3::cf::PrnMaxCol), 80, 60, 200),
    Sel("CODE_POLISH_CHAR", "TXT036", U8(v3::cf::PrinterCode), "WIN|ISO|PC852|MAZ", "Windows|ISO 8859-2|PC852|Mazowia", 1),
    Int("XON", "TXT037", U8(v3::cf::PrinterXon), 17, 0, 255),
    Int("XOFF", "TXT038", U8(v3::cf::PrinterXoff), 19, 0, 255),
};

std::string ChannelName(const TInst& I) { return Fmt("KA%u", I.N); }

// The flags ON, DC_ON, VAL_UP_ON, VAL_DN_ON and LEV_UP_ON share the word AnFlags. DC_ON chooses
// the scaling by rule: MULTIP belongs to 0, the four RANGE_ limits to 1. These and RANGE are
// optional, so a tree without them leaves the record's values as they are.
const TField kAnalog[] = {
    Str("NAME", "TXT041", Chars(v3::cf::AnName, v3::cf::AnNameLen)).By(ChannelName),
    Str("DESCR", "TXT042", Chars(v3::cf::AnDescr, v3::cf::AnDescrLen)).By(ChannelName),
    Bool("ON", "TXT047", Flag(U32(v3::cf::AnFlags), v3::AnOn), true).By(+[](const TInst& I) { return I.N <= 16 ? 1. : 0.; }),
    Flt("RANGE", "", F32(v3::cf::AnRange), 0).Hide().Opt().By(+[](const TInst& I) {
      // N counts from 1: channels 8 and 18 get 200, channel 9 gets 100.
      return V3DefaultVolts(I.N - 1) ? 200. : 100.;
    }),
    Str("UNITS", "TXT043", Chars(v3::cf::AnUnit, v3::cf::AnUnitLen)).By(+[](const TInst& I) {
      return std::string(V3DefaultVolts(I.N - 1) ? "V" : "A");
    }),
    Str("UNITSPRI", "TXT098", Chars(v3::cf::AnUnitPri, v3::cf::AnUnitLen)),
    Bool("DC_ON", "TXT051", Flag(U32(v3::cf::AnFlags), v3::AnDcOn), true),
    Flt("MULTIP", "TXT044", F32(v3::cf::AnMultip), 1).Min(1e-7).If(".\\DC_ON=0").Opt(),
    Flt("RANGE_SECOUNDARY_LOW", "TXT094", F32(v3::cf::AnSecLow), 4).If(".\\DC_ON=1").Opt(),
    Flt("RANGE_SECOUNDARY_HIGH", "TXT095", F32(v3::cf::AnSecHigh), 20).If(".\\DC_ON=1").Opt(),
    Flt("RANGE_PRIMARY_LOW", "TXT096", F32(v3::cf::AnPriLow), 0).If(".\\DC_ON=1").Opt(),
    Flt("RANGE_PRIMARY_HIGH", "TXT097", F32(v3::cf::AnPriHigh), 100).If(".\\DC_ON=1").Opt(),
    Bool("VAL_UP_ON", "TXT049", Flag(U32(v3::cf::AnFlags), v3::AnValUpOn), false),
    Flt("VAL_UP", "TXT045", F32(v3::cf::AnValUp), 1).If(".\\VAL_UP_ON=1").DefaultHidden(),
    Bool("VAL_DN_ON", "TXT050", Flag(U32(v3::cf::AnFlags), v3::AnValDnOn), false),
    Flt("VAL_DN", "TXT046", F32(v3::cf::AnValDn), 1).If(".\\VAL_DN_ON=1").DefaultHidden(),
    Bool("LEV_UP_ON", "TXT048", Flag(U32(v3::cf::AnFlags), v3::AnLevUpOn), false),
};

// The type is the four-byte number at the start of a card's data, hence offset 0 from the card's
// base. The default 2 is IN12.
const TField kCard[] = {Sel("CYF_TYPE", "", U32(0), kV3CardTypes, "", 2).Hide()};

// Seven items are bits of the one word InFlags, so they must stay in the same table: Fields clears
// the word before it collects the bits of its table. The default statuses are language keys that
// Word translates.
const TField kInput[] = {
    Str("DESCR", "TXT055", Chars(v3::cf::InDescr, v3::cf::InDescrLen)).By(+[](const TInst& I) {
      // Card 2, input 5 gives a text ending in "K2W5".
      return CfgV3Text("TXT056") + Fmt(" K%uW%u", I.N, I.K);
    }),
    Bool("ON", "TXT057", Flag(U16(v3::cf::InFlags), v3::InOn), true),
    Bool("TRIG_UP", "TXT058", Flag(U16(v3::cf::InFlags), v3::InTrigUp), false),
    Bool("TRIG_DN", "TXT059", Flag(U16(v3::cf::InFlags), v3::InTrigDn), false),
    Int("EV_FILTR", "TXT060", U8(v3::cf::InFiltr), 5, 2, 40),
    Str("EV_STATUS_UP", "TXT061", Chars(v3::cf::InStatUp, v3::cf::InStatLen), "TXT090"),
    Str("EV_STATUS_DN", "TXT062", Chars(v3::cf::InStatDn, v3::cf::InStatLen), "TXT091"),
    Bool("EV_UP", "TXT063", Flag(U16(v3::cf::InFlags), v3::InEvUp), true),
    Bool("EV_UPGR", "TXT064", Flag(U16(v3::cf::InFlags), v3::InEvUpGr), false).If(".\\EV_UP=1"),
    Bool("EV_DN", "TXT065", Flag(U16(v3::cf::InFlags), v3::InEvDn), true),
    Bool("EV_DNGR", "TXT066", Flag(U16(v3::cf::InFlags), v3::InEvDnGr), false).If(".\\EV_DN=1"),
};

const TField kTcp[] = {
    Bool("DHCP", "TXT068", U8(v3::cf::Dhcp), false),
    Ip("IP", "TXT069", v3::cf::Ip, "192.168.0.10").If(".\\DHCP=0"),
    Ip("MASK", "TXT070", v3::cf::Mask, "255.255.255.0").If(".\\DHCP=0"),
    Ip("GATEWAY", "TXT071", v3::cf::Gateway, "192.168.0.1").If(".\\DHCP=0"),
};

const TField kPpp[] = {
    Bool("ON", "TXT121", U8(v3::cf::PppOn), false),
    Bool("ADVCFG", "TXT137", U8(v3::cf::PppAdvCfg), false).If(".\\ON=1"),
    Sel("BAUDRATE", "TXT129", U8(v3::cf::PppBaud), Bauds, Bauds, 4).If(PppBasic),
    Ip("IP", "TXT122", v3::cf::PppIp, "192.168.0.11").If(PppBasic),
    Ip("MASK", "TXT123", v3::cf::PppMask, "255.255.255.0").If(PppBasic),
    Ip("GATEWAY", "TXT124", v3::cf::PppGateway, "192.168.0.1").If(PppBasic),
    Ip("REMOTEIP", "TXT125", v3::cf::PppRemoteIp, "10.20.0.1").If(PppBasic),
    Bool("AUTH", "TXT126", U8(v3::cf::PppAuth), false).If(PppBasic),
    Str("USER", "TXT127", Chars(v3::cf::PppUser, v3::cf::PppTextLen), FactoryPpp).If(PppAuthRule),
    Str("PASSWORD", "TXT128", Chars(v3::cf::PppPassword, v3::cf::PppTextLen), FactoryPpp).Masked().If(PppAuthRule),
};

// The item lies in MODEM, one level below PPP, so its rule goes up with ".." to reach ON and
// ADVCFG of PPP.
const TField kModem[] = {Bool("ON", "TXT131", U8(v3::cf::PppModemOn), false).If(".\\..\\ON=1;.\\..\\ADVCFG=0")};

// Offsets count from the start of one command: retries at 0, the timeout at 2, the command text at
// 4 and the expected answer at 28.
const TField kInitCmd[] = {
    Str("CMD", "TXT133", Chars(4, v3::cf::PppCmdLen)).By(+[](const TInst& I) {
      return std::string(I.N == 1 ? "ATF" : "AT&D0");
    }),
    Str("ANSW", "TXT134", Chars(28, v3::cf::PppCmdLen), "OK"),
    Int("TIMEOUT", "TXT135", U16(2), 2),
    Int("RETRIES", "TXT136", U16(0), 1),
};

// A connect command has no retry count, so the timeout comes first and both texts lie two bytes
// earlier than in kInitCmd, at 2 and 26. The tables can't be swapped.
const TField kConnect[] = {
    Str("CMD", "TXT133", Chars(2, v3::cf::PppCmdLen)),
    Str("ANSW", "TXT134", Chars(26, v3::cf::PppCmdLen)),
    Int("TIMEOUT", "TXT135", U16(0), 0),
};

// SNTP_SVR has no rule: the server may be switched on while the client's ON is off.
const TField kSntp[] = {
    Bool("ON", "TXT073", U16(v3::cf::SntpOn), false),
    Ip("IP", "TXT074", v3::cf::SntpIp, SntpDefault).If(".\\ON=1"),
    Int("PORT", "TXT075", U16(v3::cf::SntpPort), 123).If(".\\ON=1"),
    Ip("IP_RES", "TXT076", v3::cf::SntpIpRes, "0.0.0.0").If(".\\ON=1"),
    Int("PORT_RES", "TXT077", U16(v3::cf::SntpPortRes), 123).If(".\\ON=1"),
    Int("INTERVAL", "TXT078", U16(v3::cf::SntpInterval), 60, 1, 30000).If(".\\ON=1"),
    Bool("SNTP_SVR", "TXT081", U16(v3::cf::SntpSvr), false),
};

// Kept apart from kGpsExtended, so that Walk can handle this item for any version and add the
// others to the same group.
const TField kGps[] = {Bool("ON", "TXT080", U16(v3::cf::GpsOn), false)};

// Only a recorder of a version above 100 has them.
const TField kGpsExtended[] = {
    Sel("PORT", "TXT107", U8(v3::cf::GpsPort), Ports, Ports, 1).If(".\\ON=1"),
    Bool("GPS_OUT485", "TXT110", U8(v3::cf::GpsOut485), false).If(".\\ON=1"),
    Bool("POWER232", "TXT108", U8(v3::cf::GpsPower232), false),
    Bool("POWER485", "TXT109", U8(v3::cf::GpsPower485), false),
};

const TField kModbus[] = {
    Bool("ON", "TXT104", U8(v3::cf::ModbusOn), false),
    Int("STAC_NR", "TXT105", U8(v3::cf::ModbusStac), 1, 1, 240),
    Sel("SPEED", "TXT106", U8(v3::cf::ModbusSpeed), "2400|4800|9600|19200", "", 2),
    Sel("PORT", "TXT107", U8(v3::cf::ModbusPort), Ports, Ports, 1),
};

const TField kModbusTcp[] = {Int("STAC_NR", "TXT113", U8(v3::cf::ModbusTcpStac), 1, 1, 240)};
const TField kEgd[] = {Bool("FAST", "TXT083", U16(v3::cf::EgdFast), false)};
// The offset is 0 because the list in Walk gives the address's own place as the base; client 3
// lies at EgdIp0 + 8.
const TField kEgdClient[] = {Ip("IP__%u", "TXT085", 0, "0.0.0.0").Num()};
const TField kFriends[] = {Bool("SYGN", "TXT087", U8(v3::cf::FriendsSygn), true)};
const TField kFriend[] = {Ip("FRIND__%u", "TXT089", 0, "0.0.0.0").Num()};

// ---- reading and writing a field ---------------------------------------------------------------

int64_t Raw(const TCfgRecordV3& R, size_t Off, const TAt& At) {
  // Off is absolute, with the group's base already added; At gives only the width and sign. The
  // two bytes FF FF are 65535 as U16 and -1 as I16. A one-byte field is read as unsigned whatever
  // its Num says.
  if (At.Width == 1) return R.B[Off];
  if (At.Width == 2) return At.Num == TNum::Signed ? int64_t(R.I16(Off)) : int64_t(R.U16(Off));
  return At.Num == TNum::Signed ? int64_t(int32_t(R.U32(Off))) : int64_t(R.U32(Off));
}

// Keeps only the low bytes that fit the width. Values of number items must therefore pass through
// Holds and FNarrow first, or 65536 in a two-byte field would become 0.
void SetRaw(TCfgRecordV3& R, size_t Off, const TAt& At, int64_t V) {
  if (At.Width == 1) R.B[Off] = uint8_t(V);
  else if (At.Width == 2) R.SetU16(Off, uint16_t(V));
  else R.SetU32(Off, uint32_t(V));
}

// What a number field holds, narrowed further by the item's limits in the record's units.
std::pair<double, double> Holds(const TField& F) {
  const double bits = 8.0 * F.At.Width;
  // For two bytes this gives -32768 to 32767 when signed and 0 to 65535 when unsigned.
  double lo = F.At.Num == TNum::Signed ? -std::ldexp(1, int(bits) - 1) : 0;
  double hi = F.At.Num == TNum::Signed ? std::ldexp(1, int(bits) - 1) - 1 : std::ldexp(1, int(bits)) - 1;
  if (F.Lo <= F.Hi) {
    // The limits are scaled to the record's units and rounded inwards, so no whole number outside
    // them is let in: 0.001 to 32 with scale 1000 becomes 1 to 32000. The 1e-9 absorbs a
    // floating-point product a hair off a whole number, which ceil or floor would otherwise move
    // by one.
    lo = std::max(lo, std::ceil(F.Lo * F.At.Scale - 1e-9));
    hi = std::min(hi, std::floor(F.Hi * F.At.Scale + 1e-9));
  }
  return {lo, hi};
}

// Tells a key from a literal by its first letters, so "OK" or an address stays as it is. A literal
// default that begins with TXT would be looked up as a key.
std::string Word(const char* S) { return std::string_view(S).starts_with("TXT") ? CfgV3Text(S) : std::string(S); }

// Items' texts of a SELECT, language keys translated.
std::string ItemTexts(std::string_view S) {
  std::string out;
  // The test is <= so that a last empty part after a bar still counts and the texts stay in step
  // with the items. An empty list runs once and gives an empty text. In the list of TIME_SYNCH
  // four keys are translated and "O 11.59.55" is copied.
  for (size_t at = 0; at <= S.size();) {
    const size_t bar = std::min(S.find('|', at), S.size());
    const std::string part(S.substr(at, bar - at));
    out += (at ? "|" : "") + (part.starts_with("TXT") ? CfgV3Text(part) : part);
    at = bar + 1;
  }
  return out;
}

// Both directions must get the same name from here, or the store would not find what the build
// made. For N = 3, "STATUS__%u" becomes STATUS__3.
std::string NameOf(const TField& F, const TInst& I) {
  return std::string_view(F.Name).find('%') == std::string_view::npos ? F.Name : Fmt(F.Name, I.N, I.K);
}

// An item without a key gets no description at all, even when it is numbered.
std::string DescrOf(const char* Key, bool Numbered, const TInst& I) {
  if (!*Key) return {};
  return Numbered ? CfgV3Text(Key) + " " + N(I.N) : CfgV3Text(Key);
}

// Builds the tree from the record, or writes the tree into it: both walk the groups
// below in one order and differ in how a group is reached and what is done with its
// fields.
class TWalk {
public:
  virtual ~TWalk() = default;
  // The group Name under Parent, made (with Descr) or found; nullptr: passed by.
  virtual TSettGroup* Open(TSettGroup& Parent, const std::string& Name, const std::string& Descr) = 0;
  // G is an open group, never null, since Walk leaves out the call for a missing one. I.Base is
  // already the absolute place of this group's data.
  virtual void Fields(TSettGroup& G, std::span<const TField> F, const TInst& I) = 0;
  // Walk asks this where the two directions need different groups: the inputs of a card and the
  // PPP group.
  virtual bool Building() const = 0;
};

// While storing, R is the same record that W writes to, so a value read here after a Fields call
// is the new one. Groups under a missing parent are passed by without an error.
void Walk(TSettGroup& Root, const TCfgRecordV3& R, TWalk& W) {
  // Taken once at the start; the tables of the main tree don't write the serial, so it stays valid
  // for the whole walk.
  const unsigned serial = R.U32(v3::cf::Serial);
  const auto fields = [&](TSettGroup* G, std::span<const TField> F, size_t Base = 0, unsigned No = 0,
                          unsigned K = 0) {
    if (G) W.Fields(*G, F, {Base, No, K, serial});
  };
  // A null parent gives a null child, so one missing group drops its whole branch without tests at
  // the calls. Names are fixed, while Key is translated into the description.
  const auto open = [&](TSettGroup* Parent, const std::string& Name, const std::string& Key) {
    return Parent ? W.Open(*Parent, Name, CfgV3Text(Key)) : nullptr;
  };
  // Puts several numbered items into one group: entry i lies Stride * i bytes after Base and is
  // numbered i + 1.
  const auto list = [&](TSettGroup* G, std::span<const TField> F, size_t Base, size_t Stride, unsigned Count) {
    for (unsigned i = 0; i < Count; ++i) fields(G, F, Base + Stride * i, i + 1);
  };
  fields(&Root, kRoot);
  // After VER: written, the version the tree gave.
  const bool extended = R.U16(v3::cf::Ver) > 100;
  fields(open(&Root, "MAIN", "TXT001"), kMain);
  fields(open(&Root, "DIST_RECORDER", "TXT012"), kDist);
  TSettGroup* events = open(&Root, "EVENT_RECORDER", "TXT023");
  fields(events, kEvent);
  list(open(events, "DEF_STATUS", "TXT029"), kStatus, v3::cf::DefStatus0, v3::cf::DefStatusLen, 20);
  fields(open(&Root, "PRINTER", "TXT031"), kPrinter);

  TSettGroup* analogs = open(&Root, "ANALOGS", "TXT039");
  // The test on analogs ends the loop at once when the tree has no such group, as W.Open needs a
  // real parent.
  for (size_t i = 0; analogs && i < v3::AnalogCount; ++i) {
    const size_t a = TCfgRecordV3::AnalogOff(i);
    // The description shows the channel's range and unit from the record, for example "KA1 (Zakres
    // 200 V)". It is made in both directions, but TStoreTree ignores it.
    const std::string descr = "KA" + N(i + 1) + " (" + CfgV3Text("TXT_S006") + " " +
                              FloatToStrGeneral(R.F32(a + v3::cf::AnRange), 7) + " " + R.Text(a + v3::cf::AnUnit, v3::cf::AnUnitLen) +
                              ")";
    fields(W.Open(*analogs, "AN__" + N(i + 1), descr), kAnalog, a, unsigned(i + 1));
  }
  TSettGroup* digits = open(&Root, "DIGITS", "TXT052");
  for (size_t k = 0; digits && k < v3::CardCount; ++k) {
    // Made for the cards the record has, written for every group the tree has.
    const size_t count = W.Building() ? R.CardInputCount(k) : v3::CardInputs;
    // A card position without inputs gets no group, so its type can't be seen in the main tree.
    if (count == 0) continue;
    const unsigned kn = unsigned(k + 1);
    TSettGroup* card = W.Open(*digits, "CF__" + N(kn), CfgV3Text("TXT053") + " " + N(kn));
    fields(card, kCard, TCfgRecordV3::CardOff(k), kn);
    // Card is null when the tree being stored lacks this position; its type and inputs then keep
    // the record's values.
    for (size_t e = 0; card && e < count; ++e) {
      // An IN15 card's 15th input lies in the 90 bytes after the 14th (the next
      // position's start): read, never written back.
      const size_t p = TCfgRecordV3::InputOff(k, e);
      // The last position has no following one to run into, so an input that would reach past the
      // start of the Crc field ends the loop. Without this the bytes after the configuration data
      // would be taken for an input.
      if (p + v3::cf::InputSize > v3::cf::Crc) break;
      // The card goes in as N and the input as K, the order that the "K%uW%u" default expects.
      fields(W.Open(*card, "LN__" + N(e + 1), CfgV3Text("TXT054") + " " + N(e + 1)), kInput, p, kn, unsigned(e + 1));
    }
  }
  fields(open(&Root, "TCP", "TXT067"), kTcp);
  // Made only for a recorder that has it; written whenever the tree has it.
  if (extended || !W.Building()) {
    // On storing, this branch doesn't depend on the version, and a tree without PPP simply gives
    // null here and for MODEM below it.
    TSettGroup* ppp = open(&Root, "PPP", "TXT120");
    fields(ppp, kPpp);
    TSettGroup* modem = open(ppp, "MODEM", "TXT130");
    fields(modem, kModem);
    // i counts from 1 for the names and the ATF default, so the offset uses i - 1: INITCMD2 lies
    // PppInitSize bytes after PppInit0.
    for (unsigned i = 1; modem && i <= 2; ++i)
      fields(W.Open(*modem, "INITCMD" + N(i), CfgV3Text("TXT132") + " " + N(i)), kInitCmd,
             v3::cf::PppInit0 + v3::cf::PppInitSize * (i - 1), i);
    for (unsigned i = 1; modem && i <= 2; ++i)
      fields(W.Open(*modem, "CONNECT" + N(i), CfgV3Text("TXT138") + " " + N(i)), kConnect,
             v3::cf::PppConnect0 + v3::cf::PppConnectSize * (i - 1), i);
  }
  fields(open(&Root, "SNTP", "TXT072"), kSntp);
  TSettGroup* gps = open(&Root, "GPS", "TXT079");
  fields(gps, kGps);
  // Unlike PPP, this follows the version in both directions: when the tree gives version 100 or
  // lower, these four fields stay as they were in the record.
  if (extended) fields(gps, kGpsExtended);
  fields(open(&Root, "MODBUS", "TXT103"), kModbus);
  fields(open(&Root, "MODBUSTCP", "TXT114"), kModbusTcp);
  TSettGroup* egd = open(&Root, "EGD", "TXT082");
  fields(egd, kEgd);
  list(open(egd, "CLIENTS", "TXT084"), kEgdClient, v3::cf::EgdIp0, 4, 4);
  TSettGroup* friends = open(&Root, "FRIENDS", "TXT086");
  fields(friends, kFriends);
  list(open(friends, "IP_TAB", "TXT088"), kFriend, v3::cf::FriendsIp0, 4, 10);
}

class TBuildTree : public TWalk {
public:
  // Keeps a reference, so the record must live as long as this object.
  explicit TBuildTree(const TCfgRecordV3& R) : FR(R) {}
  TSettGroup* Open(TSettGroup& Parent, const std::string& Name, const std::string& Descr) override {
    return Parent.AddGroup(Name, Descr);
  }
  void Fields(TSettGroup& G, std::span<const TField> F, const TInst& I) override {
    for (const TField& f : F) Add(G, f, I);
  }
  bool Building() const override { return true; }

private:
  // Item names and places come from the same NameOf and base as in Put; the default is computed,
  // but the value shown is always the record's.
  void Add(TSettGroup& G, const TField& F, const TInst& I) {
    const size_t off = I.Base + F.At.Off;
    const std::string name = NameOf(F, I), descr = DescrOf(F.Descr, F.Numbered, I);
    const double def = F.DefOf ? F.DefOf(I) : F.Def;
    const std::string defText = F.TextOf ? F.TextOf(I) : Word(F.DefText);
    // Decides between the calls with and without limits, by the same test as in Holds, so the
    // tree's limits and those used on storing agree.
    const bool limited = F.Lo <= F.Hi;
    TSettItem* item = nullptr;
    switch (F.Kind) {
      case TKind::Int: {
        const int64_t v = Raw(FR, off, F.At), d = int64_t(def);
        item = limited ? G.AddIntSettingMinMax(name, descr, v, d, int64_t(F.Lo), int64_t(F.Hi))
                       : G.AddIntSetting(name, descr, v, d);
        break;
      }
      case TKind::Float: {
        // A float field is taken as it is, through Fl. A whole number in the record is divided by
        // the scale: 200 in PRE_TRIGER becomes 0.2.
        const double v = F.At.Num == TNum::Float ? Fl(FR.F32(off)) : double(Raw(FR, off, F.At)) / F.At.Scale;
        item = limited ? G.AddFloatSettingMinMax(name, descr, v, def, F.Lo, F.Hi) : G.AddFloatSetting(name, descr, v, def);
        if (item && F.MinOnly != 0) item->FGetFTool().FSetMinVal(F.MinOnly);
        break;
      }
      case TKind::Bool: {
        const int64_t v = Raw(FR, off, F.At);
        // A flag passes only its own bit, so that other bits set in the shared word don't turn it
        // on. Without a bit the whole number counts.
        item = G.AddBoolSettingFromInt(name, descr, F.At.Bit ? v & F.At.Bit : v, def != 0);
        break;
      }
      case TKind::Select:
        item = G.AddSelectSetting(name, descr, F.Items, ItemTexts(F.Texts), int(Raw(FR, off, F.At)), int(def));
        break;
      case TKind::Text:
        item = G.AddStringSetting(name, descr, FR.Chars(off, F.At.Len), defText);
        break;
      case TKind::Password:
        // Both items get the stored password, so a user who leaves them untouched passes the
        // comparison in Put.
        for (const auto& [n, d] : {std::pair{name, descr}, {std::string(F.Repeat), DescrOf(F.RepeatDescr, false, I)}}) {
          TSettItem* p = G.AddStringSetting(n, d, FR.Text(off, v3::cf::PassLen), defText, int32_t(v3::cf::PassLen));
          Masked(p);
          Rule(p, F.Rule);
        }
        // The mask and rule are already set on both items, so the common steps below, which know a
        // single item, are left out.
        return;
      case TKind::Ip:
        item = G.AddIpSettingFromInt(name, descr, FR.U32(off), defText);
        break;
    }
    if (F.Secret) Masked(item);
    if (F.Hidden) Hidden(item);
    if (*F.Step) Step(item, F.Step);
    if (*F.Rule) Rule(item, F.Rule);
    if (!F.ShowDefault && item) item->Tool().FSetShowDefault(false);
  }
  static void Masked(TSettItem* I) {
    // Only an item with a string tool can be masked; anything else is left alone.
    if (I && I->FGetSTool()) I->FGetSTool()->FSetIsPassword(true);
  }
  const TCfgRecordV3& FR;
};

class TStoreTree : public TWalk {
public:
  // Narrow belongs to the caller, which reads its Fits after the walk to learn whether all numbers
  // had room.
  TStoreTree(TCfgRecordV3& R, cfgtree::TNarrow& Narrow) : FR(R), FNarrow(Narrow) {}
  // Finds, never makes. After a password mismatch it returns null, and Walk then passes by all the
  // remaining groups.
  TSettGroup* Open(TSettGroup& Parent, const std::string& Name, const std::string&) override {
    return FFailed ? nullptr : Parent.FindGroup(Name);
  }
  void Fields(TSettGroup& G, std::span<const TField> F, const TInst& I) override {
    // Flag words are rebuilt from 0.
    for (const TField& f : F)
      if (f.At.Bit) SetRaw(FR, I.Base + f.At.Off, f.At, 0);
    // A second pass, after all flag words of the table are cleared: clearing in the same pass
    // would wipe bits set by earlier items. With both EVBLK items on, EvFlags goes from 0 to
    // 0x8000 and then to 0xC000. Bits of the word that no item stands for end up 0.
    for (const TField& f : F)
      if (!FFailed) Put(G, f, I);
  }
  bool Building() const override { return false; }
  // A password's repetition differed: nothing more is written, and the record is not.
  bool Failed() const { return FFailed; }

private:
  void Put(TSettGroup& G, const TField& F, const TInst& I) {
    const size_t off = I.Base + F.At.Off;
    const std::string name = NameOf(F, I);
    // Takes a value in the record's units. Holds gives the range of the field and the item
    // together, and FNarrow gets the group and name so that it can name the setting.
    const auto narrowed = [&](double V) {
      const auto [lo, hi] = Holds(F);
      SetRaw(FR, off, F.At, FNarrow(G, name, V, lo, hi));
    };
    switch (F.Kind) {
      case TKind::Int: narrowed(double(G.GetIntSetting(name))); break;
      case TKind::Float:
        // A missing optional item leaves the record's value alone; without this test the lookup
        // below would be made for an item that isn't there.
        if (F.Optional && !G.FindItem(name)) break;
        // A real float field is written directly; a float item over a whole number is scaled and
        // narrowed instead, so 0.2 in POST_TRIGER becomes 200.
        if (F.At.Num == TNum::Float) FR.SetF32(off, float(G.GetFloatSetting(name)));
        else narrowed(G.GetFloatSetting(name) * F.At.Scale);
        break;
      case TKind::Bool:
        // Adds the bit to what earlier items of the same word have set; the word was cleared in
        // Fields.
        if (F.At.Bit) SetRaw(FR, off, F.At, Raw(FR, off, F.At) | G.GetBoolSettingMask(name, int32_t(F.At.Bit)));
        else SetRaw(FR, off, F.At, G.GetBoolSettingInt(name));
        break;
      case TKind::Select: SetRaw(FR, off, F.At, G.GetSelectSetting(name)); break;
      // The target is the field itself in the record, so its length bounds the text.
      case TKind::Text: G.GetStringSetting(name, FR.Chars(off, F.At.Len)); break;
      case TKind::Password: {
        std::string first, second;
        // Both texts go to local strings first, so that the record's password isn't touched until
        // they are known to agree.
        G.GetStringSetting(name, first);
        G.GetStringSetting(F.Repeat, second);
        if (first != second) {
          G.DoMsgOut(PaneLine(TSeverity::Error, v3::V3Text(F.Differ)));
          // Stops the rest of this table in Fields and, through Open, the groups that follow. What
          // was written before stays in the record.
          FFailed = true;
          return;
        }
        G.GetStringSetting(name, FR.Chars(off, v3::cf::PassLen));
        break;
      }
      case TKind::Ip: FR.SetU32(off, G.GetIpSettingAsInt(name)); break;
    }
  }
  TCfgRecordV3& FR;
  cfgtree::TNarrow& FNarrow;
  // Never set back, so one object serves one walk.
  bool FFailed = false;
};

}  // namespace

void InitCfgV3Texts() { TextGroup(kTrvkCfgV3SettingGroup, Texts); }
std::string CfgV3Text(std::string_view Key) { return TextGroup(kTrvkCfgV3SettingGroup, Texts).Value(Key); }

// An exception while building is shown as an error line and passed on, so the caller must handle
// it too. Groups made before it stay in the tree.
void TTrvkCfgV3Setting::RecordToTree(const TCfgRecordV3& Rec, bool Service) {
  FSetXName("TrvkEV");
  try {
    if (Service)
      ServiceToTree(Rec);
    else
      MainToTree(Rec);
  } catch (const std::exception& e) {
    DoMsgOut(PaneLine(TSeverity::Error, e.what()));
    throw;
  }
}

bool TTrvkCfgV3Setting::TreeToRecord(TCfgRecordV3& Rec, bool Service) {
  // Cleared first so that a mark left from an earlier store doesn't count, and read only after the
  // store, which may set it. On false, the record may be partly written.
  FCfgIsWrong = false;
  const bool ok = Service ? TreeToService(Rec) : TreeToMain(Rec);
  return ok && !FCfgIsWrong;
}

void TTrvkCfgV3Setting::MainToTree(const TCfgRecordV3& R) {
  Descr = R.Text(v3::cf::Descr, v3::cf::DescrLen);
  DevTimeRec t = DevTimeRec::FromBytes(R.B.data() + v3::cf::BildTime);
  TDateTime when = 0;
  // A time that can't be converted is left out, so the tree then gets no build time. The variable
  // when is used only after a successful conversion, which is why it can serve both times.
  if (DevTimeToDateTime(t, when)) FSetBildTime(when);
  t = DevTimeRec::FromBytes(R.B.data() + v3::cf::SetInDevTime);
  if (DevTimeToDateTime(t, when)) SetInDevTime(when);
  TBuildTree build(R);
  Walk(*this, R, build);
}

void TTrvkCfgV3Setting::ServiceToTree(const TCfgRecordV3& R) {
  TSettGroup* g = AddGroup("MODE", CfgV3Text("TXT_S001"));
  // The two FORCE_ switches are orders for the next store, not stored settings, so they are off
  // each time the tree is built.
  g->AddBoolSetting("FORCE_LEV", CfgV3Text("TXT_S002"), false, false);
  g->AddBoolSetting("FORCE_WZMERR", CfgV3Text("TXT_S002A"), false, false);
  AddGroup("MAIN", CfgV3Text("TXT001"))->AddIntSetting("NS", CfgV3Text("TXT_S003"), R.U32(v3::cf::Serial), 0);
  g = AddGroup("ANALOGS", CfgV3Text("TXT_S004"));
  for (size_t i = 0; i < v3::AnalogCount; ++i) {
    const size_t a = TCfgRecordV3::AnalogOff(i), cal = TCfgRecordV3::CalibOff(i);
    TSettGroup* c = g->AddGroup("AN__" + N(i + 1), CfgV3Text("TXT_S005") + " " + N(i + 1));
    c->AddFloatSetting("RANGE", CfgV3Text("TXT_S006"), Fl(R.F32(a + v3::cf::AnRange)), V3DefaultVolts(i) ? 200 : 100);
    c->AddStringSetting("UNITS", CfgV3Text("TXT043"), R.Chars(a + v3::cf::AnUnit, v3::cf::AnUnitLen), V3DefaultVolts(i) ? "V" : "A");
    // Counts down so that the 4000 Hz group comes first in the tree. In the calibration data the
    // four two-byte offsets lie at 0, 2, 4 and 6, and the four-byte gains follow at 8, 12, 16 and
    // 20; k = 4 therefore reads the gain at 20.
    for (unsigned k = 4; k >= 1; --k)
      c->AddFloatSetting(Fmt("WZMERR_%u", k), CfgV3Text("TXT_S007") + RateGroups[k - 1], Fl(R.F32(cal + 8 + 4 * (k - 1))), 1);
    for (unsigned k = 4; k >= 1; --k)
      c->AddIntSetting(Fmt("OFFSET_%u", k), CfgV3Text("TXT_S008") + RateGroups[k - 1], R.I16(cal + 2 * (k - 1)), 0);
  }
  g = AddGroup("DIGITS", CfgV3Text("TXT_S009"));
  for (size_t k = 0; k < v3::CardCount; ++k) {
    const uint32_t code = R.U32(TCfgRecordV3::CardOff(k));
    // A code beyond the five known types is shown as OFF, because the select item has no position
    // for it.
    g->AddSelectSetting("CYF_TYPE_" + N(k + 1), CfgV3Text("TXT_S010") + N(k + 1), kV3CardTypes, "", code <= 4 ? int(code) : 0, 2);
  }
}

bool TTrvkCfgV3Setting::TreeToMain(TCfgRecordV3& R) {
  cfgtree::TNarrow narrow;
  narrow.Message = v3::V3Text("TXT_T090");
  // The field is zeroed first, so that a shorter text leaves nothing of the old one behind it.
  std::fill_n(R.Chars(v3::cf::Descr, v3::cf::DescrLen).data(), v3::cf::DescrLen, '\0');
  // The tree holds UTF-8 and the record CP1250, one byte a character, so the length is measured
  // after the conversion. Longer texts are cut at DescrLen, and a text of exactly that length has
  // no closing zero.
  const std::string d = Utf8ToCp1250(Descr);
  std::memcpy(R.Chars(v3::cf::Descr, v3::cf::DescrLen).data(), d.data(), std::min(d.size(), v3::cf::DescrLen));
  DevTimeRec bild;
  // Without a build time the freshly made DevTimeRec is written, so the old time in the record
  // doesn't survive.
  if (BildTimeExist()) DateTimeToDevTime(bild, FGetBildTime());
  bild.ToBytes(R.B.data() + v3::cf::BildTime);
  TStoreTree store(R, narrow);
  Walk(*this, R, store);
  // Two separate reasons to refuse: the password items differ, or a number didn't fit. After the
  // second the walk still went to the end, so several settings can be handled in one run.
  return !store.Failed() && narrow.Fits;
}

bool TTrvkCfgV3Setting::TreeToService(TCfgRecordV3& R) {
  cfgtree::TNarrow narrow;
  narrow.Message = v3::V3Text("TXT_T090");
  TSettGroup* mode = FindGroup("MODE");
  TSettGroup* digits = FindGroup("DIGITS");
  // Both groups are required and are checked before anything is written, so this failure leaves
  // the record unchanged. MAIN and ANALOGS may be missing and are then passed by.
  if (!mode || !digits) {
    MissingSetting(!mode ? "MODE" : "DIGITS");
    return false;
  }
  const bool forceLev = mode->GetBoolSetting("FORCE_LEV"), forceGain = mode->GetBoolSetting("FORCE_WZMERR");
  // The serial takes the whole unsigned four-byte range. A double holds all those values exactly,
  // so nothing is lost on the way through narrow.
  if (TSettGroup* g = FindGroup("MAIN"))
    R.SetU32(v3::cf::Serial, uint32_t(narrow(*g, "NS", double(g->GetIntSetting("NS")), 0, 4294967295.0)));
  if (TSettGroup* g = FindGroup("ANALOGS"))
    for (size_t i = 0; i < v3::AnalogCount; ++i) {
      TSettGroup* c = g->FindGroup("AN__" + N(i + 1));
      // A channel that the tree lacks keeps its range, unit and calibration.
      if (!c) continue;
      const size_t a = TCfgRecordV3::AnalogOff(i), cal = TCfgRecordV3::CalibOff(i);
      c->GetStringSetting("UNITS", R.Chars(a + v3::cf::AnUnit, v3::cf::AnUnitLen));
      const double range = c->GetFloatSetting("RANGE");
      R.SetF32(a + v3::cf::AnRange, float(range));
      // Replaces both trigger levels by fixed parts of the new range: a range of 200 gives 160 for
      // the upper and 60 for the lower. Without the switch the levels stay, even when the range
      // has changed.
      if (forceLev) {
        R.SetF32(a + v3::cf::AnValUp, float(0.8 * range));
        R.SetF32(a + v3::cf::AnValDn, float(0.3 * range));
      }
      double gain[4];
      for (unsigned k = 1; k <= 4; ++k) gain[k - 1] = c->GetFloatSetting(Fmt("WZMERR_%u", k));
      if (forceGain) {
        // Groups 1 to 3 from the 4,000 Hz calibration, by the converters' known ratios.
        gain[0] = 0.9983 * gain[3];
        gain[1] = 1.001 * gain[3];
        gain[2] = 1.0023 * gain[3];
      }
      for (unsigned k = 1; k <= 4; ++k) {
        R.SetF32(cal + 8 + 4 * (k - 1), float(gain[k - 1]));
        const std::string name = Fmt("OFFSET_%u", k);
        // The bounds match a signed two-byte number, so the cast after narrow has a value it can
        // hold.
        R.SetI16(cal + 2 * (k - 1), int16_t(narrow(*c, name, double(c->GetIntSetting(name)), -32768, 32767)));
      }
    }
  // Writes the type of all card positions by the select's position. The main tree's inputs depend
  // on these codes, as Walk asks the record for a card's input count.
  for (size_t k = 0; k < v3::CardCount; ++k)
    R.SetU32(TCfgRecordV3::CardOff(k), uint32_t(digits->GetSelectSetting("CYF_TYPE_" + N(k + 1))));
  // A number that didn't fit is reported only through this result; the fields after it have been
  // written all the same.
  return narrow.Fits;
}

}  // namespace corvanta
