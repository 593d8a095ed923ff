#pragma once
// Event files "*zkl.dat" of the Plx earth-fault relay: a sequence of fixed
// records, one disturbance each.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "BinRecord.h"
#include "ComtradeFiles.h"
#include "RecorderCommon.h"

namespace corvanta {

constexpr size_t kPlx1RecordSize = 4092;
constexpr size_t kPlx1Samples = 1000;

// The arithmetic of one relay record, shared by the file importer and the relay's driver
// (which name and describe the channels each their own way): the multipliers from the
// record's settings words, the 12-bit samples, the current integrated back from its
// channel, and the eight binary signals.
struct TPlx1Samples {
  double UoMultipl = 0;  // volts per step
  double IoMultipl = 0;  // amperes per step, of both current channels
  std::vector<int32_t> Uo, SIo, Io;
  // Per sample: bits 0-3 the voltage word's top four bits, bits 4-7 the current word's.
  std::vector<uint8_t> States;
};
// Record: the kPlx1RecordSize bytes of one record (little-endian words).
TPlx1Samples Plx1RecordSamples(std::string_view Record);

// The channels of one record, as the file and the relay's driver both show them, names
// and descriptions from the dictionary: Uo, and with Current the current's integral and
// the current (the detector records no current).
void AddPlx1Analog(TComtrade& C, const TPlx1Samples& S, bool Current);
// The relay's eight binary signals; channel k is bit k of the state.
void AddPlx1RelayStates(TComtrade& C, const TPlx1Samples& S);

// Asks the user which record to load: caption, prompt and the answer text; false
// when the user declined. The windowed program supplies a dialog; without one a
// file of several records cannot be loaded unless the load parameters name one.
using TPlx1RecordQuery = std::function<bool(const std::string& caption, const std::string& prompt,
                                            std::string& answer)>;

class TPlx1Interface : public TRecorderFileInterface {
public:
  std::string FileFormatName() const override { return "PLX1"; }
  std::string FileTypeDscr() const override;
  std::string FileTypeExt() const override { return "*zkl.dat"; }
  TCheckResult CheckFile(TDataStream& data) const override;
  void LoadFromStream(TComtrade& comtrade, const TStringArray& fileNames, const std::string& loadParams,
                      TStreamArray& streams, const TMsgOut& msgOut) const override;

  // The byte sum of bytes 0..4089 equals the stored sum.
  static bool CheckRecord(std::string_view record);
  // The packed start time; throws when it is no valid date and time.
  static TUsTime UnPackTime(uint16_t w1, uint16_t w2, uint16_t w3);
  // The relay name, bytes outside 33..126 shown as ".".
  static std::string NameToStr(std::string_view name);

  TPlx1RecordQuery OnSelectRecord;
};

// Sets the record query of the registered PLX1 format (when it is registered).
void SetPlx1RecordQuery(TPlx1RecordQuery query);

}  // namespace corvanta
