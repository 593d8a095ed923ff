// The service configuration of the Mrln recorder: its groups, settings and defaults.

#include "MrlnServiceCfg.h"

#include "Exception.h"
#include "RecorderTexts.h"

namespace corvanta {

namespace {

std::string T(std::string_view Key) { return ThreadText(Key); }

// The number follows the looked-up text after one space, so card 3 gets the text of
// KEY_DIG_CARD_ITEM followed by " 3".
std::string WithNumber(std::string_view Key, unsigned N) { return T(Key) + " " + std::to_string(N); }

}  // namespace

// Builds the three top groups first and fills them afterwards, so a refused group raises Exception
// before any setting is added.
void BildServiceCfg(TSettGroup& XCfg) {
  TSettGroup* env = XCfg.AddGroup("ENV", T("KEY_ENVIRONMENT"));
  TSettGroup* digi = XCfg.AddGroup("DIGI", T("KEY_DIG_MODULES"));
  TSettGroup* proc = XCfg.AddGroup("PROC", T("KEY_ANALOG_MODULE"));
  if (!env || !digi || !proc) throw Exception("The service configuration is built into an empty tree only");

  AddStdInfo(*env);
  TSettGroup* soft = env->AddGroup("SOFT", T("KEY_SOFTWARE"));
  soft->AddSelectSetting("DEVICE", T("KEY_DEV_KIND"), "Mrln|Trvk6U|Brv|DRAVOK|PLC", "", "Mrln", "Mrln");
  // Only the first entry spells out std::pair: it fixes the element type of the list, and the bare
  // braces after it convert to that type. These recorder functions start switched on, the options
  // in the next loop switched off.
  for (const auto& [name, key] : {std::pair{"FAULT", "KEY_ACTIVATE_DIST_REC"}, {"TRENDS", "KEY_ACTIVATE_TREND_REC"},
                                  {"STATE", "KEY_ACTIVATE_STATE_REC"}})
    soft->AddBoolSetting(name, T(key), true, true);
  for (const auto& [name, key] :
       {std::pair{"RSTERM", "KEY_ACTIVATE_RS_TERM"}, {"CONSOLA", "KEY_ENABLE_CONSOLE"},
        {"GENER", "KEY_AUTOGEN_RELATED_FILES"}, {"TTAB_ERR", "KEY_RAPORT_STATEARRAY_ERRORS"},
        {"PRJ_ERR", "KEY_RAPORT_PRJ_ERRORS"}, {"SERVICE_MODE", "KEY_SERVICE_MODE"}, {"ADC_DIFF", "KEY_ADC_DIFF"},
        {"ENABLE_C37", "KEY_ENABLE_C37"}, {"DSP_LEDS", "KEY_DSP_LEDS"}})
    soft->AddBoolSetting(name, T(key), false, false);

  AddStdInfo(*digi);
  TSettGroup* digits = digi->AddGroup("DIGITS", T("KEY_DIG_CARDS"));
  // The two lists match by position, "DO4" with "OUT4" for example, so a new card kind needs an
  // entry at the same place in both. The names run from CNT_CD1 to CNT_CD10.
  for (unsigned n = 1; n <= 10; ++n)
    digits
        ->AddSelectSetting("CNT_CD" + std::to_string(n), WithNumber("KEY_DIG_CARD_ITEM", n), "0|8|12|14|DO4|DO8",
                           "EMPTY|IN8|IN12|IN14|OUT4|OUT8", 0, 0)
        ->ClearDefaultValue();

  AddStdInfo(*proc);
  for (unsigned n = 1; n <= 18; ++n) {
    TSettGroup* ch = proc->AddGroup("CH" + std::to_string(n), WithNumber("KEY_ANALOG_INPUT_NR", n));
    // Inputs 1 to 16 start as assigned; CH17 and CH18 get the same settings but start unassigned.
    ch->AddBoolSetting("ON", T("KEY_INPUT_ASSIGNED"), n <= 16, n <= 16);
    AddChars(*ch, "DESCR", T("KEY_INPUT_DESC"), 31);
    ch->AddFloatSetting("RANGE", T("KEY_MEAS_RANGE"), 100, 100)->ClearDefaultValue();
    AddChars(*ch, "UNIT", T("KEY_UNITS"), 15, "V");
    ch->AddIntSetting("OFFSET", T("KEY_OFFSET_CALIBR"), 0, 0);
    ch->AddFloatSetting("CALIBR", T("KEY_GAIN_CALIBR"), 1, 1);
  }
}

}  // namespace corvanta
