#pragma once
// The choices of the COMTRADE save dialog without any widget: which controls are
// enabled for a file type and the ISA box, the default extension, and how a preset
// index falls back to the first item. The dialog shows what these say.
#include <string>

namespace corvanta {

// Filter indexes of the save dialog, from 1 as the dialog service counts them.
enum TSaveComtradeFilter { sfComtrade = 1, sfCsv = 2 };

struct TSaveComtradeEnabling {
  bool Isa = true;         // "Dla wymuszalnika ISA"
  bool DataFormat = true;  // "  Format danych  "
  bool ExcelType = false;  // "  Typ danych dla Excel  "
};

class TSaveComtradeRules {
public:
  // ISA only for COMTRADE; the data format only for COMTRADE without ISA (an ISA test
  // set reads ASCII only); the spreadsheet data type only for CSV.
  static TSaveComtradeEnabling Enabling(int FilterIndex, bool Isa);
  // "cfg" for COMTRADE, "csv" for CSV (without the dot).
  static std::string DefaultExt(int FilterIndex);
  // Preset when it names one of Count items, else item 0.
  static int PresetItem(int Preset, int Count);
};

}  // namespace corvanta
