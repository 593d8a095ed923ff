#pragma once
// What the recording viewer knows without its window: the loaded recordings, their
// binding to a chart (one plot, signal and point set per channel, the same channel of
// one recorder's recordings sharing a signal), the chart's data source, and the way
// the user's view goes back into the recordings and channel edits come back into the
// chart. The window (QvViewComtradeForm.h) shows it and runs the dialogs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ChartTypes.h"
#include "ComtradeChart.h"
#include "ComtradeEx.h"
#include "FaultLoc.h"

namespace corvanta {

class TChartCore;
class TPlot;
class TPointSet;
class TSignal;

// The program settings the viewer reads: the chart settings of the main program and
// where its settings file lives.
struct TQvViewerSettings {
  bool ShowAnalog = true;
  bool ShowDigit = true;
  double AnalogLevel = 0.5;
  bool ZoomLimitOn = true;
  double MaxZoom = 1000.0;
  // The shared view settings file ("vkChart.ini" beside the program settings); empty:
  // none is read or written.
  std::string ChartSettingsFile;
  // The program's fault-locator launch settings.
  TFaultLocCfg FaultLoc;
};

// The main program installs where its settings come from; without one the defaults.
using TQvViewerSettingsSource = std::function<TQvViewerSettings()>;
void SetQvViewerSettingsSource(TQvViewerSettingsSource Source);
TQvViewerSettings QvViewerSettings();

// Names compared as the user reads them: Unicode case folding, so "Faza" matches
// "FAZA" and "Łącze" matches "ŁĄCZE".
bool SameTextFolded(std::string_view A, std::string_view B);

class TQvViewComtradeData {
public:
  // Takes the chart's OnGetVal and OnGetTime; the chart must outlive this object.
  explicit TQvViewComtradeData(TChartCore& Chart);
  // Clears the chart before the recordings go.
  ~TQvViewComtradeData();
  TQvViewComtradeData(const TQvViewComtradeData&) = delete;
  TQvViewComtradeData& operator=(const TQvViewComtradeData&) = delete;

  TChartCore& Chart() { return FChart; }
  TComtradeExList& Recordings() { return FRecordings; }
  int RecordingCount() const { return FRecordings.Count(); }
  // The recording the editor, fault location and the open dialog work on.
  TComtradeEx* First() const { return FRecordings.Count() ? FRecordings.GetItem(0) : nullptr; }
  std::string GetFileName() const;

  TQvViewerSettings Settings;
  TMsgOut MsgOut;
  int LastFormat = -1;
  bool Modified = false;

  // Empties the chart, then the list (recordings freed); modified off.
  void Clear();
  // Replacing what is shown by what was loaded after it: empties the chart, then frees
  // the first Count recordings; modified off.
  void ClearFirst(int Count);
  // Frees the recordings from Index on, loaded but never bound to the chart.
  void DropFrom(int Index);
  // Loads one file (FileFormat: registry index, -1 or out of range: detect; the index of
  // the format that took it on return) into a recording of its own with automatic
  // visibility applied. It touches nothing of a viewer, so it may run on a thread of its
  // own. nullptr when no format took the file; Reason then gets what the formats said.
  // Exceptions of the loader pass on, the recording freed.
  static std::unique_ptr<TComtradeEx> LoadAlone(const std::string& FileName, int& FileFormat,
                                                const TQvViewerSettings& Settings, const TMsgOut& MsgOut,
                                                std::string* Reason = nullptr);
  // Appends a recording LoadAlone gave, taken by the format FileFormat, not yet bound to
  // the chart.
  TComtradeEx* Adopt(std::unique_ptr<TComtradeEx> Recording, int FileFormat);
  // Binds the analog and then the digital channels of a recording.
  void AddRecordingToChart(TComtradeEx& Recording);
  // Binds channels of one recording inside one chart update; FromEditor sets modified.
  void AddChannelsToChart(bool FromEditor, TComtradeEx& Recording, const std::vector<TSygDescr*>& Channels);

  // The chart's data source: one sample and one time by index.
  TComtradeChartBinding& Binding() { return FBinding; }

  // Whether some channel of the given recordings is visible; ShowAll makes every
  // channel of every recording and every plot visible (one chart update).
  static bool AnyChannelVisible(const std::vector<TComtradeEx*>& Recordings);
  void ShowAll();

  // Colours of the chart into the channels. Visibility needs no copy: the channels keep
  // it and their plots ask them (TPointSet::ChannelKeepsVisible).
  void StoreViewToChannels();
  // The selected slice into each recording's view window, and the colours, names,
  // descriptions and units of the chart into the channels.
  void StoreChartToChannels();
  // The slice alone (the view windows).
  void StoreSelectionToViewWindows();
  // The channels' state after editing into the chart; a plot whose channels the editor
  // left shown and hidden shows them all.
  void LoadChannelsToChart();
  // Point sets of channels that are gone removed (emptied signals and plots too),
  // new channels bound, all others updated from their recordings; modified on.
  void RebuildChart();

  // "C:\a\x.cfg + y.cfg + z.cfg*".
  std::string Caption() const;
  // The trigger sources of the recordings, cut to 250 characters.
  std::string ChartTitle() const;

  // A recording's start and trigger as chart times.
  static TChartTime StartOf(const TComtrade& Recording);
  static TChartTime TriggerOf(const TComtrade& Recording);

private:
  // The chart's signals by a hash of station, device and channel name (letter case
  // folded), each name's in chart order: a recording of thousands of channels binds in
  // linear time. Names that meet in a hash are told apart when looked up; a name's first
  // signal is kept in its entry, so an open holds no text and no list per channel.
  struct TSignalsOfName {
    TSignal* First = nullptr;
    std::vector<TSignal*> More;
  };
  using TSignalIndex = std::unordered_map<uint64_t, TSignalsOfName>;
  static void AddToIndex(TSignalIndex& Index, TSignal* Signal);
  TSignalIndex IndexSignals() const;
  TSignal* FindSignal(const TSignalIndex& Index, const TComtradeEx& Recording, const TSygDescr& Channel, bool Analog);
  // MeanFreq: the recording's mean sampling frequency, taken once for all its channels.
  void BindChannel(TSignalIndex& Index, TComtradeEx& Recording, TSygDescr& Channel, bool Analog, double MeanFreq);
  // Updates an existing or new binding from the channel as the rebuild does.
  void RebuildBinding(TPointSet& PointSet, TComtradeEx& Recording, TSygDescr& Channel, bool Analog);
  // Every plot's channels take what the plot shows (TPlot::SettleVisible).
  void SettleVisibility();

  TChartCore& FChart;
  TComtradeChartBinding FBinding;
  TComtradeExList FRecordings;
};

}  // namespace corvanta
