// The service configuration of the OP recorder: its groups, settings and defaults.

#include "OpServiceCfg.h"

#include "Exception.h"
#include "RecorderTexts.h"

namespace corvanta::op {

namespace {

std::string T(std::string_view Key) { return ThreadText(Key); }

// Joins the translated text, a space and the number, so the number always stands last, whatever
// the language.
std::string Numbered(std::string_view Key, unsigned N) { return T(Key) + " " + std::to_string(N); }

}  // namespace

// Descriptions are looked up at each build, so a configuration read after a language
// switch comes in the new language.
void BildServiceCfg(TSettGroup& XCfg) {
  TSettGroup* env = XCfg.AddGroup("ENV", T("KEY_ENVIRONMENT"));
  TSettGroup* digi = XCfg.AddGroup("DIGI", T("KEY_DIG_MODULES"));
  TSettGroup* proc = XCfg.AddGroup("PROC", T("KEY_ANALOG_MODULE"));
  // The groups are requested before the check, so XCfg may already hold some of them when this
  // throws.
  if (!env || !digi || !proc) throw Exception("The service configuration is built into an empty tree only");

  AddStdInfo(*env, "KEY_DSC_SERIAL");
  TSettGroup* soft = env->AddGroup("SOFT", T("KEY_SOFTWARE"));
  // The kinds to choose from are one text, parted by "|"; "TrvkOP" must stay spelled as it is in
  // that list.
  soft->AddSelectSetting("DEVICE", T("KEY_DEV_KIND"), "TrvkOP|Trvk6U|Brv|DRAVOK|PLC", "", "TrvkOP", "TrvkOP");
  // Only the first pair names its type; the list takes its element type from it, and the braces
  // after it are converted. These three recorders start switched on, the options of the next loop
  // switched off.
  for (const auto& [name, key] : {std::pair{"FAULT", "KEY_ACTIVATE_DIST_REC"}, {"TRENDS", "KEY_ACTIVATE_TREND_REC"},
                                  {"STATE", "KEY_ACTIVATE_STATE_REC"}})
    soft->AddBoolSetting(name, T(key), true, true);
  for (const auto& [name, key] :
       {std::pair{"RSTERM", "KEY_ACTIVATE_RS_TERM"}, {"CONSOLA", "KEY_ENABLE_CONSOLE"},
        {"TTAB_ERR", "KEY_RAPORT_STATEARRAY_ERRORS"}, {"PRJ_ERR", "KEY_RAPORT_PRJ_ERRORS"},
        {"SERVICE_MODE", "KEY_SERVICE_MODE"}})
    soft->AddBoolSetting(name, T(key), false, false);

  AddStdInfo(*digi, "KEY_DSC_SERIAL");
  TSettGroup* digits = digi->AddGroup("DIGITS", T("KEY_DIG_CARDS"));
  // Names run from CNT_CD1 to CNT_CD10. The default passed in the call is cleared again at once,
  // so the setting keeps its starting value 0 but no default.
  for (unsigned n = 1; n <= 10; ++n)
    digits->AddIntSettingMinMax("CNT_CD" + std::to_string(n), Numbered("KEY_DIG_CARD_ITEM", n), 0, 0, 0, 15)
        ->ClearDefaultValue();

  AddStdInfo(*proc, "KEY_DSC_SERIAL");
  // Eighteen inputs, CH1 to CH18, each with the same settings.
  for (unsigned n = 1; n <= 18; ++n) {
    TSettGroup* ch = proc->AddGroup("CH" + std::to_string(n), Numbered("KEY_ANALOG_INPUT_NR", n));
    // Inputs 1 to 16 start as assigned, 17 and 18 as not assigned. Value and default get the same
    // condition and must change together.
    ch->AddBoolSetting("ON", T("KEY_INPUT_ASSIGNED"), n <= 16, n <= 16);
    AddChars(*ch, "DESCR", T("KEY_INPUT_DESC"), 31);
    ch->AddFloatSetting("RANGE", T("KEY_MEAS_RANGE"), 100, 100)->ClearDefaultValue();
    AddChars(*ch, "UNIT", T("KEY_UNITS"), 15, "V");
    ch->AddIntSetting("OFFSET", T("KEY_OFFSET_CALIBR"), 0, 0);
    ch->AddFloatSetting("CALIBR", T("KEY_GAIN_CALIBR"), 1, 1);
  }
}

}  // namespace corvanta::op
