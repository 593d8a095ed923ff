// The service configurations of the recorders: their groups, settings and defaults.

#include "RecorderServiceCfg.h"

#include "Exception.h"
#include "RecorderTexts.h"

namespace corvanta {

namespace {

// Where the two recorders differ.
struct TServiceKind {
  const char* Devices;  // the kinds offered, the recorder's own first and by default
  // Passed as both the value and the default of DEVICE, so it has to match one piece of Devices
  // exactly.
  const char* Own;
  // Text key handed to AddStdInfo for ENV, DIGI and PROC alike.
  std::string_view SerialKey;
  bool Newer;           // the Mrln's further options, and its cards chosen by kind
};

std::string WithNumber(std::string_view Key, unsigned N) { return ThreadText(Key) + " " + std::to_string(N); }

void AddSoftware(TSettGroup& Env, const TServiceKind& K) {
  TSettGroup* soft = Env.AddGroup("SOFT", ThreadText("KEY_SOFTWARE"));
  soft->AddSelectSetting("DEVICE", ThreadText("KEY_DEV_KIND"), K.Devices, "", K.Own, K.Own);
  // The three recordings start switched on, while the options further down start switched off.
  for (const auto& [name, key] : {std::pair{"FAULT", "KEY_ACTIVATE_DIST_REC"}, {"TRENDS", "KEY_ACTIVATE_TREND_REC"},
                                  {"STATE", "KEY_ACTIVATE_STATE_REC"}})
    soft->AddBoolSetting(name, ThreadText(key), true, true);
  struct TOption {
    const char* Name;
    const char* Key;
    bool NewerOnly;
  };
  // Holds keys rather than texts: the table is built once, and the loop below looks each caption
  // up again at every build.
  static constexpr TOption options[] = {
      {"RSTERM", "KEY_ACTIVATE_RS_TERM", false},       {"CONSOLA", "KEY_ENABLE_CONSOLE", false},
      {"GENER", "KEY_AUTOGEN_RELATED_FILES", true},    {"TTAB_ERR", "KEY_RAPORT_STATEARRAY_ERRORS", false},
      {"PRJ_ERR", "KEY_RAPORT_PRJ_ERRORS", false},     {"SERVICE_MODE", "KEY_SERVICE_MODE", false},
      {"ADC_DIFF", "KEY_ADC_DIFF", true},              {"ENABLE_C37", "KEY_ENABLE_C37", true},
      {"DSP_LEDS", "KEY_DSP_LEDS", true},
  };
  // A newer recorder gets all nine options, the other one the five whose NewerOnly is false.
  for (const TOption& o : options)
    if (K.Newer || !o.NewerOnly) soft->AddBoolSetting(o.Name, ThreadText(o.Key), false, false);
}

void AddCards(TSettGroup& Digi, const TServiceKind& K) {
  TSettGroup* digits = Digi.AddGroup("DIGITS", ThreadText("KEY_DIG_CARDS"));
  for (unsigned n = 1; n <= 10; ++n) {
    const std::string name = "CNT_CD" + std::to_string(n);
    // The two lists pair up by position, so a new kind needs an entry in both at the same place:
    // "8" goes with IN8, "DO4" with OUT4. The other recorder takes a plain number from 0 to 15
    // instead.
    TSettItem* card = K.Newer ? digits->AddSelectSetting(name, WithNumber("KEY_DIG_CARD_ITEM", n), "0|8|12|14|DO4|DO8",
                                                        "EMPTY|IN8|IN12|IN14|OUT4|OUT8", 0, 0)
                             : digits->AddIntSettingMinMax(name, WithNumber("KEY_DIG_CARD_ITEM", n), 0, 0, 0, 15);
    // Applies to either form of the card setting, as both branches return the item.
    card->ClearDefaultValue();
  }
}

// Descriptions are looked up at each build, so a configuration read after a language
// switch comes in the new language.
void BildServiceCfg(TSettGroup& XCfg, const TServiceKind& K) {
  TSettGroup* env = XCfg.AddGroup("ENV", ThreadText("KEY_ENVIRONMENT"));
  TSettGroup* digi = XCfg.AddGroup("DIGI", ThreadText("KEY_DIG_MODULES"));
  TSettGroup* proc = XCfg.AddGroup("PROC", ThreadText("KEY_ANALOG_MODULE"));
  // Has to precede the dereferences below. Groups added before a failed one stay in XCfg when this
  // throws.
  if (!env || !digi || !proc) throw Exception("The service configuration is built into an empty tree only");

  AddStdInfo(*env, K.SerialKey);
  AddSoftware(*env, K);
  AddStdInfo(*digi, K.SerialKey);
  AddCards(*digi, K);
  AddStdInfo(*proc, K.SerialKey);
  // Makes CH1 to CH18; inputs 1 to 16 start as assigned, 17 and 18 as not assigned.
  for (unsigned n = 1; n <= 18; ++n) {
    TSettGroup* ch = proc->AddGroup("CH" + std::to_string(n), WithNumber("KEY_ANALOG_INPUT_NR", n));
    ch->AddBoolSetting("ON", ThreadText("KEY_INPUT_ASSIGNED"), n <= 16, n <= 16);
    AddChars(*ch, "DESCR", ThreadText("KEY_INPUT_DESC"), 31);
    ch->AddFloatSetting("RANGE", ThreadText("KEY_MEAS_RANGE"), 100, 100)->ClearDefaultValue();
    AddChars(*ch, "UNIT", ThreadText("KEY_UNITS"), 15, "V");
    // Offset 0 and gain 1 are the neutral calibration, so an untouched input is not corrected.
    ch->AddIntSetting("OFFSET", ThreadText("KEY_OFFSET_CALIBR"), 0, 0);
    ch->AddFloatSetting("CALIBR", ThreadText("KEY_GAIN_CALIBR"), 1, 1);
  }
}

}  // namespace

// The true at the end selects the nine options and the cards chosen by kind.
void BildMrlnServiceCfg(TSettGroup& XCfg) {
  BildServiceCfg(XCfg, {"Mrln|Trvk6U|Brv|DRAVOK|PLC", "Mrln", "KEY_SERIAL_NUMBER", true});
}

// The false at the end leaves five options and numeric cards; the serial number's caption key
// differs too.
void BildOpServiceCfg(TSettGroup& XCfg) {
  BildServiceCfg(XCfg, {"TrvkOP|Trvk6U|Brv|DRAVOK|PLC", "TrvkOP", "KEY_DSC_SERIAL", false});
}

}  // namespace corvanta
