#pragma once
// The recording editor's decisions without widgets: its language group, the rows of
// the channel list, deleting and moving channels, writing back the channel panel.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Comtrade.h"
#include "Exception.h"

namespace corvanta {

// The unit's start-up: its language group and its version line. Once per program run.
void InitComtradeEditUnit();
// The language group "ComtradeEditUnit" with its Polish texts, unless it is there.
void AddComtradeEditLanguageGroup();
// A text of the group in the current language.
std::string CeText(std::string_view key);

// One row of the channel list: "A1".. for analog channels, "C1".. for digital ones.
struct TChannelRow {
  std::string Caption;
  std::vector<std::string> Columns;  // name, description, unit, primary and secondary range
  bool Visible = false;
  bool Analog = false;
  int Index = 0;  // in its own list
  TSygDescr* Channel = nullptr;
};
std::vector<TChannelRow> ChannelRows(const TComtrade& c, char decimalSep);

// " <device id>: <station>", the caption of a recording's device tab.
std::string DeviceTabCaption(const TComtrade& c);

// text broken at every CR and at every LF (so CR LF leaves an empty line between).
std::vector<std::string> BreakLines(std::string_view text);

// Channels of either list as the operations below need them.
bool IsAnalog(const TSygDescr* ch);
int ChannelIndex(const TComtrade& c, const TSygDescr* ch);  // -1 when not in its list

enum class TDeleteAnswer { Yes, No, Cancel, YesToAll };

// Keeps every channel deleted in the editor until the editor goes, so that a chart
// that still points at one can let go of it first.
class TChannelEditor {
public:
  // Takes ch out of its list at once; the object stays alive here.
  void Delete(TComtrade& c, TSygDescr* ch);
  // Deletes channels (given in row order) from the last to the first, asking before
  // each until Yes to all; Cancel stops. Each deletion redraws while questions are
  // still asked. Returns how many were deleted.
  int DeleteChannels(TComtrade& c, const std::vector<TSygDescr*>& channels,
                     const std::function<TDeleteAnswer(const std::string& name)>& ask);
  // Moves dragged to target's place within one list; false when the two belong to
  // different classes (or either is not in c).
  static bool CanDrop(const TComtrade& c, const TSygDescr* dragged, const TSygDescr* target);
  bool Move(TComtrade& c, TSygDescr* dragged, TSygDescr* target);
  size_t DeletedCount() const { return FDeleted.size(); }

private:
  std::vector<std::unique_ptr<TSygDescr>> FDeleted;
};

// What the channel panel holds for writing back.
struct TChannelPanelTexts {
  std::string Name;
  std::string Opis;
  uint32_t PenColor = 0;
  uint32_t BackColor = 0;
  std::string Unit;
  std::string PrimaryRange;
  std::string SecondaryRange;
};
// Which range edit the panel lets the user change: the primary range of a channel of
// secondary values, the secondary range of one of primary values.
inline bool PrimaryRangeEditable(const TAnalogDescr& a) { return a.PS == svSecoundary; }

class EConvertError : public Exception {
public:
  using Exception::Exception;
};
// Writes name, description, both colours and, for an analog channel, the unit and the
// editable range, in that order; a range text that does not parse throws
// EConvertError after the others were written.
void WriteChannelPanel(TSygDescr& ch, const TChannelPanelTexts& t, char decimalSep);

// A number as the editor shows it (the shortest general form, user's separator).
std::string FloatText(double v, char decimalSep);

}  // namespace corvanta
