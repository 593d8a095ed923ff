#include "TrvkCfgV3Setting.h"

#include <cstring>
#include <tuple>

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
constexpr std::string_view FactoryOperPassword = "OP", FactoryAdmPassword = "AD", FactoryPpp = "trvk",
                           SntpDefault = "129.6.15.28";

constexpr std::string_view kV3CardTypes = "OFF|IN8|IN12|IN14|IN15";
constexpr std::string_view Ports = "RS485|RS232";
constexpr std::string_view RateItems = "64000|32000|21333|16000|12800|10666|8000|6400|5333|4000|3200|2666|2000|1600";
constexpr const char* RateGroups[] = {"2k,8k,16k,32k,64kHz", "1600,3200,6400,12800Hz", "2666,5333,10666,21333Hz",
                                      "4000"};

bool V3DefaultVolts(size_t i) { return i < 8 || i == 17; }  // channels 1-8 and 18

std::string N(size_t n) { return std::to_string(n); }

}  // namespace

void InitCfgV3Texts() { TextGroup(kTrvkCfgV3SettingGroup, Texts); }
std::string CfgV3Text(std::string_view Key) { return TextGroup(kTrvkCfgV3SettingGroup, Texts).Value(Key); }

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
  FCfgIsWrong = false;
  const bool ok = Service ? TreeToService(Rec) : TreeToMain(Rec);
  return ok && !FCfgIsWrong;
}

void TTrvkCfgV3Setting::MainToTree(const TCfgRecordV3& R) {
  Descr = R.Text(v3::cf::Descr, v3::cf::DescrLen);
  DevTimeRec t = DevTimeRec::FromBytes(R.B.data() + v3::cf::BildTime);
  TDateTime when = 0;
  if (DevTimeToDateTime(t, when)) FSetBildTime(when);
  t = DevTimeRec::FromBytes(R.B.data() + v3::cf::SetInDevTime);
  if (DevTimeToDateTime(t, when)) SetInDevTime(when);

  const uint16_t ver = R.U16(v3::cf::Ver);
  const unsigned serial = R.U32(v3::cf::Serial);
  Hidden(AddIntSetting("VER", "", ver, 0));

  TSettGroup* g = AddGroup("MAIN", CfgV3Text("TXT001"));
  g->AddStringSetting("ID", CfgV3Text("TXT002"), R.Chars(v3::cf::Id, v3::cf::IdLen), Fmt("R-%3u", serial));
  g->AddStringSetting("STATION", CfgV3Text("TXT003"), R.Chars(v3::cf::Station, v3::cf::StationLen), Fmt("TrvkEV ns.%03u", serial));
  g->AddIntSettingMinMax("SHIFT_TO_GMT", CfgV3Text("TXT004"), R.I16(v3::cf::ShiftToGmt), 1, -12, 12);
  g->AddBoolSettingFromInt("SUMMERTIME", CfgV3Text("TXT005"), R.U16(v3::cf::SummerTime), true);
  g->AddSelectSetting("TIME_SYNCH", CfgV3Text("TXT006"), "SECOUND|MINUTE|HOUR|DAY|SET115955",
                      CfgV3Text("TXT007") + "|" + CfgV3Text("TXT008") + "|" + CfgV3Text("TXT009") + "|" + CfgV3Text("TXT010") + "|O 11.59.55",
                      R.U16(v3::cf::TimeSynch), 2);
  g->AddSelectSetting("FREQ", CfgV3Text("TXT016"), RateItems, "", R.U16(v3::cf::RateIdx), 9);
  g->AddBoolSettingFromInt("HASLO_ON", CfgV3Text("TXT011"), R.U16(v3::cf::PassOn), false);
  auto password = [&](const char* Name, const char* Key, size_t Off, std::string_view Factory) {
    TSettItem* i = g->AddStringSetting(Name, CfgV3Text(Key), R.Text(Off, v3::cf::PassLen), Factory, int32_t(v3::cf::PassLen));
    if (i && i->FGetSTool()) i->FGetSTool()->FSetIsPassword(true);
    Rule(i, ".\\HASLO_ON=1");
  };
  password("HASLO_OPER1", "TXT099", v3::cf::PassOper, FactoryOperPassword);
  password("HASLO_OPER2", "TXT100", v3::cf::PassOper, FactoryOperPassword);
  password("HASLO_ADM1", "TXT101", v3::cf::PassAdm, FactoryAdmPassword);
  password("HASLO_ADM2", "TXT102", v3::cf::PassAdm, FactoryAdmPassword);

  g = AddGroup("DIST_RECORDER", CfgV3Text("TXT012"));
  g->AddBoolSettingFromInt("ON", CfgV3Text("TXT013"), R.U16(v3::cf::DistOn), true);
  // Milliseconds in the record: no finer than 0.001 s.
  Step(g->AddFloatSettingMinMax("PRE_TRIGER", CfgV3Text("TXT014"), R.U16(v3::cf::PreTrig) / 1000.0, 0.2, 0.001, 32), "0.001");
  Step(g->AddFloatSettingMinMax("POST_TRIGER", CfgV3Text("TXT015"), R.U16(v3::cf::PostTrig) / 1000.0, 0.2, 0.001, 32), "0.001");
  g->AddBoolSettingFromInt("AUT_CLR", CfgV3Text("TXT017"), R.U16(v3::cf::AutClr), true);
  g->AddSelectSetting("STER_OUT", CfgV3Text("TXT018"), "NEW_DATA|FILL_50|FILL_80",
                      CfgV3Text("TXT019") + "|" + CfgV3Text("TXT020") + "|" + CfgV3Text("TXT021"), R.U16(v3::cf::SterOut), 0);
  Step(g->AddFloatSettingMinMax("POZ_WZW_LEV", CfgV3Text("TXT022"), R.U16(v3::cf::PozWzwLev), 50, 10, 100), "1");

  g = AddGroup("EVENT_RECORDER", CfgV3Text("TXT023"));
  g->AddIntSettingMinMax("WATCH_TIME", CfgV3Text("TXT024"), R.U16(v3::cf::WatchTime), 500, 100, 900);
  g->AddIntSettingMinMax("FILTR_MAX_CNT", CfgV3Text("TXT025"), R.U16(v3::cf::FiltrMaxCnt), 8, 6, 99);
  g->AddIntSettingMinMax("FILTR_TIME_LEN", CfgV3Text("TXT026"), R.U16(v3::cf::FiltrTimeLen), 5000, 100, 10000);
  Step(g->AddFloatSettingMinMax("FILTR_TIME_RELEASE", CfgV3Text("TXT027"), R.U16(v3::cf::FiltrTimeRelease), 1000, 200, 10000), "1");
  g->AddBoolSettingFromInt("INFO_FIELD", CfgV3Text("TXT028"), R.B[v3::cf::InfoField], false);
  g->AddBoolSettingFromInt("EVBLK_EVHOUR", CfgV3Text("TXT111"), R.U16(v3::cf::EvFlags) & 0x8000, false);
  g->AddBoolSettingFromInt("EVBLK_TIMESETUP", CfgV3Text("TXT112"), R.U16(v3::cf::EvFlags) & 0x4000, false);
  TSettGroup* st = g->AddGroup("DEF_STATUS", CfgV3Text("TXT029"));
  static constexpr const char* StatusDefaults[] = {"TXT090", "TXT091", "TXT092", "TXT093"};
  for (size_t i = 0; i < 20; ++i)
    st->AddStringSetting("STATUS__" + N(i + 1), CfgV3Text("TXT030") + " " + N(i + 1),
                         R.Chars(v3::cf::DefStatus0 + v3::cf::DefStatusLen * i, v3::cf::DefStatusLen),
                         i < 4 ? CfgV3Text(StatusDefaults[i]) : "");

  g = AddGroup("PRINTER", CfgV3Text("TXT031"));
  g->AddBoolSettingFromInt("PRINTER_ON", CfgV3Text("TXT032"), R.B[v3::cf::PrinterOn], false);
  g->AddSelectSetting("PRINTER_PORT", CfgV3Text("TXT033"), Ports, Ports, R.B[v3::cf::PrinterPort], 1);
  g->AddStringSetting("PRINTER_CFG", CfgV3Text("TXT034"), R.Chars(v3::cf::PrinterCfg, v3::cf::PrinterCfgLen), "4800,8-E-1");
  g->AddIntSettingMinMax("PRN_MAX_COL", CfgV3Text("TXT035"), R.B[v3::cf::PrnMaxCol], 80, 60, 200);
  g->AddSelectSetting("CODE_POLISH_CHAR", CfgV3Text("TXT036"), "WIN|ISO|PC852|MAZ", "Windows|ISO 8859-2|PC852|Mazowia",
                      R.B[v3::cf::PrinterCode], 1);
  g->AddIntSettingMinMax("XON", CfgV3Text("TXT037"), R.B[v3::cf::PrinterXon], 17, 0, 255);
  g->AddIntSettingMinMax("XOFF", CfgV3Text("TXT038"), R.B[v3::cf::PrinterXoff], 19, 0, 255);

  g = AddGroup("ANALOGS", CfgV3Text("TXT039"));
  for (size_t i = 0; i < v3::AnalogCount; ++i) {
    const size_t a = TCfgRecordV3::AnalogOff(i);
    const unsigned n = unsigned(i + 1);
    const uint32_t flags = R.U32(a + v3::cf::AnFlags);
    const std::string descr = "KA" + N(n) + " (" + CfgV3Text("TXT_S006") + " " + FloatToStrGeneral(R.F32(a + v3::cf::AnRange), 7) +
                              " " + R.Text(a + v3::cf::AnUnit, v3::cf::AnUnitLen) + ")";
    TSettGroup* c = g->AddGroup("AN__" + N(n), descr);
    c->AddStringSetting("NAME", CfgV3Text("TXT041"), R.Chars(a + v3::cf::AnName, v3::cf::AnNameLen), Fmt("KA%u", n));
    c->AddStringSetting("DESCR", CfgV3Text("TXT042"), R.Chars(a + v3::cf::AnDescr, v3::cf::AnDescrLen), Fmt("KA%u", n));
    c->AddBoolSettingFromInt("ON", CfgV3Text("TXT047"), flags & v3::AnOn, n <= 16);
    Hidden(c->AddFloatSetting("RANGE", "", Fl(R.F32(a + v3::cf::AnRange)), V3DefaultVolts(i) ? 200 : 100));
    c->AddStringSetting("UNITS", CfgV3Text("TXT043"), R.Chars(a + v3::cf::AnUnit, v3::cf::AnUnitLen), V3DefaultVolts(i) ? "V" : "A");
    c->AddStringSetting("UNITSPRI", CfgV3Text("TXT098"), R.Chars(a + v3::cf::AnUnitPri, v3::cf::AnUnitLen), "");
    c->AddBoolSettingFromInt("DC_ON", CfgV3Text("TXT051"), flags & v3::AnDcOn, true);
    TSettItem* m = c->AddFloatSetting("MULTIP", CfgV3Text("TXT044"), Fl(R.F32(a + v3::cf::AnMultip)), 1);
    if (m) m->FGetFTool().FSetMinVal(1e-7);
    Rule(m, ".\\DC_ON=0");
    Rule(c->AddFloatSetting("RANGE_SECOUNDARY_LOW", CfgV3Text("TXT094"), Fl(R.F32(a + v3::cf::AnSecLow)), 4), ".\\DC_ON=1");
    Rule(c->AddFloatSetting("RANGE_SECOUNDARY_HIGH", CfgV3Text("TXT095"), Fl(R.F32(a + v3::cf::AnSecHigh)), 20), ".\\DC_ON=1");
    Rule(c->AddFloatSetting("RANGE_PRIMARY_LOW", CfgV3Text("TXT096"), Fl(R.F32(a + v3::cf::AnPriLow)), 0), ".\\DC_ON=1");
    Rule(c->AddFloatSetting("RANGE_PRIMARY_HIGH", CfgV3Text("TXT097"), Fl(R.F32(a + v3::cf::AnPriHigh)), 100), ".\\DC_ON=1");
    c->AddBoolSettingFromInt("VAL_UP_ON", CfgV3Text("TXT049"), flags & v3::AnValUpOn, false);
    TSettItem* up = Rule(c->AddFloatSetting("VAL_UP", CfgV3Text("TXT045"), Fl(R.F32(a + v3::cf::AnValUp)), 1), ".\\VAL_UP_ON=1");
    if (up) up->Tool().FSetShowDefault(false);
    c->AddBoolSettingFromInt("VAL_DN_ON", CfgV3Text("TXT050"), flags & v3::AnValDnOn, false);
    TSettItem* dn = Rule(c->AddFloatSetting("VAL_DN", CfgV3Text("TXT046"), Fl(R.F32(a + v3::cf::AnValDn)), 1), ".\\VAL_DN_ON=1");
    if (dn) dn->Tool().FSetShowDefault(false);
    c->AddBoolSettingFromInt("LEV_UP_ON", CfgV3Text("TXT048"), flags & v3::AnLevUpOn, false);
  }

  g = AddGroup("DIGITS", CfgV3Text("TXT052"));
  for (size_t k = 0; k < v3::CardCount; ++k) {
    const size_t count = R.CardInputCount(k);
    if (count == 0) continue;
    const unsigned kn = unsigned(k + 1);
    TSettGroup* c = g->AddGroup("CF__" + N(kn), CfgV3Text("TXT053") + " " + N(kn));
    Hidden(c->AddSelectSetting("CYF_TYPE", "", kV3CardTypes, "", int(R.U32(TCfgRecordV3::CardOff(k))), 2));
    for (size_t e = 0; e < count; ++e) {
      // An IN15 card's 15th input lies in the 90 bytes after the 14th (the next
      // position's start): read, never written back.
      const size_t p = TCfgRecordV3::InputOff(k, e);
      if (p + v3::cf::InputSize > v3::cf::Crc) break;
      const unsigned en = unsigned(e + 1);
      const uint16_t flags = R.U16(p + v3::cf::InFlags);
      TSettGroup* l = c->AddGroup("LN__" + N(en), CfgV3Text("TXT054") + " " + N(en));
      l->AddStringSetting("DESCR", CfgV3Text("TXT055"), R.Chars(p + v3::cf::InDescr, v3::cf::InDescrLen),
                          CfgV3Text("TXT056") + Fmt(" K%uW%u", kn, en));
      l->AddBoolSettingFromInt("ON", CfgV3Text("TXT057"), flags & v3::InOn, true);
      l->AddBoolSettingFromInt("TRIG_UP", CfgV3Text("TXT058"), flags & v3::InTrigUp, false);
      l->AddBoolSettingFromInt("TRIG_DN", CfgV3Text("TXT059"), flags & v3::InTrigDn, false);
      l->AddIntSettingMinMax("EV_FILTR", CfgV3Text("TXT060"), R.B[p + v3::cf::InFiltr], 5, 2, 40);
      l->AddStringSetting("EV_STATUS_UP", CfgV3Text("TXT061"), R.Chars(p + v3::cf::InStatUp, v3::cf::InStatLen), CfgV3Text("TXT090"));
      l->AddStringSetting("EV_STATUS_DN", CfgV3Text("TXT062"), R.Chars(p + v3::cf::InStatDn, v3::cf::InStatLen), CfgV3Text("TXT091"));
      l->AddBoolSettingFromInt("EV_UP", CfgV3Text("TXT063"), flags & v3::InEvUp, true);
      Rule(l->AddBoolSettingFromInt("EV_UPGR", CfgV3Text("TXT064"), flags & v3::InEvUpGr, false), ".\\EV_UP=1");
      l->AddBoolSettingFromInt("EV_DN", CfgV3Text("TXT065"), flags & v3::InEvDn, true);
      Rule(l->AddBoolSettingFromInt("EV_DNGR", CfgV3Text("TXT066"), flags & v3::InEvDnGr, false), ".\\EV_DN=1");
    }
  }

  g = AddGroup("TCP", CfgV3Text("TXT067"));
  g->AddBoolSettingFromInt("DHCP", CfgV3Text("TXT068"), R.B[v3::cf::Dhcp], false);
  Rule(g->AddIpSettingFromInt("IP", CfgV3Text("TXT069"), R.U32(v3::cf::Ip), "192.168.0.10"), ".\\DHCP=0");
  Rule(g->AddIpSettingFromInt("MASK", CfgV3Text("TXT070"), R.U32(v3::cf::Mask), "255.255.255.0"), ".\\DHCP=0");
  Rule(g->AddIpSettingFromInt("GATEWAY", CfgV3Text("TXT071"), R.U32(v3::cf::Gateway), "192.168.0.1"), ".\\DHCP=0");

  if (ver > 100) {
    g = AddGroup("PPP", CfgV3Text("TXT120"));
    const std::string basic = ".\\ON=1;.\\ADVCFG=0";
    g->AddBoolSettingFromInt("ON", CfgV3Text("TXT121"), R.B[v3::cf::PppOn], false);
    Rule(g->AddBoolSettingFromInt("ADVCFG", CfgV3Text("TXT137"), R.B[v3::cf::PppAdvCfg], false), ".\\ON=1");
    Rule(g->AddSelectSetting("BAUDRATE", CfgV3Text("TXT129"), "2400|4800|9600|19200|38400", "2400|4800|9600|19200|38400",
                             R.B[v3::cf::PppBaud], 4),
         basic);
    Rule(g->AddIpSettingFromInt("IP", CfgV3Text("TXT122"), R.U32(v3::cf::PppIp), "192.168.0.11"), basic);
    Rule(g->AddIpSettingFromInt("MASK", CfgV3Text("TXT123"), R.U32(v3::cf::PppMask), "255.255.255.0"), basic);
    Rule(g->AddIpSettingFromInt("GATEWAY", CfgV3Text("TXT124"), R.U32(v3::cf::PppGateway), "192.168.0.1"), basic);
    Rule(g->AddIpSettingFromInt("REMOTEIP", CfgV3Text("TXT125"), R.U32(v3::cf::PppRemoteIp), "10.20.0.1"), basic);
    Rule(g->AddBoolSettingFromInt("AUTH", CfgV3Text("TXT126"), R.B[v3::cf::PppAuth], false), basic);
    Rule(g->AddStringSetting("USER", CfgV3Text("TXT127"), R.Chars(v3::cf::PppUser, v3::cf::PppTextLen), FactoryPpp), basic + ";.\\AUTH=1");
    TSettItem* pw = g->AddStringSetting("PASSWORD", CfgV3Text("TXT128"), R.Chars(v3::cf::PppPassword, v3::cf::PppTextLen), FactoryPpp);
    if (pw && pw->FGetSTool()) pw->FGetSTool()->FSetIsPassword(true);
    Rule(pw, basic + ";.\\AUTH=1");
    TSettGroup* m = g->AddGroup("MODEM", CfgV3Text("TXT130"));
    Rule(m->AddBoolSettingFromInt("ON", CfgV3Text("TXT131"), R.B[v3::cf::PppModemOn], false), ".\\..\\ON=1;.\\..\\ADVCFG=0");
    static constexpr const char* InitDefaults[2][2] = {{"ATF", "OK"}, {"AT&D0", "OK"}};
    for (unsigned i = 0; i < 2; ++i) {
      const size_t o = v3::cf::PppInit0 + v3::cf::PppInitSize * i;
      TSettGroup* c = m->AddGroup(Fmt("INITCMD%u", i + 1), CfgV3Text("TXT132") + Fmt(" %u", i + 1));
      c->AddStringSetting("CMD", CfgV3Text("TXT133"), R.Chars(o + 4, v3::cf::PppCmdLen), InitDefaults[i][0]);
      c->AddStringSetting("ANSW", CfgV3Text("TXT134"), R.Chars(o + 28, v3::cf::PppCmdLen), InitDefaults[i][1]);
      c->AddIntSetting("TIMEOUT", CfgV3Text("TXT135"), R.U16(o + 2), 2);
      c->AddIntSetting("RETRIES", CfgV3Text("TXT136"), R.U16(o), 1);
    }
    for (unsigned i = 0; i < 2; ++i) {
      const size_t o = v3::cf::PppConnect0 + v3::cf::PppConnectSize * i;
      TSettGroup* c = m->AddGroup(Fmt("CONNECT%u", i + 1), CfgV3Text("TXT138") + Fmt(" %u", i + 1));
      c->AddStringSetting("CMD", CfgV3Text("TXT133"), R.Chars(o + 2, v3::cf::PppCmdLen), "");
      c->AddStringSetting("ANSW", CfgV3Text("TXT134"), R.Chars(o + 26, v3::cf::PppCmdLen), "");
      c->AddIntSetting("TIMEOUT", CfgV3Text("TXT135"), R.U16(o), 0);
    }
  }

  g = AddGroup("SNTP", CfgV3Text("TXT072"));
  g->AddBoolSettingFromInt("ON", CfgV3Text("TXT073"), R.U16(v3::cf::SntpOn), false);
  Rule(g->AddIpSettingFromInt("IP", CfgV3Text("TXT074"), R.U32(v3::cf::SntpIp), SntpDefault), ".\\ON=1");
  Rule(g->AddIntSetting("PORT", CfgV3Text("TXT075"), R.U16(v3::cf::SntpPort), 123), ".\\ON=1");
  Rule(g->AddIpSettingFromInt("IP_RES", CfgV3Text("TXT076"), R.U32(v3::cf::SntpIpRes), "0.0.0.0"), ".\\ON=1");
  Rule(g->AddIntSetting("PORT_RES", CfgV3Text("TXT077"), R.U16(v3::cf::SntpPortRes), 123), ".\\ON=1");
  Rule(g->AddIntSettingMinMax("INTERVAL", CfgV3Text("TXT078"), R.U16(v3::cf::SntpInterval), 60, 1, 30000), ".\\ON=1");
  g->AddBoolSettingFromInt("SNTP_SVR", CfgV3Text("TXT081"), R.U16(v3::cf::SntpSvr), false);

  g = AddGroup("GPS", CfgV3Text("TXT079"));
  g->AddBoolSettingFromInt("ON", CfgV3Text("TXT080"), R.U16(v3::cf::GpsOn), false);
  if (ver > 100) {
    Rule(g->AddSelectSetting("PORT", CfgV3Text("TXT107"), Ports, Ports, R.B[v3::cf::GpsPort], 1), ".\\ON=1");
    Rule(g->AddBoolSettingFromInt("GPS_OUT485", CfgV3Text("TXT110"), R.B[v3::cf::GpsOut485], false), ".\\ON=1");
    g->AddBoolSettingFromInt("POWER232", CfgV3Text("TXT108"), R.B[v3::cf::GpsPower232], false);
    g->AddBoolSettingFromInt("POWER485", CfgV3Text("TXT109"), R.B[v3::cf::GpsPower485], false);
  }

  g = AddGroup("MODBUS", CfgV3Text("TXT103"));
  g->AddBoolSettingFromInt("ON", CfgV3Text("TXT104"), R.B[v3::cf::ModbusOn], false);
  g->AddIntSettingMinMax("STAC_NR", CfgV3Text("TXT105"), R.B[v3::cf::ModbusStac], 1, 1, 240);
  g->AddSelectSetting("SPEED", CfgV3Text("TXT106"), "2400|4800|9600|19200", "", R.B[v3::cf::ModbusSpeed], 2);
  g->AddSelectSetting("PORT", CfgV3Text("TXT107"), Ports, Ports, R.B[v3::cf::ModbusPort], 1);

  AddGroup("MODBUSTCP", CfgV3Text("TXT114"))
      ->AddIntSettingMinMax("STAC_NR", CfgV3Text("TXT113"), R.B[v3::cf::ModbusTcpStac], 1, 1, 240);

  g = AddGroup("EGD", CfgV3Text("TXT082"));
  g->AddBoolSettingFromInt("FAST", CfgV3Text("TXT083"), R.U16(v3::cf::EgdFast), false);
  TSettGroup* c = g->AddGroup("CLIENTS", CfgV3Text("TXT084"));
  for (unsigned i = 0; i < 4; ++i)
    c->AddIpSettingFromInt(Fmt("IP__%u", i + 1), CfgV3Text("TXT085") + " " + N(i + 1), R.U32(v3::cf::EgdIp0 + 4 * i), "0.0.0.0");

  g = AddGroup("FRIENDS", CfgV3Text("TXT086"));
  g->AddBoolSettingFromInt("SYGN", CfgV3Text("TXT087"), R.B[v3::cf::FriendsSygn], true);
  c = g->AddGroup("IP_TAB", CfgV3Text("TXT088"));
  for (unsigned i = 0; i < 10; ++i)
    c->AddIpSettingFromInt(Fmt("FRIND__%u", i + 1), CfgV3Text("TXT089") + " " + N(i + 1), R.U32(v3::cf::FriendsIp0 + 4 * i),
                           "0.0.0.0");
}

void TTrvkCfgV3Setting::ServiceToTree(const TCfgRecordV3& R) {
  TSettGroup* g = AddGroup("MODE", CfgV3Text("TXT_S001"));
  g->AddBoolSetting("FORCE_LEV", CfgV3Text("TXT_S002"), false, false);
  g->AddBoolSetting("FORCE_WZMERR", CfgV3Text("TXT_S002A"), false, false);
  AddGroup("MAIN", CfgV3Text("TXT001"))->AddIntSetting("NS", CfgV3Text("TXT_S003"), R.U32(v3::cf::Serial), 0);
  g = AddGroup("ANALOGS", CfgV3Text("TXT_S004"));
  for (size_t i = 0; i < v3::AnalogCount; ++i) {
    const size_t a = TCfgRecordV3::AnalogOff(i), cal = TCfgRecordV3::CalibOff(i);
    TSettGroup* c = g->AddGroup("AN__" + N(i + 1), CfgV3Text("TXT_S005") + " " + N(i + 1));
    c->AddFloatSetting("RANGE", CfgV3Text("TXT_S006"), Fl(R.F32(a + v3::cf::AnRange)), V3DefaultVolts(i) ? 200 : 100);
    c->AddStringSetting("UNITS", CfgV3Text("TXT043"), R.Chars(a + v3::cf::AnUnit, v3::cf::AnUnitLen), V3DefaultVolts(i) ? "V" : "A");
    for (unsigned k = 4; k >= 1; --k)
      c->AddFloatSetting(Fmt("WZMERR_%u", k), CfgV3Text("TXT_S007") + RateGroups[k - 1], Fl(R.F32(cal + 8 + 4 * (k - 1))), 1);
    for (unsigned k = 4; k >= 1; --k)
      c->AddIntSetting(Fmt("OFFSET_%u", k), CfgV3Text("TXT_S008") + RateGroups[k - 1], R.I16(cal + 2 * (k - 1)), 0);
  }
  g = AddGroup("DIGITS", CfgV3Text("TXT_S009"));
  for (size_t k = 0; k < v3::CardCount; ++k) {
    const uint32_t code = R.U32(TCfgRecordV3::CardOff(k));
    g->AddSelectSetting("CYF_TYPE_" + N(k + 1), CfgV3Text("TXT_S010") + N(k + 1), kV3CardTypes, "", code <= 4 ? int(code) : 0, 2);
  }
}

bool TTrvkCfgV3Setting::TreeToMain(TCfgRecordV3& R) {
  cfgtree::TNarrow narrow;
  narrow.Message = v3::V3Text("TXT_T090");
  std::fill_n(R.Chars(v3::cf::Descr, v3::cf::DescrLen).data(), v3::cf::DescrLen, '\0');
  const std::string d = Utf8ToCp1250(Descr);
  std::memcpy(R.Chars(v3::cf::Descr, v3::cf::DescrLen).data(), d.data(), std::min(d.size(), v3::cf::DescrLen));
  DevTimeRec bild;
  if (BildTimeExist()) DateTimeToDevTime(bild, FGetBildTime());
  bild.ToBytes(R.B.data() + v3::cf::BildTime);

  const auto word = [&](TSettGroup& G, std::string_view Name, size_t Off, double Lo = 0, double Hi = 65535) {
    R.SetU16(Off, uint16_t(narrow(G, Name, double(G.GetIntSetting(Name)), Lo, Hi)));
  };
  const auto byte = [&](TSettGroup& G, std::string_view Name, size_t Off) {
    R.B[Off] = uint8_t(narrow(G, Name, double(G.GetIntSetting(Name)), 0, 255));
  };
  R.SetU16(v3::cf::Ver, uint16_t(narrow(*this, "VER", double(GetIntSetting("VER")), 0, 65535)));
  const bool extended = R.U16(v3::cf::Ver) > 100;

  if (TSettGroup* g = FindGroup("MAIN")) {
    g->GetStringSetting("STATION", R.Chars(v3::cf::Station, v3::cf::StationLen));
    g->GetStringSetting("ID", R.Chars(v3::cf::Id, v3::cf::IdLen));
    R.SetI16(v3::cf::ShiftToGmt, int16_t(narrow(*g, "SHIFT_TO_GMT", double(g->GetIntSetting("SHIFT_TO_GMT")), -32768, 32767)));
    R.SetU16(v3::cf::SummerTime, uint16_t(g->GetBoolSettingInt("SUMMERTIME")));
    R.SetU16(v3::cf::PassOn, uint16_t(g->GetBoolSettingInt("HASLO_ON")));
    R.SetU16(v3::cf::TimeSynch, uint16_t(g->GetSelectSetting("TIME_SYNCH")));
    R.SetU16(v3::cf::RateIdx, uint16_t(g->GetSelectSetting("FREQ")));
    for (auto [a, b, off, key] : {std::tuple{"HASLO_OPER1", "HASLO_OPER2", v3::cf::PassOper, "TXT_T091"},
                                  std::tuple{"HASLO_ADM1", "HASLO_ADM2", v3::cf::PassAdm, "TXT_T092"}}) {
      std::string first, second;
      g->GetStringSetting(a, first);
      g->GetStringSetting(b, second);
      if (first != second) {
        DoMsgOut(PaneLine(TSeverity::Error, v3::V3Text(key)));
        return false;
      }
      g->GetStringSetting(a, R.Chars(off, v3::cf::PassLen));
    }
  }
  if (TSettGroup* g = FindGroup("DIST_RECORDER")) {
    R.SetU16(v3::cf::DistOn, uint16_t(g->GetBoolSettingInt("ON")));
    R.SetU16(v3::cf::AutClr, uint16_t(g->GetBoolSettingInt("AUT_CLR")));
    R.SetU16(v3::cf::PreTrig, uint16_t(narrow(*g, "PRE_TRIGER", g->GetFloatSetting("PRE_TRIGER") * 1000, 0, 65535)));
    R.SetU16(v3::cf::PostTrig, uint16_t(narrow(*g, "POST_TRIGER", g->GetFloatSetting("POST_TRIGER") * 1000, 0, 65535)));
    R.SetU16(v3::cf::SterOut, uint16_t(g->GetSelectSetting("STER_OUT")));
    R.SetU16(v3::cf::PozWzwLev, uint16_t(narrow(*g, "POZ_WZW_LEV", g->GetFloatSetting("POZ_WZW_LEV"), 0, 65535)));
  }
  if (TSettGroup* g = FindGroup("EVENT_RECORDER")) {
    word(*g, "WATCH_TIME", v3::cf::WatchTime);
    word(*g, "FILTR_MAX_CNT", v3::cf::FiltrMaxCnt);
    word(*g, "FILTR_TIME_LEN", v3::cf::FiltrTimeLen);
    R.SetU16(v3::cf::FiltrTimeRelease,
             uint16_t(narrow(*g, "FILTR_TIME_RELEASE", g->GetFloatSetting("FILTR_TIME_RELEASE"), 0, 65535)));
    if (TSettGroup* st = g->FindGroup("DEF_STATUS"))
      for (size_t i = 0; i < 20; ++i)
        st->GetStringSetting("STATUS__" + N(i + 1), R.Chars(v3::cf::DefStatus0 + v3::cf::DefStatusLen * i, v3::cf::DefStatusLen));
    R.B[v3::cf::InfoField] = uint8_t(g->GetBoolSettingInt("INFO_FIELD"));
    R.SetU16(v3::cf::EvFlags, uint16_t(g->GetBoolSettingMask("EVBLK_EVHOUR", 0x8000) |
                                   g->GetBoolSettingMask("EVBLK_TIMESETUP", 0x4000)));
  }
  if (TSettGroup* g = FindGroup("PRINTER")) {
    R.B[v3::cf::PrinterOn] = uint8_t(g->GetBoolSettingInt("PRINTER_ON"));
    R.B[v3::cf::PrinterPort] = uint8_t(g->GetSelectSetting("PRINTER_PORT"));
    g->GetStringSetting("PRINTER_CFG", R.Chars(v3::cf::PrinterCfg, v3::cf::PrinterCfgLen));
    byte(*g, "PRN_MAX_COL", v3::cf::PrnMaxCol);
    R.B[v3::cf::PrinterCode] = uint8_t(g->GetSelectSetting("CODE_POLISH_CHAR"));
    byte(*g, "XON", v3::cf::PrinterXon);
    byte(*g, "XOFF", v3::cf::PrinterXoff);
  }
  if (TSettGroup* g = FindGroup("ANALOGS"))
    for (size_t i = 0; i < v3::AnalogCount; ++i) {
      TSettGroup* c = g->FindGroup("AN__" + N(i + 1));
      if (!c) continue;
      const size_t a = TCfgRecordV3::AnalogOff(i);
      c->GetStringSetting("NAME", R.Chars(a + v3::cf::AnName, v3::cf::AnNameLen));
      c->GetStringSetting("DESCR", R.Chars(a + v3::cf::AnDescr, v3::cf::AnDescrLen));
      c->GetStringSetting("UNITS", R.Chars(a + v3::cf::AnUnit, v3::cf::AnUnitLen));
      c->GetStringSetting("UNITSPRI", R.Chars(a + v3::cf::AnUnitPri, v3::cf::AnUnitLen));
      for (auto [name, off] : {std::pair{"RANGE", v3::cf::AnRange}, {"MULTIP", v3::cf::AnMultip},
                               {"RANGE_SECOUNDARY_LOW", v3::cf::AnSecLow}, {"RANGE_SECOUNDARY_HIGH", v3::cf::AnSecHigh},
                               {"RANGE_PRIMARY_LOW", v3::cf::AnPriLow}, {"RANGE_PRIMARY_HIGH", v3::cf::AnPriHigh}})
        if (c->FindItem(name)) R.SetF32(a + off, float(c->GetFloatSetting(name)));
      R.SetF32(a + v3::cf::AnValUp, float(c->GetFloatSetting("VAL_UP")));
      R.SetF32(a + v3::cf::AnValDn, float(c->GetFloatSetting("VAL_DN")));
      R.SetU32(a + v3::cf::AnFlags, uint32_t(c->GetBoolSettingMask("ON", v3::AnOn) |
                                         c->GetBoolSettingMask("LEV_UP_ON", v3::AnLevUpOn) |
                                         c->GetBoolSettingMask("VAL_UP_ON", v3::AnValUpOn) |
                                         c->GetBoolSettingMask("VAL_DN_ON", v3::AnValDnOn) |
                                         c->GetBoolSettingMask("DC_ON", v3::AnDcOn)));
    }
  if (TSettGroup* g = FindGroup("DIGITS"))
    for (size_t k = 0; k < v3::CardCount; ++k) {
      TSettGroup* c = g->FindGroup("CF__" + N(k + 1));
      if (!c) continue;
      R.SetU32(TCfgRecordV3::CardOff(k), uint32_t(c->GetSelectSetting("CYF_TYPE")));
      for (size_t e = 0; e < v3::CardInputs; ++e) {
        TSettGroup* l = c->FindGroup("LN__" + N(e + 1));
        if (!l) continue;
        const size_t p = TCfgRecordV3::InputOff(k, e);
        l->GetStringSetting("DESCR", R.Chars(p + v3::cf::InDescr, v3::cf::InDescrLen));
        l->GetStringSetting("EV_STATUS_UP", R.Chars(p + v3::cf::InStatUp, v3::cf::InStatLen));
        l->GetStringSetting("EV_STATUS_DN", R.Chars(p + v3::cf::InStatDn, v3::cf::InStatLen));
        byte(*l, "EV_FILTR", p + v3::cf::InFiltr);
        R.SetU16(p + v3::cf::InFlags, uint16_t(l->GetBoolSettingMask("ON", v3::InOn) |
                                           l->GetBoolSettingMask("TRIG_UP", v3::InTrigUp) |
                                           l->GetBoolSettingMask("TRIG_DN", v3::InTrigDn) |
                                           l->GetBoolSettingMask("EV_UP", v3::InEvUp) |
                                           l->GetBoolSettingMask("EV_DN", v3::InEvDn) |
                                           l->GetBoolSettingMask("EV_UPGR", v3::InEvUpGr) |
                                           l->GetBoolSettingMask("EV_DNGR", v3::InEvDnGr)));
      }
    }
  if (TSettGroup* g = FindGroup("TCP")) {
    R.B[v3::cf::Dhcp] = uint8_t(g->GetBoolSettingInt("DHCP"));
    R.SetU32(v3::cf::Ip, g->GetIpSettingAsInt("IP"));
    R.SetU32(v3::cf::Mask, g->GetIpSettingAsInt("MASK"));
    R.SetU32(v3::cf::Gateway, g->GetIpSettingAsInt("GATEWAY"));
  }
  if (TSettGroup* g = FindGroup("PPP")) {
    R.B[v3::cf::PppOn] = uint8_t(g->GetBoolSettingInt("ON"));
    R.B[v3::cf::PppAdvCfg] = uint8_t(g->GetBoolSettingInt("ADVCFG"));
    R.B[v3::cf::PppBaud] = uint8_t(g->GetSelectSetting("BAUDRATE"));
    R.SetU32(v3::cf::PppIp, g->GetIpSettingAsInt("IP"));
    R.SetU32(v3::cf::PppMask, g->GetIpSettingAsInt("MASK"));
    R.SetU32(v3::cf::PppGateway, g->GetIpSettingAsInt("GATEWAY"));
    R.SetU32(v3::cf::PppRemoteIp, g->GetIpSettingAsInt("REMOTEIP"));
    R.B[v3::cf::PppAuth] = uint8_t(g->GetBoolSettingInt("AUTH"));
    g->GetStringSetting("USER", R.Chars(v3::cf::PppUser, v3::cf::PppTextLen));
    g->GetStringSetting("PASSWORD", R.Chars(v3::cf::PppPassword, v3::cf::PppTextLen));
    if (TSettGroup* m = g->FindGroup("MODEM")) {
      R.B[v3::cf::PppModemOn] = uint8_t(m->GetBoolSettingInt("ON"));
      for (unsigned i = 0; i < 2; ++i)
        if (TSettGroup* c = m->FindGroup(Fmt("INITCMD%u", i + 1))) {
          const size_t o = v3::cf::PppInit0 + v3::cf::PppInitSize * i;
          word(*c, "RETRIES", o);
          word(*c, "TIMEOUT", o + 2);
          c->GetStringSetting("CMD", R.Chars(o + 4, v3::cf::PppCmdLen));
          c->GetStringSetting("ANSW", R.Chars(o + 28, v3::cf::PppCmdLen));
        }
      for (unsigned i = 0; i < 2; ++i)
        if (TSettGroup* c = m->FindGroup(Fmt("CONNECT%u", i + 1))) {
          const size_t o = v3::cf::PppConnect0 + v3::cf::PppConnectSize * i;
          word(*c, "TIMEOUT", o);
          c->GetStringSetting("CMD", R.Chars(o + 2, v3::cf::PppCmdLen));
          c->GetStringSetting("ANSW", R.Chars(o + 26, v3::cf::PppCmdLen));
        }
    }
  }
  if (TSettGroup* g = FindGroup("SNTP")) {
    R.SetU16(v3::cf::SntpOn, uint16_t(g->GetBoolSettingInt("ON")));
    R.SetU32(v3::cf::SntpIp, g->GetIpSettingAsInt("IP"));
    word(*g, "PORT", v3::cf::SntpPort);
    R.SetU32(v3::cf::SntpIpRes, g->GetIpSettingAsInt("IP_RES"));
    word(*g, "PORT_RES", v3::cf::SntpPortRes);
    word(*g, "INTERVAL", v3::cf::SntpInterval);
    R.SetU16(v3::cf::SntpSvr, uint16_t(g->GetBoolSettingInt("SNTP_SVR")));
  }
  if (TSettGroup* g = FindGroup("GPS")) {
    R.SetU16(v3::cf::GpsOn, uint16_t(g->GetBoolSettingInt("ON")));
    if (extended) {
      R.B[v3::cf::GpsPort] = uint8_t(g->GetSelectSetting("PORT"));
      R.B[v3::cf::GpsOut485] = uint8_t(g->GetBoolSettingInt("GPS_OUT485"));
      R.B[v3::cf::GpsPower232] = uint8_t(g->GetBoolSettingInt("POWER232"));
      R.B[v3::cf::GpsPower485] = uint8_t(g->GetBoolSettingInt("POWER485"));
    }
  }
  if (TSettGroup* g = FindGroup("MODBUS")) {
    R.B[v3::cf::ModbusOn] = uint8_t(g->GetBoolSettingInt("ON"));
    byte(*g, "STAC_NR", v3::cf::ModbusStac);
    R.B[v3::cf::ModbusSpeed] = uint8_t(g->GetSelectSetting("SPEED"));
    R.B[v3::cf::ModbusPort] = uint8_t(g->GetSelectSetting("PORT"));
  }
  if (TSettGroup* g = FindGroup("MODBUSTCP")) byte(*g, "STAC_NR", v3::cf::ModbusTcpStac);
  if (TSettGroup* g = FindGroup("EGD")) {
    R.SetU16(v3::cf::EgdFast, uint16_t(g->GetBoolSettingInt("FAST")));
    if (TSettGroup* c = g->FindGroup("CLIENTS"))
      for (unsigned i = 0; i < 4; ++i) R.SetU32(v3::cf::EgdIp0 + 4 * i, c->GetIpSettingAsInt(Fmt("IP__%u", i + 1)));
  }
  if (TSettGroup* g = FindGroup("FRIENDS")) {
    R.B[v3::cf::FriendsSygn] = uint8_t(g->GetBoolSettingInt("SYGN"));
    if (TSettGroup* c = g->FindGroup("IP_TAB"))
      for (unsigned i = 0; i < 10; ++i)
        R.SetU32(v3::cf::FriendsIp0 + 4 * i, c->GetIpSettingAsInt(Fmt("FRIND__%u", i + 1)));
  }
  return narrow.Fits;
}

bool TTrvkCfgV3Setting::TreeToService(TCfgRecordV3& R) {
  cfgtree::TNarrow narrow;
  narrow.Message = v3::V3Text("TXT_T090");
  TSettGroup* mode = FindGroup("MODE");
  TSettGroup* digits = FindGroup("DIGITS");
  if (!mode || !digits) {
    MissingSetting(!mode ? "MODE" : "DIGITS");
    return false;
  }
  const bool forceLev = mode->GetBoolSetting("FORCE_LEV"), forceGain = mode->GetBoolSetting("FORCE_WZMERR");
  if (TSettGroup* g = FindGroup("MAIN"))
    R.SetU32(v3::cf::Serial, uint32_t(narrow(*g, "NS", double(g->GetIntSetting("NS")), 0, 4294967295.0)));
  if (TSettGroup* g = FindGroup("ANALOGS"))
    for (size_t i = 0; i < v3::AnalogCount; ++i) {
      TSettGroup* c = g->FindGroup("AN__" + N(i + 1));
      if (!c) continue;
      const size_t a = TCfgRecordV3::AnalogOff(i), cal = TCfgRecordV3::CalibOff(i);
      c->GetStringSetting("UNITS", R.Chars(a + v3::cf::AnUnit, v3::cf::AnUnitLen));
      const double range = c->GetFloatSetting("RANGE");
      R.SetF32(a + v3::cf::AnRange, float(range));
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
        R.SetI16(cal + 2 * (k - 1), int16_t(narrow(*c, name, double(c->GetIntSetting(name)), -32768, 32767)));
      }
    }
  for (size_t k = 0; k < v3::CardCount; ++k)
    R.SetU32(TCfgRecordV3::CardOff(k), uint32_t(digits->GetSelectSetting("CYF_TYPE_" + N(k + 1))));
  return narrow.Fits;
}

}  // namespace corvanta
