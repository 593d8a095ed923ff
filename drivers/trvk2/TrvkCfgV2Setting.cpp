/*
 * Turns the version-2 configuration record and its ini file into settings trees and back, and
 * tests whether a record suits the recorder. The main tree holds the user's settings and the
 * service tree the serial number, calibration and card types. Each load method has a store method
 * that finds groups and items by the same names, so a name changed in one must change in the
 * other. Whatever a tree lacks is left as it was in the record or file. The text tables here also
 * serve the recording headers.
 */
#include "TrvkCfgV2Setting.h"

#include <cmath>
#include <cstdio>

#include "CfgTreeTools.h"
#include "DeviceDef.h"
#include "DotNumber.h"
#include "Language.h"
#include "PaneMarkup.h"

namespace corvanta {

using v2::TCfgRecordV2;

namespace {

constexpr std::string_view kTrvkCfgV2SettingGroup = "DeviceV2DefSetting";
// Titles and default names for both trees and, under TXT_R001, the message for a value too large
// for its field. They are looked up through CfgV2Text.
constexpr TTextItem SettingTexts[] = {
    {"TXT001", "Ustawienia ogólne"},
    {"TXT002", "Lokalizacja"},
    {"TXT003", "Lokalizacja nie określona"},
    {"TXT004", "Próg wyzwalania od przekroczenia poziomu [%]"},
    {"TXT005", "Czas rejestracji przed wyzwoleniem [s]"},
    {"TXT006", "Czas rejestracji po wyzwoleniu [s]"},
    {"TXT007", "Częstotliwość próbkowania [Hz]"},
    {"TXT008", "Automatyczne kasowanie najstarszych rejestracji"},
    {"TXT009", "Sterowanie wyjściem sygnalizacyjnym"},
    {"TXT010", "Nowe dane"},
    {"TXT011", "Zapełnienie pamięci 50%"},
    {"TXT012", "Zapełnienie pamięci 80%"},
    {"TXT013", "Synchronizacja czasu"},
    {"TXT014", "Minutowa"},
    {"TXT015", "Sekundowa"},
    {"TXT016", "Kanały analogowe"},
    {"TXT018", "Nazwa"},
    {"TXT019", "Opis"},
    {"TXT020", "Jednostka"},
    {"TXT022", "Mnożnik"},
    {"TXT023", "Kanał załączony"},
    {"TXT024", "Wyzwalanie od przekroczenia poziomu"},
    {"TXT025", "Wyzwalanie od przekroczenia progu górnego"},
    {"TXT026", "Wyzwalanie od przekroczenia progu dolnego"},
    {"TXT027", "Tylko składowa zmienna"},
    {"TXT028", "Próg górny"},
    {"TXT029", "Próg dolny"},
    {"TXT030", "Kanały dwustanowe"},
    {"TXT031", "Karta"},
    {"TXT032", "Wejście"},
    {"TXT033", "Nazwa"},
    {"TXT034", "Opis"},
    {"TXT035", "Wejście"},
    {"TXT036", "Wejście załączone"},
    {"TXT037", "Wyzwalanie zboczem narastającym"},
    {"TXT038", "Wyzwalanie zboczem opadającym"},
    {"TXT043", "Jednostka"},
    {"TXT067", "Konfiguracja połączenia TCP"},
    {"TXT068", "DHCP"},
    {"TXT069", "Adres IP"},
    {"TXT070", "Maska podsieci"},
    {"TXT071", "Brama"},
    {"TXT072", "Synchronizacja SNTP"},
    {"TXT073", "Załączona"},
    {"TXT074", "Adres serwera SNTP"},
    {"TXT075", "Czas letni"},
    {"TXT076", "Strefa czasowa [h]"},
    {"TXT077", "Serwer SNTP"},
    {"TXT079", "Synchronizacja GPS"},
    {"TXT080", "Załączona"},
    {"TXT081", "Czas letni"},
    {"TXT082", "EGD"},
    {"TXT084", "Klienci"},
    {"TXT085", "Adres IP klienta"},
    {"TXT086", "Rejestratory współpracujące"},
    {"TXT088", "Adresy IP"},
    {"TXT089", "Adres IP rejestratora"},
    {"TXT_S001", "Konfiguracja pracy biblioteki [TrvkDev2.dll]"},
    {"TXT_S002", "Forsuj zmianę progów wyzwalania"},
    {"TXT_S003", "Numer seryjny"},
    {"TXT_S004", "Kanały analogowe"},
    {"TXT_S005", "Kanał analogowy"},
    {"TXT_S006", "Zakres"},
    {"TXT_S007", "Kalibracja wzmocnienia"},
    {"TXT_S008", "Kalibracja offsetu"},
    {"TXT_S009", "Karty dwustanowe"},
    {"TXT_S010", "Typ karty "},
    {"TXT_R001", "Wartość nie mieści się w polu rekordu"},
};

constexpr std::string_view kUnitGroup = "DeviceV2DefUnit";
// A separate group, looked up through V2UnitText. TPcRejHead::ReasonText takes TXT_E001 to
// TXT_E003 from it and TestCfgRecordV2 the entries from TXT_T100 on, so these keys are shared
// beyond this file.
constexpr TTextItem TestTexts[] = {
    {"TXT_T001", "Odczyt konfiguracji z urządzenia"},
    {"TXT_T002", "Przetwarzanie"},
    {"TXT_T004", "Zapis do urządzenia"},
    {"TXT_T005", "Zapis ustawień do pliku CHIP.INI"},
    {"TXT_T006", "Reset karty komunikacyjnej"},
    {"TXT_T007", "Wykonane"},
    {"TXT_T025", "Ogólne"},
    {"TXT_T027", "TYP"},
    {"TXT_T028", "Nr seryjny"},
    {"TXT_T029", "Lokalizacja"},
    {"TXT_T030", "Wersje oprogramowania"},
    {"TXT_T031", "Wyłączony"},
    {"TXT_T032", "Załączony"},
    {"TXT_T033", "Serwer SNTP"},
    {"TXT_T037", "Stan"},
    {"TXT_T038", "Ilość otrzymanych odp."},
    {"TXT_T039", "Czas ostatniej synchr."},
    {"TXT_T041", "Załączony"},
    {"TXT_T042", "Status ramek"},
    {"TXT_T043", "Status imp. synchr."},
    {"TXT_T044", "Czas ostatniej synchr."},
    {"TXT_T045", "Ilość odebranych imp.synch"},
    {"TXT_T046", "Ilość odebranych ramek"},
    {"TXT_T047", "Jakość sygnału z satelity"},
    {"TXT_T048", "Ilość widzianych satelitów"},
    {"TXT_T049", "Flash card"},
    {"TXT_T050", "brak dysku"},
    {"TXT_T051", "inicjowanie dysku"},
    {"TXT_T052", "dysk sformatowany"},
    {"TXT_T053", "Ok."},
    {"TXT_T054", "Niewłaściwy Compact Flash"},
    {"TXT_T058", "Stan"},
    {"TXT_T059", "Ilość pamiętanych plików"},
    {"TXT_T060", "ID najmłodszego pliku"},
    {"TXT_T061", "ID najstarszego pliku"},
    {"TXT_T062", "Rozmiar dysku"},
    {"TXT_T063", "Wolne miejsce"},
    {"TXT_T064", "Wejścia analogowe"},
    {"TXT_T065", "Karty dwustanowe"},
    {"TXT_E001", "od przekroczenia poziomu"},
    {"TXT_E002", "od kanałów cyfrowych"},
    {"TXT_E003", "od RMS w kanale:"},
    {"TXT_E004", "Pobudz."},
    {"TXT_E005", "Odpad"},
    {"TXT_E006", "Drgania"},
    {"TXT_E007", "koniec drg."},
    {"TXT_T100", "Test konfiguracji"},
    {"TXT_T101", "Źle ustawiony próg od pobudzenia w górę dla kanału"},
    {"TXT_T102", "Źle ustawiony próg od pobudzenia w dół dla kanału"},
    {"TXT_T103", "Ilość załączonych kanałów analogowych"},
    {"TXT_T104", "Ilość załączonych kanałów cyfrowych"},
    {"TXT_T105", "Ilość aktywnych kart cyfrowych"},
    {"TXT_T106", "Przepływ danych  (sampl/sec)"},
    {"TXT_T107", "Zbyt duży przepływ danych"},
    {"TXT_T108", "maximum wynosi"},
    {"TXT_T109", "Wielkość bufora w pamięci FLASH"},
    {"TXT_T110", "Zbyt duży rozmiar danych w pamięci FLASH (maximum 512kB)"},
    {"TXT_T111", "Wielkość bufora w pamięci RAM"},
    {"TXT_T112", "Zbyt duży rozmiar danych w pamięci FLASH (maximum 512kB)"},
    {"TXT_T113", "Ilość rekordów w podstawowej pamięci FLASH"},
};

std::string U(std::string_view Key) { return V2UnitText(Key); }

// The order matters: a card's type number from the record selects the option at that position, and
// TypeOfOption in StoreServiceTree is indexed by it. A name inserted in the middle would shift the
// meaning of those after it.
constexpr std::string_view CardTypes = "OFF|IN8|IN12|IN14|IN15";
constexpr std::string_view NtpDefault = "129.6.15.28";

// Decides the defaults of a channel: a range of 200 and unit V where true, 100 and A otherwise.
// The index counts from 0, so 17 is channel 18.
bool DefaultVolts(size_t i) { return i < 8 || i == 17; }  // channels 1-8 and 18

using cfgtree::Fl;
using cfgtree::Fmt;
using cfgtree::Hidden;
using cfgtree::Rule;
using cfgtree::Step;

// Narrowing failures are reported with the record field's text.
struct TNarrow : cfgtree::TNarrow {
  TNarrow() { Message = CfgV2Text("TXT_R001"); }
};

// The rule strings name a sibling item and the value it must have: the TCP addresses depend on
// DHCP being 0, the SNTP and GPS details on ON being 1. The third argument of each setting is the
// value from the file, the last one the item's default.
void AddIniGroups(TSettGroup& Root, const TStreamIniFile& Ini) {
  TSettGroup* g = Root.AddGroup("TCP", CfgV2Text("TXT067"));
  g->AddBoolSetting("DHCP", CfgV2Text("TXT068"), Ini.ReadBool("IP", "DHCP", false), false);
  Rule(g->AddIpSettingFromInt("IP", CfgV2Text("TXT069"), Ini.ReadIP("IP", "ADDRESS", "1.1.1.1"), "1.1.1.1"), ".\\DHCP=0");
  Rule(g->AddIpSettingFromInt("MASK", CfgV2Text("TXT070"), Ini.ReadIP("IP", "NETMASK", "255.255.255.0"), "255.255.255.0"),
       ".\\DHCP=0");
  Rule(g->AddIpSettingFromInt("GATEWAY", CfgV2Text("TXT071"), Ini.ReadIP("IP", "GATEWAY", "192.168.0.1"), "192.168.0.1"),
       ".\\DHCP=0");

  g = Root.AddGroup("SNTP", CfgV2Text("TXT072"));
  g->AddBoolSetting("ON", CfgV2Text("TXT073"), Ini.ReadBool("NTP", "ON", false), false);
  Rule(g->AddIpSettingFromInt("IP", CfgV2Text("TXT074"), Ini.ReadIP("NTP", "NTP_IP", NtpDefault), NtpDefault), ".\\ON=1");
  Rule(g->AddBoolSetting("DAYLIGHT", CfgV2Text("TXT075"), Ini.ReadBool("NTP", "DAYLIGHT", true), true), ".\\ON=1");
  // Seconds in the file, hours in the tree; a missing key means the item's own -3 h.
  Rule(g->AddIntSettingMinMax("TIMEZONE", CfgV2Text("TXT076"), Ini.ReadInteger("NTP", "TIMEZONE", -3 * 3600) / 3600, -3,
                              -12, 12),
       ".\\ON=1");
  Rule(g->AddBoolSetting("SERVER_SNTP", CfgV2Text("TXT077"), Ini.ReadBool("NTP", "SVR", false), false), ".\\ON=1");

  g = Root.AddGroup("GPS", CfgV2Text("TXT079"));
  g->AddBoolSetting("ON", CfgV2Text("TXT080"), Ini.ReadBool("GPS", "ON", false), false);
  Rule(g->AddBoolSetting("DAYLIGHT", CfgV2Text("TXT081"), Ini.ReadBool("GPS", "DAYLIGHT", true), true), ".\\ON=1");

  g = Root.AddGroup("EGD", CfgV2Text("TXT082"))->AddGroup("CLIENTS", CfgV2Text("TXT084"));
  for (unsigned n = 1; n <= 4; ++n)
    g->AddIpSettingFromInt(Fmt("IP__%u", n), CfgV2Text("TXT085") + " " + std::to_string(n),
                           Ini.ReadIP("EGD", Fmt("CUST_IP%u", n), "0.0.0.0"), "0.0.0.0");

  g = Root.AddGroup("FRIENDS", CfgV2Text("TXT086"))->AddGroup("IP_TAB", CfgV2Text("TXT088"));
  // Items count from 1 and the file's keys from 0, so FRIND__1 is F0 and FRIND__10 is F9. The
  // CUST_IP keys above count from 1 on both sides. StoreIniGroups repeats both numberings.
  for (unsigned n = 1; n <= 10; ++n)
    g->AddIpSettingFromInt(Fmt("FRIND__%u", n), CfgV2Text("TXT089") + " " + std::to_string(n),
                           Ini.ReadIP("FRIENDS", Fmt("F%u", n - 1), "0.0.0.0"), "0.0.0.0");
}

// The inverse of AddIniGroups. A group missing from the tree leaves its keys in the file
// untouched, which is also what happens when LoadMainTree found no IP section and added none of
// these groups.
void StoreIniGroups(TSettGroup& Root, TStreamIniFile& Ini) {
  if (TSettGroup* g = Root.FindGroup("TCP")) {
    Ini.WriteBool("IP", "DHCP", g->GetBoolSetting("DHCP"));
    Ini.WriteIP("IP", "ADDRESS", g->GetIpSettingAsInt("IP"));
    Ini.WriteIP("IP", "NETMASK", g->GetIpSettingAsInt("MASK"));
    Ini.WriteIP("IP", "GATEWAY", g->GetIpSettingAsInt("GATEWAY"));
  }
  if (TSettGroup* g = Root.FindGroup("SNTP")) {
    Ini.WriteInteger("NTP", "ON", g->GetBoolSettingInt("ON"));
    Ini.WriteIP("NTP", "NTP_IP", g->GetIpSettingAsInt("IP"));
    Ini.WriteInteger("NTP", "DAYLIGHT", g->GetBoolSettingInt("DAYLIGHT"));
    // Back from hours to the file's seconds: -3 is written as -10800.
    Ini.WriteInteger("NTP", "TIMEZONE", g->GetIntSetting("TIMEZONE") * 3600);
    Ini.WriteInteger("NTP", "SVR", g->GetBoolSettingInt("SERVER_SNTP"));
  }
  if (TSettGroup* g = Root.FindGroup("GPS")) {
    Ini.WriteInteger("GPS", "ON", g->GetBoolSettingInt("ON"));
    Ini.WriteInteger("GPS", "DAYLIGHT", g->GetBoolSettingInt("DAYLIGHT"));
  }
  if (TSettGroup* e = Root.FindGroup("EGD"))
    if (TSettGroup* g = e->FindGroup("CLIENTS"))
      for (unsigned n = 1; n <= 4; ++n) Ini.WriteIP("EGD", Fmt("CUST_IP%u", n), g->GetIpSettingAsInt(Fmt("IP__%u", n)));
  if (TSettGroup* f = Root.FindGroup("FRIENDS"))
    if (TSettGroup* g = f->FindGroup("IP_TAB"))
      for (unsigned n = 1; n <= 10; ++n)
        Ini.WriteIP("FRIENDS", Fmt("F%u", n - 1), g->GetIpSettingAsInt(Fmt("FRIND__%u", n)));
}

}  // namespace

// Names the same groups and tables as the two lookups below; a table paired with another group
// name here would no longer match them.
void InitCfgV2Texts() {
  TextGroup(kTrvkCfgV2SettingGroup, SettingTexts);
  TextGroup(kUnitGroup, TestTexts);
}

std::string CfgV2Text(std::string_view Key) { return TextGroup(kTrvkCfgV2SettingGroup, SettingTexts).Value(Key); }
std::string V2UnitText(std::string_view Key) { return TextGroup(kUnitGroup, TestTexts).Value(Key); }

// Builds the tree from the record first and adds the network groups last. It only adds groups, so
// it expects a tree that is still empty.
void TTrvkCfgV2Setting::LoadMainTree(const TCfgRecordV2& Rec, const TStreamIniFile& Ini) {
  FSetXName("Trvk");
  TSettGroup* g = AddGroup("MAIN", CfgV2Text("TXT001"));
  g->AddStringSetting("STATION", CfgV2Text("TXT002"), Rec.Chars(v2::cf::Station, v2::cf::StationLen), CfgV2Text("TXT003"));
  // Milliseconds in a signed 16-bit field: no finer than 0.001 s, no longer than 32.767 s.
  Step(g->AddFloatSettingMinMax("PRE_TRIGER", CfgV2Text("TXT005"), Rec.I16(v2::cf::PreTrig) / 1000.0, 0.2, 0.001, 32.767),
       "0.001");
  Step(g->AddFloatSettingMinMax("POST_TRIGER", CfgV2Text("TXT006"), Rec.I16(v2::cf::PostTrig) / 1000.0, 0.2, 0.001, 32.767),
       "0.001");
  // The record holds the position in RateOptions, not a frequency in Hz; StoreMainTree writes back
  // the chosen position. Reordering that list would change the rate of configurations already
  // stored.
  g->AddSelectSetting("FREQ", CfgV2Text("TXT007"), v2::RateOptions, "", Rec.U16(v2::cf::RateIdx), 9);
  g->AddBoolSettingFromInt("AUT_CLR", CfgV2Text("TXT008"), Rec.U16(v2::cf::AutClr), true);
  g->AddSelectSetting("STER_OUT", CfgV2Text("TXT009"), "NEW_DATA|FILL_50|FILL_80",
                      CfgV2Text("TXT010") + "|" + CfgV2Text("TXT011") + "|" + CfgV2Text("TXT012"), Rec.U16(v2::cf::SterOut), 0);
  g->AddSelectSetting("SYNCH_MIN", CfgV2Text("TXT013"), "MINUTE|SECOUND", CfgV2Text("TXT014") + "|" + CfgV2Text("TXT015"),
                      Rec.U16(v2::cf::SynchMin), 0);

  g = AddGroup("ANALOGS", CfgV2Text("TXT016"));
  Step(g->AddFloatSettingMinMax("POZ_WZW_LEV", CfgV2Text("TXT004"), Rec.U16(v2::cf::LevelTrig), 50, 10, 100), "1");
  for (size_t i = 0; i < v2::AnalogCount; ++i) {
    const size_t a = TCfgRecordV2::AnalogOff(i);
    const unsigned n = unsigned(i + 1);
    const uint32_t flags = Rec.U32(a + v2::cf::AnFlags);
    // The title shows the range beside the channel, such as "KA1 (Zakres 200 V)", since the range
    // itself is a hidden item in this tree.
    const std::string descr = "KA" + std::to_string(n) + " (" + CfgV2Text("TXT_S006") + " " +
                              FloatToStrGeneral(Rec.F32(a + v2::cf::AnRange), 7) + " " +
                              Rec.Text(a + v2::cf::AnUnit, v2::cf::AnUnitLen) + ")";
    TSettGroup* c = g->AddGroup("AN__" + std::to_string(n), descr);
    c->AddStringSetting("NAME", CfgV2Text("TXT018"), Rec.Chars(a + v2::cf::AnName, v2::cf::AnNameLen), Fmt("KA%u", n));
    c->AddStringSetting("DESCR", CfgV2Text("TXT019"), Rec.Chars(a + v2::cf::AnDescr, v2::cf::AnDescrLen), Fmt("KA%u", n));
    // Hidden, but still carried in the tree, so that StoreMainTree can put it back when called
    // with WithRange.
    Hidden(c->AddFloatSetting("RANGE", "", Fl(Rec.F32(a + v2::cf::AnRange)), DefaultVolts(i) ? 200 : 100));
    c->AddStringSetting("UNITS", CfgV2Text("TXT020"), Rec.Chars(a + v2::cf::AnUnit, v2::cf::AnUnitLen), DefaultVolts(i) ? "V" : "A");
    c->AddFloatSetting("MULTIP", CfgV2Text("TXT022"), Fl(Rec.F32(a + v2::cf::AnMultip)), 1);
    // The masked flag is passed as it is, so any nonzero value means on. By default the first 16
    // channels are on and those after them off.
    c->AddBoolSettingFromInt("ON", CfgV2Text("TXT023"), flags & v2::AnOn, n <= 16);
    c->AddBoolSettingFromInt("LEV_UP_ON", CfgV2Text("TXT024"), flags & v2::AnLevUp, false);
    c->AddBoolSettingFromInt("VAL_UP_ON", CfgV2Text("TXT025"), flags & v2::AnValUpOn, false);
    c->AddBoolSettingFromInt("VAL_DN_ON", CfgV2Text("TXT026"), flags & v2::AnValDnOn, false);
    c->AddBoolSettingFromInt("AC_ONLY", CfgV2Text("TXT027"), flags & v2::AnAcOnly, true);
    c->AddFloatSetting("VAL_UP", CfgV2Text("TXT028"), Fl(Rec.F32(a + v2::cf::AnValUp)), 1);
    c->AddFloatSetting("VAL_DN", CfgV2Text("TXT029"), Fl(Rec.F32(a + v2::cf::AnValDn)), 1);
  }

  g = AddGroup("DIGITS", CfgV2Text("TXT030"));
  for (size_t k = 0; k < v2::CardCount; ++k) {
    const size_t count = Rec.CardInputCount(k);
    // A card without inputs gets no group. StoreMainTree then finds none for it and leaves its
    // type and inputs in the record alone.
    if (count == 0) continue;
    const unsigned kn = unsigned(k + 1);
    TSettGroup* c = g->AddGroup("CF__" + std::to_string(kn), CfgV2Text("TXT031") + " " + std::to_string(kn));
    // The card type is only carried along here, hidden from the user; it is chosen in the service
    // tree.
    Hidden(c->AddSelectSetting("CYF_TYPE", "", CardTypes, "", int(Rec.U32(TCfgRecordV2::CardOff(k))), 2));
    for (size_t e = 0; e < count; ++e) {
      const size_t p = TCfgRecordV2::InputOff(k, e);
      const unsigned en = unsigned(e + 1);
      const uint32_t flags = Rec.U32(p + v2::cf::InFlags);
      TSettGroup* l = c->AddGroup("LN__" + std::to_string(en), CfgV2Text("TXT032") + " " + std::to_string(en));
      // The default name joins card and input, both counted from 1: the fifth input of card 2 is
      // "K2W5".
      l->AddStringSetting("NAME", CfgV2Text("TXT033"), Rec.Chars(p + v2::cf::InName, v2::cf::InNameLen), Fmt("K%uW%u", kn, en));
      l->AddStringSetting("DESCR", CfgV2Text("TXT034"), Rec.Chars(p + v2::cf::InDescr, v2::cf::InDescrLen),
                          CfgV2Text("TXT035") + Fmt(" K%uW%u", kn, en));
      l->AddBoolSettingFromInt("ON", CfgV2Text("TXT036"), flags & v2::InOn, true);
      l->AddBoolSettingFromInt("TRIG_UP", CfgV2Text("TXT037"), flags & v2::InTrigUp, false);
      l->AddBoolSettingFromInt("TRIG_DN", CfgV2Text("TXT038"), flags & v2::InTrigDn, false);
    }
  }
  // Without an IP section the file is taken to hold no network settings, and none of the network
  // groups is offered, rather than a set of defaults.
  if (Ini.SectionExists("IP")) AddIniGroups(*this, Ini);
}

// Returns 1, or trc::BadXml when a value was refused or did not fit. Rec and Ini are filled while
// the tree is read, so after BadXml they may hold a mix of old and new values and the caller must
// discard them.
int32_t TTrvkCfgV2Setting::StoreMainTree(TCfgRecordV2& Rec, TStreamIniFile& Ini, bool WithRange) {
  // A value the readers refuse is never stored as the limit they put in its place.
  FCfgIsWrong = false;
  TNarrow narrow;
  narrow.Message = CfgV2Text("TXT_R001");
  if (TSettGroup* g = FindGroup("MAIN")) {
    g->GetStringSetting("STATION", Rec.Chars(v2::cf::Station, v2::cf::StationLen));
    // Seconds become milliseconds: 0.2 is stored as 200. The limits given to narrow are those of
    // the signed field, so 40 s, or 40000, is reported as not fitting before the cast could wrap
    // it to a negative time.
    Rec.SetI16(v2::cf::PreTrig, int16_t(narrow(*g, "PRE_TRIGER", g->GetFloatSetting("PRE_TRIGER") * 1000, -32768, 32767)));
    Rec.SetI16(v2::cf::PostTrig,
               int16_t(narrow(*g, "POST_TRIGER", g->GetFloatSetting("POST_TRIGER") * 1000, -32768, 32767)));
    Rec.SetU16(v2::cf::RateIdx, uint16_t(g->GetSelectSetting("FREQ")));
    Rec.SetU16(v2::cf::AutClr, uint16_t(g->GetBoolSettingInt("AUT_CLR")));
    Rec.SetU16(v2::cf::SterOut, uint16_t(g->GetSelectSetting("STER_OUT")));
    Rec.SetU16(v2::cf::SynchMin, uint16_t(g->GetSelectSetting("SYNCH_MIN")));
  }
  if (TSettGroup* g = FindGroup("ANALOGS")) {
    Rec.SetU16(v2::cf::LevelTrig, uint16_t(narrow(*g, "POZ_WZW_LEV", g->GetFloatSetting("POZ_WZW_LEV"), 0, 65535)));
    for (size_t i = 0; i < v2::AnalogCount; ++i) {
      TSettGroup* c = g->FindGroup("AN__" + std::to_string(i + 1));
      if (!c) continue;
      const size_t a = TCfgRecordV2::AnalogOff(i);
      c->GetStringSetting("NAME", Rec.Chars(a + v2::cf::AnName, v2::cf::AnNameLen));
      c->GetStringSetting("DESCR", Rec.Chars(a + v2::cf::AnDescr, v2::cf::AnDescrLen));
      c->GetStringSetting("UNITS", Rec.Chars(a + v2::cf::AnUnit, v2::cf::AnUnitLen));
      // Without WithRange the record keeps its own range, whatever the tree carries.
      if (WithRange) Rec.SetF32(a + v2::cf::AnRange, float(c->GetFloatSetting("RANGE")));
      Rec.SetF32(a + v2::cf::AnMultip, float(c->GetFloatSetting("MULTIP")));
      Rec.SetF32(a + v2::cf::AnValUp, float(c->GetFloatSetting("VAL_UP")));
      Rec.SetF32(a + v2::cf::AnValDn, float(c->GetFloatSetting("VAL_DN")));
      // The flag word is built anew from these five switches, not merged with the old one. A
      // further flag needs an item here and in LoadMainTree, or it is lost on the first store.
      Rec.SetU32(a + v2::cf::AnFlags, uint32_t(c->GetBoolSettingMask("ON", v2::AnOn) |
                                           c->GetBoolSettingMask("LEV_UP_ON", v2::AnLevUp) |
                                           c->GetBoolSettingMask("VAL_UP_ON", v2::AnValUpOn) |
                                           c->GetBoolSettingMask("VAL_DN_ON", v2::AnValDnOn) |
                                           c->GetBoolSettingMask("AC_ONLY", v2::AnAcOnly)));
    }
  }
  if (TSettGroup* g = FindGroup("DIGITS"))
    for (size_t k = 0; k < v2::CardCount; ++k) {
      TSettGroup* c = g->FindGroup("CF__" + std::to_string(k + 1));
      if (!c) continue;
      Rec.SetU32(TCfgRecordV2::CardOff(k), uint32_t(c->GetSelectSetting("CYF_TYPE")));
      // Goes through the most inputs a card can have, not the count for its type; inputs the tree
      // does not hold are skipped and keep their record data.
      for (size_t e = 0; e < v2::CardInputs; ++e) {
        TSettGroup* l = c->FindGroup("LN__" + std::to_string(e + 1));
        if (!l) continue;
        const size_t p = TCfgRecordV2::InputOff(k, e);
        l->GetStringSetting("NAME", Rec.Chars(p + v2::cf::InName, v2::cf::InNameLen));
        l->GetStringSetting("DESCR", Rec.Chars(p + v2::cf::InDescr, v2::cf::InDescrLen));
        Rec.SetU32(p + v2::cf::InFlags, uint32_t(l->GetBoolSettingMask("ON", v2::InOn) |
                                             l->GetBoolSettingMask("TRIG_UP", v2::InTrigUp) |
                                             l->GetBoolSettingMask("TRIG_DN", v2::InTrigDn)));
      }
    }
  StoreIniGroups(*this, Ini);
  // Both signs are needed: narrow.Fits covers values too large for a record field, FCfgIsWrong
  // those the tree's readers refused.
  return narrow.Fits && !FCfgIsWrong ? 1 : trc::BadXml;
}

void TTrvkCfgV2Setting::LoadServiceTree(const TCfgRecordV2& Rec) {
  FSetXName("Trvk");
  // FORCE_LEV is a request for the next store and not a stored setting, so it is loaded as off
  // each time.
  AddGroup("MODE", CfgV2Text("TXT_S001"))->AddBoolSetting("FORCE_LEV", CfgV2Text("TXT_S002"), false, false);
  AddGroup("MAIN", CfgV2Text("TXT001"))->AddIntSetting("NS", CfgV2Text("TXT_S003"), Rec.U32(v2::cf::Serial), 0);
  TSettGroup* g = AddGroup("ANALOGS", CfgV2Text("TXT_S004"));
  for (size_t i = 0; i < v2::AnalogCount; ++i) {
    const size_t a = TCfgRecordV2::AnalogOff(i);
    TSettGroup* c = g->AddGroup("AN__" + std::to_string(i + 1), CfgV2Text("TXT_S005"));
    c->AddFloatSetting("RANGE", CfgV2Text("TXT_S006"), Fl(Rec.F32(a + v2::cf::AnRange)), DefaultVolts(i) ? 200 : 100);
    c->AddStringSetting("UNITS", CfgV2Text("TXT043"), Rec.Chars(a + v2::cf::AnUnit, v2::cf::AnUnitLen), DefaultVolts(i) ? "V" : "A");
    // The gain is stored in ten-thousandths: 9985 is shown as 0.9985 and 10000 as 1. The unsigned
    // 16-bit field ends at 6.5535. The offset below is a plain signed integer and is not scaled.
    c->AddFloatSetting("WZMERR_4", CfgV2Text("TXT_S007"), Rec.U16(a + v2::cf::AnGain) / 10000.0, 1);
    c->AddIntSetting("OFFSET_4", CfgV2Text("TXT_S008"), Rec.I16(a + v2::cf::AnOffset), 0);
  }
  g = AddGroup("DIGITS", CfgV2Text("TXT_S009"));
  for (size_t k = 0; k < v2::CardCount; ++k)
    g->AddSelectSetting("CYF_TYPE_" + std::to_string(k + 1), CfgV2Text("TXT_S010") + std::to_string(k + 1), CardTypes, "",
                        int(Rec.U32(TCfgRecordV2::CardOff(k))), 2);
}

// Returns 1, or trc::BadXml when a number did not fit its field. As in StoreMainTree, the record
// is changed while reading, so it must be dropped after BadXml or an exception.
int32_t TTrvkCfgV2Setting::StoreServiceTree(TCfgRecordV2& Rec) {
  TNarrow narrow;
  narrow.Message = CfgV2Text("TXT_R001");
  try {
    TSettGroup* mode = FindGroup("MODE");
    // A tree without the MODE group counts as not forced, so the thresholds stay as they are.
    const bool force = mode && mode->GetBoolSetting("FORCE_LEV");
    if (TSettGroup* g = FindGroup("MAIN"))
      Rec.SetU32(v2::cf::Serial, uint32_t(narrow(*g, "NS", double(g->GetIntSetting("NS")), 0, 4294967295.0)));
    if (TSettGroup* g = FindGroup("ANALOGS"))
      for (size_t i = 0; i < v2::AnalogCount; ++i) {
        TSettGroup* c = g->FindGroup("AN__" + std::to_string(i + 1));
        if (!c) continue;
        const size_t a = TCfgRecordV2::AnalogOff(i);
        c->GetStringSetting("UNITS", Rec.Chars(a + v2::cf::AnUnit, v2::cf::AnUnitLen));
        const double range = c->GetFloatSetting("RANGE");
        Rec.SetF32(a + v2::cf::AnRange, float(range));
        // Forced thresholds follow the new range: 80 percent for the upper and 30 percent for the
        // lower, so a range of 200 gives 160 and 60. The switches that enable them are not
        // touched.
        if (force) {
          Rec.SetF32(a + v2::cf::AnValUp, float(range * 0.8));
          Rec.SetF32(a + v2::cf::AnValDn, float(range * 0.3));
        }
        Rec.SetU16(a + v2::cf::AnGain, uint16_t(narrow(*c, "WZMERR_4", c->GetFloatSetting("WZMERR_4") * 10000, 0, 65535)));
        Rec.SetI16(a + v2::cf::AnOffset, int16_t(narrow(*c, "OFFSET_4", double(c->GetIntSetting("OFFSET_4")), -32768, 32767)));
      }
    if (TSettGroup* g = FindGroup("DIGITS"))
      for (size_t k = 0; k < v2::CardCount; ++k) {
        // Maps the five options of CardTypes to the type stored in the record. The first four keep
        // their own number; IN14 and IN15 share type 3.
        static constexpr uint32_t TypeOfOption[] = {0, 1, 2, 3, 3};
        const std::string name = "CYF_TYPE_" + std::to_string(k + 1);
        // An absent item must not be read as a choice: the card keeps its type instead of being
        // switched off.
        if (!g->FindItem(name)) continue;
        const int opt = g->GetSelectSetting(name);
        // An option outside the table is stored as 0, which is OFF, so the array is never read
        // past its end.
        Rec.SetU32(TCfgRecordV2::CardOff(k), opt >= 0 && opt < 5 ? TypeOfOption[opt] : 0);
      }
  } catch (const std::exception& e) {
    // The error is shown here and then passed on, so the caller still learns that the store was
    // broken off.
    DoMsgOut(PaneLine(TSeverity::Error, e.what()));
    throw;
  }
  return narrow.Fits ? 1 : trc::BadXml;
}

// Checks thresholds, data rate and memory use, and returns false if any check fails. It does not
// stop at the first fault, so one run reports them all. Verbose adds the computed figures only and
// has no influence on the result.
bool TestCfgRecordV2(const TCfgRecordV2& Rec, bool Verbose, const TMsgOutEvent& Out) {
  auto out = [&](const std::string& S) {
    // Out may be empty; the test then runs silently and only the result counts.
    if (Out) Out(S);
  };
  out(PaneLine(TSeverity::Normal, "") + PaneLine(TSeverity::Info, U("TXT_T100")));
  bool ok = true;
  uint64_t A = 0, D = 0, C = 0;
  for (size_t i = 0; i < v2::AnalogCount; ++i) {
    const size_t a = TCfgRecordV2::AnalogOff(i);
    const uint32_t flags = Rec.U32(a + v2::cf::AnFlags);
    if (flags & v2::AnOn) ++A;
    // Thresholds are compared with range times multiplier: a range of 200 with multiplier 10
    // allows up to 2000. Equality passes.
    const double full = double(Rec.F32(a + v2::cf::AnRange)) * Rec.F32(a + v2::cf::AnMultip);
    const auto line = [&](std::string_view Key) {
      out(PaneLine(TSeverity::Normal, U(Key) + " " + std::to_string(i + 1)));
      ok = false;
    };
    // Each threshold is tested only when its own switch is on; whether the channel is on plays no
    // part. One channel may report both.
    if ((flags & v2::AnValUpOn) && full < Rec.F32(a + v2::cf::AnValUp)) line("TXT_T101");
    if ((flags & v2::AnValDnOn) && full < Rec.F32(a + v2::cf::AnValDn)) line("TXT_T102");
  }
  for (size_t k = 0; k < v2::CardCount; ++k) {
    uint64_t on = 0;
    for (size_t e = 0; e < Rec.CardInputCount(k); ++e)
      if (Rec.U32(TCfgRecordV2::InputOff(k, e) + v2::cf::InFlags) & v2::InOn) ++on;
    D += on;
    // C is the place of the last card with an input on, not a tally: if only card 3 is in use, C
    // is 3 and the sizes below count three cards.
    if (on) C = k + 1;
  }
  const uint64_t r = Rec.Rate();
  // Both times are in milliseconds and signed, and are summed as double, so two large values
  // cannot overflow. 200 and 200 at 1000 Hz give 400 samples.
  const double ms = double(Rec.I16(v2::cf::PreTrig)) + Rec.I16(v2::cf::PostTrig);
  const double nd = std::round(ms * double(r) / 1000.0);
  // A negative sum becomes 0 here, because converting a negative double to an unsigned type is
  // undefined.
  const uint64_t N = nd > 0 ? uint64_t(nd) : 0;
  // Bytes of one recording: two per analog sample, digital inputs packed 16 samples to a word and
  // rounded up, 88 more for each channel, then the 196-byte header and 8. With N 400, A 16 and D 8
  // this is 16 * 888 + 8 * 138 + 204 = 15516.
  const uint64_t S = A * (2 * N + 88) + D * (2 * ((N + 15) / 16) + 88) + 196 + 8;
  // In RAM a sample takes one 16-bit word for each analog channel and one for each card, so here
  // cards count and not single inputs. With N 400, A 16 and C 1 this is 13600 bytes; F, at 1000
  // Hz, is 17000 words a second.
  const uint64_t B = 2 * N * (A + C);
  const uint64_t F = r * (A + C);

  const uint64_t count = FlashRecordCount(S);
  if (Verbose) {
    auto v = [&](std::string_view Key, const std::string& Val) {
      out(PaneLine(TSeverity::Normal, U(Key) + " :" + Val));
    };
    v("TXT_T103", std::to_string(A));
    v("TXT_T104", std::to_string(D));
    v("TXT_T105", std::to_string(C));
    v("TXT_T106", std::to_string(F));
    v("TXT_T109", SizeToText(S));
    v("TXT_T111", SizeToText(B));
    v("TXT_T113", std::to_string(count));
  }
  // The limit itself is allowed: 20 words at 20000 Hz make exactly 400000 and pass. The number is
  // repeated in the message and has to be changed in both places.
  if (F > 400000) {
    out(PaneLine(TSeverity::Error, U("TXT_T107") + " (" + U("TXT_T108") + " 400000)"));
    ok = false;
  }
  // This limit and the next are one byte below 512 kB, so a size of exactly 524288 already fails.
  if (S > 524287) {
    out(PaneLine(TSeverity::Error, U("TXT_T110")));
    ok = false;
  }
  if (B > 524287) {
    out(PaneLine(TSeverity::Error, U("TXT_T112")));
    ok = false;
  }
  return ok;
}

}  // namespace corvanta
