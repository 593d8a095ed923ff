/*
 * Keeps the device's events as one list without repeats across merged portions, ordered by a
 * chosen column, and turns it into cell texts, a text file or an events file. AddEventList takes
 * each portion in: FIds tells new numbers from listed ones, Describe fills the texts, and the
 * result is merged into the existing order. Less supplies that order to the merge and to Sort, so
 * both follow SortColumn and SortAscending. Events must already be in that order when a portion
 * arrives, so code that sets the sort fields directly has to call Sort first.
 */
#include "EventsFormList.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "Cp1250.h"
#include "DoObj.h"
#include "DotNumber.h"
#include "FormatText.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "PaneMarkup.h"
#include "SettingsTools.h"
#include "PublicCommands.h"
#include "XmlTools.h"

namespace corvanta {

namespace {

// Three-way comparison of two events by Column; ties of codes and texts go by number.
int CompareBy(int Column, const TLEvent& A, const TLEvent& B) {
  // Comparing instead of subtracting keeps extreme numbers from overflowing.
  auto cmp = [](const auto& X, const auto& Y) { return X < Y ? -1 : (Y < X ? 1 : 0); };
  switch (Column) {
    case 0: return cmp(A.Id, B.Id);
    case 1: return A.Code != B.Code ? cmp(A.Code, B.Code) : cmp(A.Id, B.Id);
    case 2: return cmp(A.Time, B.Time);
    case 3: {
      // Texts compare byte by byte, not by the alphabet of a language.
      const int c = A.Description.compare(B.Description);
      return c != 0 ? (c < 0 ? -1 : 1) : cmp(A.Id, B.Id);
    }
    case 4: {
      const int c = A.Status.compare(B.Status);
      return c != 0 ? (c < 0 ? -1 : 1) : cmp(A.Id, B.Id);
    }
    // An unknown column makes all events equal, and the stable sort then leaves their order alone.
    default: return 0;
  }
}

// The texts of an event: the device's (or the driver's) text, replaced by its definition.
void Describe(TLEvent& Ev, const TXEvent& X, const TXEvDefList* Defs) {
  Ev.Description = X.Text;
  // Status and priority are reset first, so that a code without a definition does not keep those
  // of an earlier reading.
  Ev.Status.clear();
  Ev.Priority = 0;
  if (const TXEvDef* def = Defs ? Defs->FindEv(X.Code) : nullptr) {
    Ev.Description = def->Txt;
    Ev.Status = def->Status;
    Ev.Priority = def->Priority;
  }
}

}  // namespace

size_t TEventList::AddEventList(bool Replace, const TXEventList& List, const TXEvDefList* Defs) {
  if (Replace) {
    Events.clear();
    FIds.clear();
  }
  const size_t listed = Events.size();
  Events.reserve(listed + List.ChildCount());
  FIds.reserve(listed + List.ChildCount());
  size_t taken = 0;
  // Listed events read again take their texts anew (another language, new definitions).
  std::unordered_map<int32_t, const TXEvent*> again;
  for (size_t i = 0; i < List.ChildCount(); ++i) {
    const TXEvent* x = List.GetItem(i);
    const int32_t id = x->ID();
    // A set of the listed numbers: a portion costs its own length, not the list's.
    if (!FIds.insert(id).second && !Replace) {
      // emplace keeps the first event of a number, so a later repeat in the same portion changes
      // nothing.
      again.emplace(id, x);
      continue;
    }
    TLEvent ev;
    ev.Id = id;
    ev.Code = x->Code;
    ev.Time = x->Time;
    Describe(ev, *x, Defs);
    Events.push_back(std::move(ev));
    // -1 means that no number has been seen yet.
    if (MaxId == -1 || id > MaxId) MaxId = id;
    if (MinId == -1 || id < MinId) MinId = id;
    ++taken;
  }
  bool renewed = false;
  if (!again.empty())
    for (size_t i = 0; i < listed; ++i)
      if (auto it = again.find(Events[i].Id); it != again.end() && it->second->Code == Events[i].Code) {
        // Only an event with the same number and the same code is described anew; its time stays
        // as it was.
        Describe(Events[i], *it->second, Defs);
        renewed = true;
      }
  // A renewed text may move its event when the list is sorted by a text column.
  if (renewed && (SortColumn == 3 || SortColumn == 4)) {
    // Sorting everything also places the new portion, so the merge below is not needed.
    Sort();
    return taken;
  }
  // The listed events are in order already: only the portion is sorted, then merged
  // (stable, so the order is that of sorting the whole list).
  const auto cmp = Less();
  // With numbers descending, 9 7 listed and 8 10 read, the portion becomes 10 8 and the merge
  // gives 10 9 8 7.
  std::stable_sort(Events.begin() + std::ptrdiff_t(listed), Events.end(), cmp);
  std::inplace_merge(Events.begin(), Events.begin() + std::ptrdiff_t(listed), Events.end(), cmp);
  return taken;
}

std::function<bool(const TLEvent&, const TLEvent&)> TEventList::Less() const {
  return [column = SortColumn, ascending = SortAscending](const TLEvent& A, const TLEvent& B) {
    const int c = CompareBy(column, A, B);
    // Descending tests c > 0 and does not negate the ascending result: equal events must give
    // false both ways, or the sort's ordering rule is broken.
    return ascending ? c < 0 : c > 0;
  };
}

void TEventList::Sort() { std::stable_sort(Events.begin(), Events.end(), Less()); }

void TEventList::HeaderClick(int Column) {
  if (Column == SortColumn) {
    SortAscending = !SortAscending;
  } else {
    SortColumn = Column;
    SortAscending = false;
  }
  Sort();
}

std::string TEventList::CellText(int Row, int Col, bool& Red) const {
  // Red is set before the range check, so the caller gets a defined value even for a row outside
  // the list.
  Red = false;
  if (Row < 0 || static_cast<size_t>(Row) >= Events.size()) return {};
  const TLEvent& e = Events[static_cast<size_t>(Row)];
  Red = e.Priority > 0;
  switch (Col) {
    case 0: return std::to_string(e.Id);
    case 1: return std::to_string(e.Code);
    case 2: return HxDateTimeToStr(e.Time);
    case 3: return e.Description;
    case 4: return e.Status;
    default: return {};
  }
}

std::string TEventList::TextFile() const {
  size_t width = 0;
  // Widths are counted in code page 1250, where a letter is one byte; UTF-8 lengths would push
  // lines with accented letters out of line.
  for (const TLEvent& e : Events) width = std::max(width, Utf8ToCp1250(e.Description).size());
  width += 1;
  std::string out;
  for (const TLEvent& e : Events) {
    char head[64];
    std::snprintf(head, sizeof head, "%4u %4u ", static_cast<unsigned>(e.Id), static_cast<unsigned>(e.Code));
    std::string descr = Utf8ToCp1250(e.Description);
    descr.resize(std::max(descr.size(), width), ' ');
    out += head + HxDateTimeToStr(e.Time) + "   " + descr + " " + Utf8ToCp1250(e.Status) + "\r\n";
  }
  return out;
}

std::unique_ptr<TXEventList> TEventList::ToXml() const {
  auto list = NewNode<TXEventList>();
  for (const TLEvent& e : Events) {
    // Status and priority are not written to the events file.
    TXEvent* x = list->AddItem();
    x->FSetID(e.Id);
    x->Time = e.Time;
    x->Code = e.Code;
    x->Text = e.Description;
  }
  return list;
}

bool EventsReadReplaces(const TDoObject& Job) {
  const std::vector<std::string>& p = Job.Params();
  int32_t start = 0, count = 0;
  // Too few parameters or a text that is no number give false, so the reply is merged.
  return p.size() > 2 && TextToInt(p[1], start) && TextToInt(p[2], count) && start == -1 && count == 0;
}

std::string EventsInfoText(size_t Received, size_t Added, size_t Total) {
  const std::string counts = FormatText(LangText("EventsUnit", "TXT_Received"),
                                        {std::to_string(Received), std::to_string(Added), std::to_string(Total)});
  return PaneLine(TSeverity::Normal, counts);
}

}  // namespace corvanta
