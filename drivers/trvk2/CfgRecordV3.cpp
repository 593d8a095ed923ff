/*
 * Converts the record between device and host byte order, guards it with a CRC and tests whether a
 * configuration fits the recorder's limits. The CRC belongs to the device order: a record that was
 * read is checked before SwapNumbers, and one to be written is swapped first and then given its
 * CRC. The other number readers and the test need host order. The test counts channels first,
 * derives sizes and data flow from those counts, then looks for serial ports claimed by more than
 * one service.
 */
#include "CfgRecordV3.h"

#include <cmath>
#include <exception>

#include "AsciiText.h"
#include "DeviceDef.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "MbusFrame.h"
#include "PaneMarkup.h"

namespace corvanta::v3 {

namespace {

// The position is the rate index stored in the record, so the order must not change: index 7 means
// 6400 Hz.
constexpr uint32_t RateTable[] = {64000, 32000, 21333, 16000, 12800, 10666, 8000,
                                  6400,  5333,  4000,  3200,  2666,  2000,  1600};

// The test below names these texts by key, so a key changed here must be changed there too.
constexpr TTextItem Texts[] = {
    {"TXT_T001", "Odczyt konfiguracji z urządzenia  ..."},
    {"TXT_T002", "Przetwarzanie ..."},
    {"TXT_T003", "Brak uprawnień administratora"},
    {"TXT_T004", "Brak uprawnień producenta"},
    {"TXT_T005", "Odczyt konfiguracji z pliku :"},
    {"TXT_T006", "Odczyt bieżącej konfiguracji z urządzenia ..."},
    {"TXT_T007", "Niepoprawna konfiguracja odczytana z urządzenia ..."},
    {"TXT_T008", "Przetwarzanie ..."},
    {"TXT_T009", "Zapis do urządzenia ..."},
    {"TXT_T009A", "Wykonane"},
    {"TXT_T010", "Zbocze narastające"},
    {"TXT_T011", "Zbocze opadające"},
    {"TXT_T012", "Przekroczenia poziomu dla kanału"},
    {"TXT_T013", "Przekroczenie w góre wartości skutecznej dla kanału"},
    {"TXT_T014", "Przekroczenie w dół wartości skutecznej dla kanału"},
    {"TXT_T015", "Wyzwolanie od wartości skutecznej dla kanału"},
    {"TXT_T016", "Wyzwalanie z programu obsługi"},
    {"TXT_T017", "Wyzwalanie z panelu oper."},
    {"TXT_T018", "Wyzwalanie z rej. skojarzonego"},
    {"TXT_T019", "Wyzwalanie.Metoda testowa"},
    {"TXT_T020", "Wyzwalanie. Przyczyna nieznana"},
    {"TXT_T128", "Brak dostępu do protokołu FTP"},
    {"TXT_T129", "Brak dostępu do danych na karcie CF"},
    {"TXT_T021", "Gość"},
    {"TXT_T022", "Operator"},
    {"TXT_T023", "Administrator"},
    {"TXT_T024", "Producent"},
    {"TXT_T073", "Z pliku"},
    {"TXT_T025", "Ogólne"},
    {"TXT_T026", "ID"},
    {"TXT_T027", "TYP"},
    {"TXT_T028", "Nr seryjny"},
    {"TXT_T029", "Lokalizacja"},
    {"TXT_T030", "Wersje oprogramowania"},
    {"TXT_T031", "Wyłączony"},
    {"TXT_T032", "Uruchamianie"},
    {"TXT_T033", "Brak połączenia"},
    {"TXT_T034", "Ok."},
    {"TXT_T035", "Synchronizacja"},
    {"TXT_T036", "Synchr. z rezerwowego"},
    {"TXT_T037", "Stan"},
    {"TXT_T038", "Ilość otrzymanych odp."},
    {"TXT_T039", "Czas ostatniej synchr."},
    {"TXT_T040", "Adres aktywnego serwera"},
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
    {"TXT_T055", "Nie rozpoznany typ partycji"},
    {"TXT_T056", "Błąd systemowy"},
    {"TXT_T057", "Dysk pełny"},
    {"TXT_T058", "Stan"},
    {"TXT_T059", "Ilość pamiętanych plików"},
    {"TXT_T060", "ID najmłodszego pliku"},
    {"TXT_T061", "ID najstarszego pliku"},
    {"TXT_T062", "Rozmiar dysku"},
    {"TXT_T063", "Wolne miejsce"},
    {"TXT_T064", "Wejścia analogowe"},
    {"TXT_T065", "Karty dwustanowe"},
    {"TXT_T066", "Karta"},
    {"TXT_T067", "Status"},
    {"TXT_T068", "Rejestrator zdarzeń"},
    {"TXT_T069", "Rejestrator serwisowy"},
    {"TXT_T070", "Bieżący numer zdarzenia"},
    {"TXT_T071", "Pojemność"},
    {"TXT_T072", "Zapełnienie pamięci"},
    {"TXT_T120", "Adres IP"},
    {"TXT_T140", "Konfiguracja sieci"},
    {"TXT_T141", "włączony"},
    {"TXT_T142", "wyłączony"},
    {"TXT_T143", "Error"},
    {"TXT_T144", "Serwer nie aktywny"},
    {"TXT_T145", "Serwer aktywny, czeka na połączenie"},
    {"TXT_T146", "Serwer połączony"},
    {"TXT_T147", "Serwer zamyka modem"},
    {"TXT_T148", "Serwer inicjuje modem"},
    {"TXT_T149", "Nieznany status"},
    {"TXT_T074", "Niewłaściwy numer częstotliwości próbkowania"},
    {"TXT_T075", "Niewłaściwa wartość progu wyzwalania od poziomu"},
    {"TXT_T076", "Zbyt duży rekord rejestratora zakłóceń"},
    {"TXT_T077", "Uszkodzony rekord konfiguracji"},
    {"TXT_T078", "Niewłaściwa warość nastawy \"Starowanie wyjściem sygnalizacyjnym\""},
    {"TXT_T079", "Niewłaściwa warość nastawy \"Przesunięcie do GMT\""},
    {"TXT_T080", "Niewłaściwa warość nastawy \"Typ synchronizacji czasu impulsem\""},
    {"TXT_T081", "Niewłaściwy typ karty dwustanowej na pozycji"},
    {"TXT_T082", "Zbyt duży przepływ danych z przetworników"},
    {"TXT_T083", "Chociaż jeden analog musi być załączony"},
    {"TXT_T084", "Niewłaściwa warość nastawy \"Czas obserwacji sygnału\""},
    {"TXT_T085", "Niewłaściwa warość nastawy \"Stała czasowa filtru zakłóceń\" dla jednego z wejśc dwustanowych"},
    {"TXT_T086", "Niewłaściwa warość kalibracji offsetu w kanale nr"},
    {"TXT_T087", "Niewłaściwa warość kalibracji wzmocnienia w kanale nr"},
    {"TXT_T088", "Zbyt wysoki poziom nastawy HiRMS w kanale nr"},
    {"TXT_T089", "Zbyt wysoki poziom nastawy LoRMS w kanale nr"},
    {"TXT_T090", "Błąd rekordu nastaw nr"},
    {"TXT_T091", "Hasło operatora i jego powtórka są różne"},
    {"TXT_T092", "Hasło administratora i jego powtórka są różne"},
    {"TXT_T093", "Częstotliwość próbkowania"},
    {"TXT_T094", "Wykonane."},
    {"TXT_T095", "Kalibracja ofsetu"},
    {"TXT_T096", "Przywrócenie pierwotnej konfiguracji"},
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
    {"TXT_T114", "Źle ustawiony mnoznik"},
    {"TXT_T115", "Zbyt wiele usług na porcie RS232"},
    {"TXT_T116", "Zbyt wiele usług na porcie RS485"},
    {"TXT_T117", "Wersja pliku konfiguracji"},
    {"TXT_T121", "Rejestrator zdarzeń"},
    {"TXT_T122", "Zapełnienie"},
    {"TXT_T123", "Rejestrator zdarzeń"},
    {"TXT_T124", "Odczytaj zdarzenia"},
    {"TXT_T125", "Odczytaj zdarzenia serwisowe"},
    {"TXT_T126", "Definicja zdarzeń"},
    {"TXT_T127", "Przekroczony czas wykonania funkcji."},
    {"KEY_UNKNOWN_EVENT", "Nieznane zdarzenie"},
    {"KEY_EVENT_CODE", "kod"},
};

// Words and dwords outside the sub-records, as the recorder lays them out.
constexpr size_t HeadWords[] = {0, 2, 12, 110, cf::WatchTime, cf::FiltrMaxCnt, cf::FiltrTimeLen,
                                cf::FiltrTimeRelease, cf::SntpOn, cf::SntpInterval, cf::SntpPort,
                                cf::SntpPortRes, cf::GpsOn, cf::SntpSvr, cf::ShiftToGmt, cf::SummerTime,
                                cf::EgdFast, cf::PppInit0, cf::PppInit0 + 2, cf::PppInit0 + cf::PppInitSize,
                                cf::PppInit0 + cf::PppInitSize + 2, cf::PppConnect0,
                                cf::PppConnect0 + cf::PppConnectSize};
// Addresses are swapped as whole four-byte numbers, like the serial number.
constexpr size_t HeadDwords[] = {4,          8,          cf::Serial, cf::Ip,          cf::Mask,
                                 cf::Gateway, cf::SntpIp, cf::SntpIpRes, cf::PppIp, cf::PppRemoteIp,
                                 cf::PppMask, cf::PppGateway};

}  // namespace

void InitV3Texts() { TextGroup("DeviceV3DefUnit", Texts); }
std::string V3Text(std::string_view Key) { return TextGroup("DeviceV3DefUnit", Texts).Value(Key); }

size_t TCfgRecordV3::CardInputCount(size_t k) const {
  switch (U32(CardOff(k))) {
    case 1: return 8;
    case 2: return 12;
    case 3: return 14;
    // This is one more than the 14 input records a card holds, so a loop over the records must cap
    // the count at CardInputs, as the record test does.
    case 4: return 15;
    default: return 0;
  }
}

uint32_t TCfgRecordV3::Rate() const {
  const uint16_t i = U16(cf::RateIdx);
  return i < std::size(RateTable) ? RateTable[i] : 0;
}

// Each step reverses bytes in place, so a second call undoes the first. The caller has to know
// which order the record is in, as nothing in it marks that.
void TCfgRecordV3::SwapNumbers() {
  for (size_t o : HeadWords) SwapRun(o, 2);
  // The words from 116 to 146, but not the two password texts between them: texts are
  // byte strings, which the recorder compares with the password a login writes as is.
  SwapRun(cf::AutClr, 2, (cf::PassOper - cf::AutClr) / 2);
  // Six words, from 136 up to and including the one at 146; the + 1 brings in that last word.
  SwapRun(cf::PassOn, 2, (cf::EvFlags - cf::PassOn) / 2 + 1);
  for (size_t o : HeadDwords) SwapRun(o, 4);
  SwapRun(cf::EgdIp0, 4, 4);
  SwapRun(cf::FriendsIp0, 4, 10);
  // Both time records take 12 bytes. Bytes 2 to 7 lie between the swapped words and stay as they
  // are.
  for (size_t t : {cf::SetInDevTime, cf::BildTime}) {
    SwapRun(t, 2);      // year
    SwapRun(t + 8, 2);  // millisecond
    SwapRun(t + 10, 2);
  }
  for (size_t i = 0; i < AnalogCount; ++i) {
    const size_t a = AnalogOff(i);
    SwapRun(a, 4);
    SwapRun(a + 4, 2, 2);
    // Nine four-byte fields fill offsets 8 to 43 and end right before the name text at 44.
    SwapRun(a + 8, 4, 9);
    const size_t c = CalibOff(i);
    // Four words and four dwords make up the whole 24-byte calibration record.
    SwapRun(c, 2, 4);
    SwapRun(c + 8, 4, 4);
  }
  for (size_t k = 0; k < CardCount; ++k) {
    SwapRun(CardOff(k), 4);
    // All 14 input records are converted whatever the card type, so the data of a card that is off
    // survives a round trip. The type plus 14 records of 90 bytes is exactly the card size of
    // 1264.
    for (size_t e = 0; e < CardInputs; ++e) {
      SwapRun(InputOff(k, e) + cf::InFlags, 2);
      SwapRun(InputOff(k, e) + 4, 2);
    }
  }
}

// Running this CRC over data followed by its own CRC, low byte first, leaves 0, so the stored
// value need not be taken out and compared.
bool TCfgRecordV3::CrcOk() const { return mbus::Crc16(B.data(), B.size()) == 0; }

void TCfgRecordV3::SetCrc() {
  // The length equals the offset of the CRC, so the CRC field itself is left out. Any later change
  // to the record, a swap included, makes the stored value stale.
  const uint16_t crc = mbus::Crc16(B.data(), cf::Crc);
  B[cf::Crc] = uint8_t(crc);
  B[cf::Crc + 1] = uint8_t(crc >> 8);
}

// Texts are never swapped, so this works in either byte order.
bool TCfgRecordV3::TypeOk() const { return TrimText(Text(cf::TypeWord, cf::TypeWordLen)) == TypeText; }

namespace {

// A size text: MiB with hundredths above 1 MiB, else KiB with tenths.
std::string Size(uint64_t N) { return SizeToText(N); }

// One object serves one run: Channels adds up the totals that Sizes uses, and they are not reset.
// It keeps references to the record and the event, so both must outlive it.
class TRecordTest {
public:
  TRecordTest(const TCfgRecordV3& Rec, bool Verbose, const TMsgOutEvent& Out) : R(Rec), Verbose(Verbose), Out(Out) {}

  bool Run() {
    Put(PaneLine(TSeverity::Normal, "") + PaneLine(TSeverity::Info, V3Text("TXT_T100")));
    Value("TXT_T117", std::to_string(R.U16(cf::Ver)));
    // An exception in one step skips the steps after it, is reported as an error line and fails
    // the test.
    try {
      Channels();
      Sizes();
      Ports();
    } catch (const std::exception& e) {
      Put(PaneLine(TSeverity::Error, e.what()));
      Ok = false;
    }
    return Ok;
  }

private:
  void Put(const std::string& S) {
    // With an empty event the test still runs and only its result is returned.
    if (Out) Out(S);
  }
  // This only prints; a caller that reports a fault through it has to clear Ok itself, as Ports
  // does.
  void Value(std::string_view Key, const std::string& V) { Put(PaneLine(TSeverity::Normal, V3Text(Key) + " :" + V)); }
  // Channel is the number shown to the user, counted from 1. The test goes on afterwards, so one
  // run lists the faults of several channels.
  void Fail(std::string_view Key, size_t Channel) {
    Put(PaneLine(TSeverity::Normal, V3Text(Key) + " " + std::to_string(Channel)));
    Ok = false;
  }

  void Channels() {
    for (size_t i = 0; i < AnalogCount; ++i) {
      const size_t a = TCfgRecordV3::AnalogOff(i);
      const uint32_t flags = R.U32(a + cf::AnFlags);
      if (flags & AnOn) ++NA;
      const float multip = R.F32(a + cf::AnMultip);
      // Written as a negated comparison so that NaN fails as well as zero, negative and tiny
      // multipliers. It applies to channels that are switched off too.
      if (!(multip >= 1e-7f)) Fail("TXT_T114", i + 1);
      // The channel's full scale: a range of 10 with a multiplier of 100 gives 1000, so a
      // threshold of 1200 fails and one of 1000 passes. Each threshold is tested only when its own
      // flag is set.
      const double full = double(R.F32(a + cf::AnRange)) * multip;
      if ((flags & AnValUpOn) && !(full >= R.F32(a + cf::AnValUp))) Fail("TXT_T101", i + 1);
      if ((flags & AnValDnOn) && !(full >= R.F32(a + cf::AnValDn))) Fail("TXT_T102", i + 1);
    }
    for (size_t k = 0; k < CardCount; ++k) {
      // A card record holds 14 input records, whatever the card's type says.
      const size_t inputs = std::min(R.CardInputCount(k), CardInputs);
      for (size_t e = 0; e < inputs; ++e)
        if (R.U16(TCfgRecordV3::InputOff(k, e) + cf::InFlags) & InOn) {
          ++ND;
          // This keeps the highest card number with an active input, not a count: with inputs on
          // cards 1 and 4 it is 4, and Sizes then reckons with four cards.
          LastCard = k + 1;
        }
    }
  }

  void Sizes() {
    const uint64_t rate = R.Rate();
    const double ms = double(R.U16(cf::PreTrig)) + R.U16(cf::PostTrig);
    // Samples per channel, rounded to the nearest: 200 ms before and 800 ms after the trigger at
    // 6400 Hz give 6400.
    const uint64_t n = uint64_t(std::llround(ms * double(rate) / 1000.0));
    // An analog sample takes two bytes, while binary samples are packed 16 to a word, with a part
    // word rounded up. With 6400 samples, 8 analog channels and 16 inputs this is 184 + 8 * 12932
    // + 16 * 932 + 8 = 118560 bytes.
    const uint64_t flash = 184 + NA * (2 * n + 132) + ND * ((n + 15) / 16 * 2 + 132) + 8;
    // In RAM each card up to the last active one costs a full word per sample, like an analog
    // channel: 8 channels and 2 cards at 6400 samples need 128000 bytes.
    const uint64_t ram = 2 * n * (NA + LastCard);
    const uint64_t flow = (NA + LastCard) * rate;
    if (Verbose) {
      Value("TXT_T103", std::to_string(NA));
      Value("TXT_T104", std::to_string(ND));
      Value("TXT_T105", std::to_string(LastCard));
      Value("TXT_T106", std::to_string(flow));
    }
    // The limit itself is allowed: 18 channels and 7 cards at 16000 Hz make exactly 400000. At
    // 21333 Hz, 18 channels pass with 383994, but one card more gives 405327 and fails.
    if (flow > 400000) {
      Put(PaneLine(TSeverity::Error, V3Text("TXT_T107") + " (" + V3Text("TXT_T108") + " 400000)"));
      Ok = false;
    }
    if (Verbose) Value("TXT_T109", Size(flash));
    // The largest size that passes is 524287 bytes, so a full 512 KiB is already refused.
    if (flash > 0x7FFFF) {
      Put(PaneLine(TSeverity::Error, V3Text("TXT_T110")));
      Ok = false;
    }
    if (Verbose) Value("TXT_T111", Size(ram));
    if (ram > 0x7FFFF) {
      Put(PaneLine(TSeverity::Error, V3Text("TXT_T112")));
      Ok = false;
    }
    // For information only, it does not affect the result. A recording of 118560 bytes takes two
    // sectors, so 8 fit.
    if (Verbose) Value("TXT_T113", std::to_string(FlashRecordCount(flash)));
  }

  void Ports() {
    std::string rs232, rs485;
    auto use = [&](bool On, uint8_t Port, const char* Name) {
      if (!On) return;
      // Any port code other than that of RS485 is counted as RS232.
      std::string& list = Port == PortRs485 ? rs485 : rs232;
      list += (list.empty() ? "" : ", ") + std::string(Name);
    };
    // Below version 101 the GPS port byte is ignored and the GPS is counted on RS232.
    const bool gps485 = R.U16(cf::Ver) >= 101 && R.B[cf::GpsPort] == PortRs485;
    use(R.U16(cf::GpsOn) != 0, gps485 ? PortRs485 : PortRs232, "GPS");
    use(R.B[cf::PrinterOn] != 0, R.B[cf::PrinterPort], "PRINTER");
    use(R.B[cf::ModbusOn] != 0, R.B[cf::ModbusPort], "MODBUS");
    // The names hold no comma, so one appears only when a second service has joined the list, as
    // in "GPS, MODBUS".
    if (rs232.find(',') != std::string::npos) {
      Value("TXT_T115", rs232);
      Ok = false;
    }
    if (rs485.find(',') != std::string::npos) {
      Value("TXT_T116", rs485);
      Ok = false;
    }
  }

  const TCfgRecordV3& R;
  bool Verbose;
  const TMsgOutEvent& Out;
  // Starts true and is only ever cleared, so one failed check decides the result.
  bool Ok = true;
  uint64_t NA = 0, ND = 0, LastCard = 0;
};

}  // namespace

// A new object for each call makes the totals start from zero.
bool TestCfgRecord(const TCfgRecordV3& Rec, bool Verbose, const TMsgOutEvent& Out) {
  return TRecordTest(Rec, Verbose, Out).Run();
}

}  // namespace corvanta::v3
