/*
 * Pure functions of their arguments, with no widget or stored state behind the answers.
 */
#include "SaveComtradeRules.h"

namespace corvanta {

TSaveComtradeEnabling TSaveComtradeRules::Enabling(int FilterIndex, bool Isa) {
  const bool comtrade = FilterIndex == sfComtrade;
  return {.Isa = comtrade, .DataFormat = comtrade && !Isa, .ExcelType = FilterIndex == sfCsv};
}

std::string TSaveComtradeRules::DefaultExt(int FilterIndex) { return FilterIndex == sfCsv ? "csv" : "cfg"; }

// A Count of 0 still gives 0, though no item has that index.
int TSaveComtradeRules::PresetItem(int Preset, int Count) { return Preset >= 0 && Preset < Count ? Preset : 0; }

}  // namespace corvanta
