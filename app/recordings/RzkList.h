#pragma once
// What the recordings window shows, without widgets: the recordings of a container or
// of its archive days as the device reports them, the archive days, the row texts,
// the sort order and the status texts.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DateTime.h"

namespace corvanta {

// A recording's time as the list shows it; empty where the device gave none.
std::string RecordingTimeText(TDateTime Time);

class IDeviceInterf;
class TRecorderInfoList;
class TRecorderArchiwFolderList;

struct TRzkItem {
  bool Test = false;
  int32_t ID = 0;
  std::string RemoteName;  // RMT_NAME: names the recording in every command
  std::string LocalName;   // PC_FNAME
  TDateTime TriggerTime = 0;
  TDateTime StartTime = 0;
  bool Ack = false;
  TDateTime AckTime = 0;
  std::string Reason;
  int32_t FileSize = 0;
  double Length = 0;
  int32_t Priority = 0;
  bool OnDisk = false;
  std::string ArchivePath;  // the day folder; empty for current recordings
  // The row's texts are out of date: set when an answer changes the item, cleared by
  // the window once it has drawn them (a repeated answer redraws nothing).
  bool Changed = true;
  // Named by the answer being taken (TRzkItemList::TUpdate); the others then go.
  bool Listed = false;
};
class TRecorderInfoItem;

class TRzkItemList {
public:
  TRzkItemList(IDeviceInterf* Device, std::string Contener) : Device(Device), Contener(std::move(Contener)) {}

  size_t Count() const { return FItems.size(); }
  TRzkItem* Items(size_t Index) const { return FItems[Index].get(); }
  // Items are told apart by test flag and ID within their archive day (ArchivePath,
  // empty for current recordings): two days may hold recordings of the same number.
  TRzkItem* FindItem(bool Test, int32_t ID, const std::string& ArchivePath = {}) const;
  // Items of the answer's day (ArchivePath) missing from the answer go (when asked);
  // the answer's items are updated in place or appended, in answer order.
  void UpdateFromInfo(bool DeleteMissing, const TRecorderInfoList& Info);
  // The same for an answer taken a part at a time: Take each item of the answer in
  // order, then Finish. Meanwhile no item goes and the list is not cleared (its index
  // of the day is held).
  class TUpdate {
  public:
    TUpdate(TRzkItemList& List, bool DeleteMissing, const std::string& ArchivePath);
    void Take(const TRecorderInfoItem& Info);
    void Finish();

  private:
    TRzkItemList& FList;
    bool FDeleteMissing;
    const std::string FArchivePath;
    std::unordered_map<int64_t, TRzkItem*>& FDay;
  };
  void DeleteArchivePath(const std::string& Path);
  void Clear();
  // Every row's words are drawn anew (after a language change).
  void MarkAllChanged();
  // Reads every item's on-disk flag again; true when one changed.
  bool RefreshOnDisk();

  IDeviceInterf* Device;
  std::string Contener;

private:
  static int64_t Key(bool Test, int32_t ID) { return (int64_t(ID) << 1) | (Test ? 1 : 0); }
  bool OnDisk(int32_t ID, const std::string& RemoteName, const std::string& LocalName) const;
  void Reindex();
  std::vector<std::unique_ptr<TRzkItem>> FItems;
  std::unordered_map<std::string, std::unordered_map<int64_t, TRzkItem*>> FByKey;  // by day, then key
};

struct TArchiwFolder {
  std::string Caption, Path;
  bool Loaded = false, Shown = false;
  int32_t Color = 0xFFFFFF;
};

class TArchiwFolderList {
public:
  void LoadFolders(const TRecorderArchiwFolderList& Folders);
  TArchiwFolder* FindFolder(const std::string& Path);
  void MarkLoaded(const std::string& Path);
  void MarkShown(const std::string& Path);
  bool IsShown(const std::string& Path) const;
  // Shown days alternately 0xFFF0FF and 0xF0FFFF in list order, the others white.
  void AssignColours();
  std::vector<TArchiwFolder> Items;
};

// The row texts (sub-items 0..9) of an item: "17T", "TAK", trigger time, length,
// reason, priority, acknowledged, acknowledge time, "%.2f kB", remote name.
constexpr int kRzkCells = 10;
std::vector<std::string> RzkRowTexts(const TRzkItem& Item);
// One of them (Cell 0..9): the list draws each cell as it comes into view.
std::string RzkCellText(const TRzkItem& Item, int Cell);
// A recording's length in seconds as the list and the details show it: whole
// milliseconds, no trailing zeros ("1.5", "0.033"); "-" for 0 when Dash.
std::string RzkLengthText(double Seconds, bool Dash);
// Order of two rows by column Column (0 = "lp.": no order); Descending negates.
int RzkCompare(int Column, bool Descending, const TRzkItem& A, const TRzkItem& B);

// Cells joined by ";" for the clipboard: a cell holding a blank (or a control
// character), ";" or a double quote is quoted, its quotes doubled.
std::string RzkDelimitedText(const std::vector<std::string>& Cells);

// The question before recordings are deleted in the device: Question, then one line per
// recording (its ID as the list shows it and its remote name), the first MaxLines of them
// and then how many more.
std::string RzkDeleteQuestion(const std::string& Question, const std::vector<TRzkItem*>& Items,
                              size_t MaxLines = 15);

// A status-bar panel: text and colour (0xBBGGRR).
struct TRzkPanel {
  std::string Text;
  int32_t Color;
};
struct TRzkState {
  bool WrPresent = false, Wr = false, BlockedPresent = false, Blocked = false, TestPresent = false, Test = false;
  // No connection: what the device last said is no longer known ("???").
  bool Unknown = false;
};
// Panels 1 (state), 2 (block) and 3 (mode).
std::vector<TRzkPanel> RzkStatusPanels(const TRzkState& State);

// Start-up: the language group "RzkListUnit".
void InitRzkList();

}  // namespace corvanta
