/*
 * Turns result codes and port errors into text for the user and builds the XML documents that
 * describe the module's parameters. Texts are looked up by key in one map, which starts as a copy
 * of the built-in table and is replaced as a whole by SetLanguage. The free functions fetch their
 * texts through Text, whose lock covers one lookup at a time, not a whole message or document.
 */
#include "KelvaneTexts.h"

#include "CmmLang.h"
#include "FormatText.h"
#include "KelvaneCodes.h"

namespace corvanta {

namespace {

constexpr const char* kGroup = "KelvaneUnit";

// A numbered key belongs to a result code in KelvaneCodeText's switch, so a code added there needs
// its entry here, or its text comes out empty. Texts that end in a colon or a space get a number
// appended directly.
constexpr TLangText kBuiltIn[] = {
    {"TXT000", "Ok"},
    {"TXT001", "Błąd semafora dostępowego"},
    {"TXT002", "Zbyt dużo otwartych dostępów."},
    {"TXT003", "Błąd semafora dostępu do portu."},
    {"TXT004", "Błąd otwarcia portu."},
    {"TXT010", "Połączenie nie nawiązane."},
    {"TXT011", "Przekroczony czas oczekiwania."},
    {"TXT012", "Port nie otwarty."},
    {"TXT014", "Złe parametry portu."},
    {"TXT015", "Operacja przerwana."},
    {"TXT016", "Brak dostępu do semafora portu."},
    {"TXT017", "Nieprawidłowa odpowiedź urządzenia."},
    {"TXT018", "Złe argumenty dla zapytania MODBUS."},
    {"TXT050", "Lista plików dłuższa niż bufor."},
    {"TXT_MODBUS", "Błąd protokołu MODBUS :"},
    {"TXT_MODBUS_EX", "Błąd protokołu MODBUS_EX :"},
    {"TXT_ERROR", "Błąd "},
    {"TXT_DESCR", "Port RS (protokół Modbus+)"},
    {"TXT_PORT_NR", "Numer portu"},
    {"TXT_DEV_NR", "Numer urządzenia"},
    {"TXT_SPEED", "Prędkość transmisji"},
    {"TXT_MODE", "Tryb RTU/ASCII"},
    {"TXT_PARITY", "Parzystość"},
    {"TXT_PARITIES", "Brak parzystości|Parzysta|Nieparzysta"},
    {"TXT_PORT_HELD", "Port %s jest zajęty przez inny proces."},
    {"TXT_PORT_DENIED", "Brak uprawnień do portu %s; mają je członkowie grupy %s."},
    {"TXT_PORT_DENIED_ALONE", "Brak uprawnień do portu %s."},
};

}  // namespace

TKelvaneTexts::TKelvaneTexts() {
  for (const TLangText& t : kBuiltIn) FTexts.emplace(t.Key, t.Text);
}

void TKelvaneTexts::SetLanguage(const std::string& ModuleFile, std::string_view Language, bool ServiceMode) {
  // The file is read before the lock is taken, so readers in other threads go on getting the old
  // texts meanwhile and wait only for the move.
  TCmmTexts texts = ReadCmmLangGroup(ModuleFile, Language, kGroup, kBuiltIn, ServiceMode);
  std::lock_guard lock(FLock);
  FTexts = std::move(texts);
}

std::string TKelvaneTexts::Text(std::string_view Key) const {
  std::lock_guard lock(FLock);
  auto it = FTexts.find(Key);
  // Returns a copy, since SetLanguage may replace the map as soon as the lock is released; an
  // unknown key gives an empty string.
  return it == FTexts.end() ? std::string() : it->second;
}

std::optional<std::string> KelvaneCodeText(const TKelvaneTexts& Texts, int Code) {
  switch (Code) {
    case 0: case 1: case 2: case 3: case 4: case 10: case 11: case 12: case 14: case 15: case 16: case 17: case 18:
    case CMM_ERR_DIR_TOO_LONG: {
      // Pads the code to three digits: 4 gives TXT004, 17 gives TXT017 and the listing code 50
      // gives TXT050.
      const std::string key = Code < 10 ? "TXT00" + std::to_string(Code) : "TXT0" + std::to_string(Code);
      return Texts.Text(key);
    }
    default: break;
  }
  // The result is turned back into the device's own number: 34 shows exception 2, and 418 shows
  // exception 18.
  if (const std::optional<uint8_t> exception = ExceptionOfResult(Code))
    return Texts.Text("TXT_MODBUS") + std::to_string(*exception);
  // 117 shows sub-code 17. An extended exception that came without a sub-code is 36 and was
  // already answered above as exception 4.
  if (Code >= CMM_ERR_MODBUS_EX_FIRST && Code <= CMM_ERR_MODBUS_EX_LAST)
    return Texts.Text("TXT_MODBUS_EX") + std::to_string(Code - CMM_ERR_MODBUS_EX_FIRST);
  return std::nullopt;
}

std::string KelvanePortHeldText(const TKelvaneTexts& Texts, const std::string& PortName) {
  return FormatText(Texts.Text("TXT_PORT_HELD"), {PortName});
}

std::string KelvanePortDeniedText(const TKelvaneTexts& Texts, const std::string& PortName, const std::string& Group) {
  // The arguments stand in the order of the built-in text, port before group; the text for an
  // empty group names the port alone.
  return FormatText(Texts.Text(Group.empty() ? "TXT_PORT_DENIED_ALONE" : "TXT_PORT_DENIED"), {PortName, Group});
}

std::string KelvaneGenericText(const TKelvaneTexts& Texts, int Code) { return Texts.Text("TXT_ERROR") + std::to_string(Code); }

std::string KelvaneDescription(const TKelvaneTexts& Texts, bool CmmForm) {
  // The texts land inside XML attributes and may come from a translation file, so a quote or
  // ampersand in one must not break the document.
  const auto t = [&](const char* Key) { return EscapeCmmXml(Texts.Text(Key)); };
  const std::string head = "<?xml version=\"1.0\" standalone=\"yes\"?>";
  // This form alone offers parity and the limits of the device number. The parts of TXT_PARITIES
  // run parallel to N|E|O, so a translation must keep three parts, in the order none, even, odd.
  if (CmmForm)
    return head + "<CMM_DESCR><CMM_INFO TYPE=\"RS\" DESCR=\"" + t("TXT_DESCR") + "\" SIGN=\"MCOM\"/><GROUP>" +
           "<ITEM NAME=\"COM\" TYPE=\"COM_NR\" DESCR=\"" + t("TXT_PORT_NR") + "\" DEFVALUE=\"1\"/>" +
           "<ITEM NAME=\"DEV_NR\" TYPE=\"INT\" DESCR=\"" + t("TXT_DEV_NR") + "\" DEFVALUE=\"1\" MIN=\"1\" MAX=\"240\"/>" +
           "<ITEM NAME=\"RS_SPEED\" TYPE=\"SELECT\" DESCR=\"" + t("TXT_SPEED") + "\" DEFVALUE=\"115200\" " +
           "ITEMS=\"115200|57600|56000|38400|19200|14400|9600|4800|2400|1200|600|300|110\"/>" +
           "<ITEM NAME=\"MODE\" DESCR=\"" + t("TXT_MODE") + "\" TYPE=\"SELECT\" ITEMS=\"RTU|ASCII\" DEFVALUE=\"RTU\"/>" +
           "<ITEM NAME=\"PARITY\" DESCR=\"" + t("TXT_PARITY") + "\" TYPE=\"SELECT\" ITEMS=\"N|E|O\" ITEMDESCR=\"" +
           t("TXT_PARITIES") + "\" DEFVALUE=\"N\"/></GROUP></CMM_DESCR>";
  return head + "<LIB_DESCR><INFO TYPE=\"RS\" DESCR=\"" + t("TXT_DESCR") + "\" SIGN=\"MCOM\"/><PARAMS>" +
         "<PARAM DESCR=\"" + t("TXT_PORT_NR") + "\" TYPE=\"COM_NR\" DEFAULT=\"1\"/>" + "<PARAM DESCR=\"" +
         t("TXT_DEV_NR") + "\" TYPE=\"BYTE\" DEFAULT=\"1\"/>" + "<PARAM DESCR=\"" + t("TXT_SPEED") +
         "\" TYPE=\"RS_SPEED\" DEFAULT=\"115200\"/>" +
         "<PARAM DESCR=\"RTU/ASCII\" TYPE=\"SELECT\" DEFAULT=\"RTU\"/></PARAMS></LIB_DESCR>";
}

// Both lists are string literals, so the caller has nothing to free. The settable names are the
// last four of the readable ones, and a semicolon follows each name, the last included.
const char* KelvaneParamList(bool Settable) {
  return Settable ? "DIVIDE_LEN;DRIVER_MODE;RS485_WAIT;CLR_RDCNT;"
                  : "REPEAT_CNT;FRAME_CNT;WAIT_CNT;RECIVE_TIME;SEND_TIME;DIVIDE_LEN;DRIVER_MODE;RS485_WAIT;CLR_RDCNT;";
}

}  // namespace corvanta
