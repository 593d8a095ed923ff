#pragma once
// What the older recording viewer does, without widgets: the recording it owns, loading
// with its outcome and message texts, refilling the chart panel, the program's chart
// settings, the measurement block taken into the recording's view window, and saving.
// TViewComtradeForm shows the outcome and asks the user.
#include <functional>
#include <memory>
#include <string>

#include "Comtrade.h"
#include "WykresModel.h"

namespace corvanta {

class TComtradeEx;
class TComtrToWykr;

// The program's chart settings that the older viewer uses.
struct TWykresGraphCfg {
  bool ShowAnalog = true;
  bool ShowDigit = true;
  double AnalogLevel = 0.5;  // percent of range
  bool ShowPoint = true;
  double EquLength = 20.0;   // ms, one period
  bool EquFragment = true;
  bool ConnectByLine = true;
};

// The save dialog's presets, and the user's choices after it.
struct TViewSaveChoice {
  std::string FileName;
  int FilterIndex = 1;  // 1 COMTRADE, 2 CSV
  bool VisibleOnlyEnabled = false;
  bool VisibleOnly = false;
  bool TimeSliceEnabled = false;
  bool TimeSlice = false;
  bool Isa = false;
  int DataFormat = 0;  // TDataFileFormat
  TDataMode CsvDataType = dmPrimary;
  char CsvDecimalSeparator = '.';  // the user's, for CSV cells
};

using TViewMsgOut = std::function<void(const std::string& Text)>;

// Where every older viewer takes the program's chart settings from (the main program
// sets it at start; without it the defaults hold).
void SetWykresGraphCfgSource(std::function<TWykresGraphCfg()> Source);

// Texts of the language group "ViewComtradeUnit" (added when missing) and the unit's
// version line (listed once); every new viewer calls it.
void InitViewComtradeUnit();
std::string VcText(std::string_view Key);

class TViewComtradeModel {
 public:
  // okCancelled: the user stopped the load; nothing changed.
  enum TOpenKind { okOpened, okNotRecognized, okFailed, okCancelled };
  struct TOpenResult {
    TOpenKind Kind = okFailed;
    bool VarRate = false;  // opened without a constant sampling rate
    std::string BoxText;   // the message box's text (warning or error), empty for none
  };

  explicit TViewComtradeModel(TWykresModel& Panel);
  ~TViewComtradeModel();

  TComtradeEx& Recording() { return *FRecording; }
  TComtrToWykr& Converter() { return *FConverter; }
  // The registry index of the last format that loaded (-1: none yet).
  int LastFormat = -1;
  // The chart settings of this viewer, asked at every use; when not set, the program's
  // (SetWykresGraphCfgSource).
  std::function<TWykresGraphCfg()> GraphCfg;

  // Loads FileName trying FileFormat first; the loader's lines go to MsgOut with "\n",
  // an exception's message with "\e\n" (okFailed). The file is read beside the recording
  // shown, which it replaces only once it has loaded: a load that fails or that
  // Cancelled() stops (okCancelled, nothing said) leaves it as it was. Opened recordings
  // get the automatic visibility of the chart settings; the panel is not refilled here.
  TOpenResult Load(const std::string& FileName, int FileFormat, const TViewMsgOut& MsgOut,
                   const std::function<bool()>& Cancelled = {});
  // Refills the panel and applies the chart settings; returns the warning line for
  // channels without a band when their number changed since the recording was loaded
  // ("" otherwise).
  std::string Refill();
  void ApplyGraphCfg();

  // The block from sample First to Last becomes the recording's view window (seconds).
  void SetPomiarBlok(int First, int Last);
  // The recording holds valid data (saving the display settings makes sense).
  bool HasValidData() const;

  TViewSaveChoice SavePresets() const;
  // Saves as the choice says; errors propagate as exceptions.
  void Save(const TViewSaveChoice& Choice);

  static TColorMode NextColorMode(TColorMode Mode);

 private:
  TWykresGraphCfg Cfg() const;
  // Recording becomes the one shown, in place of the one before.
  void Adopt(std::unique_ptr<TComtradeEx> Recording);

  TWykresModel& FPanel;
  std::unique_ptr<TComtradeEx> FRecording;
  std::unique_ptr<TComtrToWykr> FConverter;
  int FLeftOutSaid = 0;
};

}  // namespace corvanta
