#pragma once
// The event log as the events window holds it, without widgets: portions read from the
// device merged by event number, descriptions from the device's event definitions, the
// order by a chosen column, and the texts of the cells, the text file and the saved
// events file.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "DateTime.h"

namespace corvanta {

class TXEventList;
class TDoObject;
class TXEvDefList;

struct TLEvent {
  int32_t Id = 0;
  int32_t Code = 0;
  int32_t Priority = 0;
  std::string Description;
  std::string Status;
  TDateTime Time = 0;
};

class TEventList {
public:
  // Replace empties the list first; otherwise events whose number is listed already
  // are not added again but take the texts of this reply (a language switch reads them
  // anew). Descriptions, status and priority come from Defs when it defines the code.
  // Sorts the list. Returns the number of events taken.
  size_t AddEventList(bool Replace, const TXEventList& List, const TXEvDefList* Defs);
  void Sort();
  // The same column again turns the order round; another column sorts descending.
  void HeaderClick(int Column);
  // The text of a cell (empty outside the list); Red when the event has a priority.
  std::string CellText(int Row, int Col, bool& Red) const;
  // The list as text lines "%4u %4u %s   %-*s %s", in code page 1250, CR LF ended.
  std::string TextFile() const;
  // The list as an events file ("EVENTS_LIST", one item per event in list order).
  std::unique_ptr<TXEventList> ToXml() const;
  size_t Count() const { return Events.size(); }

  std::vector<TLEvent> Events;
  int32_t MaxId = -1;
  int32_t MinId = -1;
  int SortColumn = 0;
  bool SortAscending = false;

private:
  // The order of SortColumn and SortAscending: the newest number first at the start.
  std::function<bool(const TLEvent&, const TLEvent&)> Less() const;
  std::unordered_set<int32_t> FIds;
};

// Whether the reply of an EVENTS_GET job replaces the list: a read of all events
// (start -1, count 0).
bool EventsReadReplaces(const TDoObject& Job);
// The information line after a portion ("\n" is the pane's level marker).
std::string EventsInfoText(size_t Received, size_t Added, size_t Total);

}  // namespace corvanta
