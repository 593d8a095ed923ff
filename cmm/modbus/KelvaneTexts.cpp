#include "KelvaneTexts.h"

namespace corvanta {

std::optional<std::string> KelvaneCodeText(int Code) {
  switch (Code) {
    case 0: return "Ok";
    case 1: return "Błąd semafora dostępowego";
    case 2: return "Zbyt dużo otwartych dostępów.";
    case 3: return "Błąd semafora dostępu do portu.";
    case 4: return "Błąd otwarcia portu.";
    case 10: return "Połączenie nie nawiązane.";
    case 11: return "Time Out.";
    case 12: return "Port nie otwarty.";
    case 14: return "Złe parametry portu.";
    case 15: return "Operacja przerwana.";
    case 16: return "Brak dostępu do semafora portu.";
    case 17: return "Nieprawidłowa odpowiedź urządzenia.";
    case 18: return "Złe argumenty dla zapytania MODBUS.";
    default: break;
  }
  if (Code >= 32 && Code <= 99) return "Błąd protokołu MODBUS :" + std::to_string(Code - 32);
  if (Code >= 100 && Code <= 355) return "Błąd protokołu MODBUS_EX :" + std::to_string(Code - 100);
  return std::nullopt;
}

std::string KelvaneGenericText(int Code) { return "Błąd " + std::to_string(Code); }

const char* KelvaneParamList(bool Settable) {
  return Settable ? "DIVIDE_LEN;DRIVER_MODE;RS485_WAIT;CLR_RDCNT;"
                  : "REPEAT_CNT;FRAME_CNT;WAIT_CNT;RECIVE_TIME;SEND_TIME;DIVIDE_LEN;DRIVER_MODE;RS485_WAIT;CLR_RDCNT;";
}

}  // namespace corvanta
