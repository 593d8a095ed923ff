// The service configuration of the OP recorder: its groups, settings and defaults.

#include "OpServiceCfg.h"

#include "Exception.h"

namespace corvanta::op {

namespace {

std::string Numbered(const char* Text, unsigned N) { return Text + std::string(" ") + std::to_string(N); }

}  // namespace

void BildServiceCfg(TSettGroup& XCfg) {
  TSettGroup* env = XCfg.AddGroup("ENV", "Enviroment");
  TSettGroup* digi = XCfg.AddGroup("DIGI", "Moduł cyfrowy");
  TSettGroup* proc = XCfg.AddGroup("PROC", "Moduł analogowy");
  if (!env || !digi || !proc) throw Exception("The service configuration is built into an empty tree only");

  AddStdInfo(*env, "KEY_DSC_SERIAL");
  TSettGroup* soft = env->AddGroup("SOFT", "Software");
  soft->AddSelectSetting("DEVICE", "Kategoria urządzenia", "TrvkOP|Trvk6U|Brv|DRAVOK|PLC", "", "TrvkOP", "TrvkOP");
  soft->AddBoolSetting("FAULT", "Czy aktywować rejestrator zakłóceń ?", true, true);
  soft->AddBoolSetting("TRENDS", "Czy aktywować rejestrator trendów ?", true, true);
  soft->AddBoolSetting("STATE", "Czy aktywować rejestrator stanów ?", true, true);
  soft->AddBoolSetting("RSTERM", "Czy uruchomić obsługę terminala na porcie COM ?", false, false);
  soft->AddBoolSetting("CONSOLA", "Czy uruchomić obsługę konsoli ?", false, false);
  soft->AddBoolSetting("TTAB_ERR", "Czy zgłaszać blędy obsługi \" tabeli przejść\" ?", false, false);
  soft->AddBoolSetting("PRJ_ERR", "Czy zgłaszać błedy projektu ?", false, false);
  soft->AddBoolSetting("SERVICE_MODE", "Tryb serwisowy", false, false);

  AddStdInfo(*digi, "KEY_DSC_SERIAL");
  TSettGroup* digits = digi->AddGroup("DIGITS", "Karty cyfrowe");
  for (unsigned n = 1; n <= 10; ++n)
    digits->AddIntSettingMinMax("CNT_CD" + std::to_string(n), Numbered("Typ karty cyfrowej nr", n), 0, 0, 0, 15)
        ->ClearDefaultValue();

  AddStdInfo(*proc, "KEY_DSC_SERIAL");
  for (unsigned n = 1; n <= 18; ++n) {
    TSettGroup* ch = proc->AddGroup("CH" + std::to_string(n), Numbered("Wejście analogowe nr", n));
    ch->AddBoolSetting("ON", "Obsadzony", n <= 16, n <= 16);
    AddChars(*ch, "DESCR", "Opis wejścia", 31);
    ch->AddFloatSetting("RANGE", "Zakres pomiarowy", 100, 100)->ClearDefaultValue();
    AddChars(*ch, "UNIT", "Jednostka", 15, "V");
    ch->AddIntSetting("OFFSET", "Kalibracja ofsetu", 0, 0);
    ch->AddFloatSetting("CALIBR", "Kalibracja wzmocnienia", 1, 1);
  }
}

}  // namespace corvanta::op
