/*
 * Queues device jobs in owning lists and turns each job's command text into the fields its
 * handlers read. A job is parsed when it is made, gets its id on entering a list and is marked
 * busy by TakeItem while the list still owns it. Extract then hands ownership back, whereas
 * Delete, Remove and Purge free the item. Each way in or out calls Entered or Left, from which
 * TDoList keeps its count of downloads.
 */
#include "DoObj.h"

#include <algorithm>

#include "ModuleVersions.h"

namespace corvanta {

// ---- TCriticalList ------------------------------------------------------------------------

size_t TCriticalList::Count() const {
  std::lock_guard guard(FLock);
  return FItems.size();
}

TCriObject* TCriticalList::GetItem(size_t i) const {
  std::lock_guard guard(FLock);
  return i < FItems.size() ? FItems[i].get() : nullptr;
}

void TCriticalList::Add(std::unique_ptr<TCriObject> Item) {
  std::lock_guard guard(FLock);
  // Add and Insert share the counter, so ids start at 1 and follow the order of entry, not the
  // position in the list.
  Item->Id = ++FCounter;
  // Has to come before the move, which leaves Item null.
  Entered(*Item);
  FItems.push_back(std::move(Item));
}

size_t TCriticalList::Insert(size_t Index, std::unique_ptr<TCriObject> Item) {
  {
    std::lock_guard guard(FLock);
    Item->Id = ++FCounter;
    // With a busy item in front, Insert(0) returns 1, which InsertFirst reports as false.
    if (Index == 0 && !FItems.empty() && FItems[0]->Busy) Index = 1;
    // An index past the end appends: 9 in a list of three becomes 3.
    Index = std::min(Index, FItems.size());
    Entered(*Item);
    FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(Index), std::move(Item));
  }
  // Called after the inner block has released the lock taken here, so an override does not run
  // under it unless the caller holds Guard().
  Changed();
  return Index;
}

void TCriticalList::Exchange(size_t i, size_t j) {
  std::lock_guard guard(FLock);
  if (i < FItems.size() && j < FItems.size()) std::swap(FItems[i], FItems[j]);
}

TCriObject* TCriticalList::TakeItem(size_t i) {
  std::lock_guard guard(FLock);
  if (i >= FItems.size()) return nullptr;
  // The mark keeps the item from Purge and, in first place, from being displaced by Insert.
  FItems[i]->Busy = true;
  return FItems[i].get();
}

TCriObject* TCriticalList::FindById(int32_t Id) const {
  std::lock_guard guard(FLock);
  for (const auto& item : FItems)
    if (item->Id == Id) return item.get();
  return nullptr;
}

std::unique_ptr<TCriObject> TCriticalList::Extract(TCriObject* Item) {
  std::unique_ptr<TCriObject> result;
  {
    std::lock_guard guard(FLock);
    auto it = std::find_if(FItems.begin(), FItems.end(), [Item](const auto& p) { return p.get() == Item; });
    if (it == FItems.end()) return nullptr;
    result = std::move(*it);
    FItems.erase(it);
    result->Busy = false;
    Left(*result);
  }
  Changed();
  return result;
}

// Neither Delete nor Remove looks at Busy; Purge asks CanPurge before it deletes.
void TCriticalList::Delete(size_t i) {
  std::lock_guard guard(FLock);
  if (i >= FItems.size()) return;
  BeforeDelete(*FItems[i]);
  // The item must still exist here, because TDoList reads its container and name to find the
  // count; the erase frees it.
  Left(*FItems[i]);
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
}

void TCriticalList::Remove(TCriObject* Item) {
  std::lock_guard guard(FLock);
  auto it = std::find_if(FItems.begin(), FItems.end(), [Item](const auto& p) { return p.get() == Item; });
  if (it == FItems.end()) return;
  BeforeDelete(**it);
  Left(**it);
  FItems.erase(it);
}

void TCriticalList::Purge() {
  std::lock_guard guard(FLock);
  // Going backwards, an erase shifts only items already visited. Delete takes the lock again,
  // which the recursive mutex allows.
  for (size_t i = FItems.size(); i-- > 0;)
    if (CanPurge(*FItems[i])) Delete(i);
}

// ---- TDoObject ----------------------------------------------------------------------------

TDoObject::TDoObject(TDoTarget ATarget, std::string_view ACommand, std::string_view ACaption)
    : Target(ATarget), FCaption(ACaption) {
  SetCommand(ACommand);
}

namespace {
// Which parameter of a command is which field of its job (-1: none).
struct TFieldPlaces {
  TCommand Code;
  int Contener, Remote, Local, Binary;
};
// Positions differ between commands: cmREC_READ has the remote name at 1 and the local one at 2,
// cmFILE_READ has the local name at 0 and the remote one at 1.
constexpr TFieldPlaces kFieldPlaces[] = {
    {cmREC_READ, 0, 1, 2, 3},
    {cmREC_READLIST, 0, -1, -1, -1},
    {cmREC_READARCHIWFOLDERS, 0, -1, -1, -1},
    {cmREC_READARCHIWLIST, 0, -1, -1, -1},
    {cmREC_DELARCHIWDAY, 0, -1, -1, -1},
    {cmREC_BUILDONEARCHIWSPS, 0, -1, -1, -1},
    {cmREC_ACK, 0, 1, -1, -1},
    {cmREC_SHIFTTOARCHIW, 0, 1, -1, -1},
    {cmREC_DELFILE, 0, 1, -1, -1},
    {cmEVENTS_GET, 0, -1, -1, -1},
    {cmFILE_READ, -1, 1, 0, -1},
    {cmFILE_WRITE, -1, 1, 0, -1},
};

std::string ParamAt(const std::vector<std::string>& Params, int i) {
  // A parameter left out reads as empty, so a cmREC_READ with only three gets Binary false.
  return i >= 0 && static_cast<size_t>(i) < Params.size() ? Params[static_cast<size_t>(i)] : std::string();
}
}  // namespace

void TDoObject::SetCommand(std::string_view Text) {
  TCmdParser parser;
  parser.LoadFromCommand(Text);
  // Parsing is finished before the lock is taken, so readers wait only for the copying.
  std::lock_guard guard(FLock);
  FCommandText.assign(Text);
  FCommandName = parser.CommandName();
  FCommandAsText = parser.BildCommandAsText();
  FCommandCode = parser.Command();
  FParams = parser.Params;
  for (const TFieldPlaces& f : kFieldPlaces) {
    if (f.Code != FCommandCode) continue;
    Contener = ParamAt(FParams, f.Contener);
    RemoteName = ParamAt(FParams, f.Remote);
    LocalName = ParamAt(FParams, f.Local);
    Binary = ParamAt(FParams, f.Binary) == "1";
  }
}

std::string TDoObject::GetErrStr() const {
  // The returned copy is made under the lock, so a write from another thread cannot change it
  // halfway.
  std::lock_guard guard(FLock);
  return FErrStr;
}
std::string TDoObject::GetOutStr() const {
  std::lock_guard guard(FLock);
  return FOutStr;
}
std::string TDoObject::GetCaption() const {
  std::lock_guard guard(FLock);
  return FCaption;
}
std::string TDoObject::GetCommand() const {
  std::lock_guard guard(FLock);
  return FCommandText;
}
std::string TDoObject::GetCommandName() const {
  std::lock_guard guard(FLock);
  return FCommandName;
}
std::string TDoObject::GetCommandAsText() const {
  std::lock_guard guard(FLock);
  return FCommandAsText;
}
double TDoObject::GetProgress() const {
  std::lock_guard guard(FLock);
  return FProgress;
}
void TDoObject::SetErrStr(std::string_view S) {
  std::lock_guard guard(FLock);
  FErrStr.assign(S);
}
void TDoObject::SetOutStr(std::string_view S) {
  std::lock_guard guard(FLock);
  FOutStr.assign(S);
}
void TDoObject::SetOutStr(std::string&& S) {
  std::lock_guard guard(FLock);
  FOutStr = std::move(S);
}
void TDoObject::SetProgress(double Value) {
  std::lock_guard guard(FLock);
  FProgress = Value;
}

void TDoObject::StartRun() { StartTick = TickCount(); }
void TDoObject::EndRun() { EndTick = TickCount(); }

// ---- TDoList ------------------------------------------------------------------------------

bool TDoList::CanPurge(const TCriObject& Item) const {
  return !Item.Busy && !static_cast<const TDoObject&>(Item).Sync;
}

void TDoList::ReleaseJobs(const std::vector<int32_t>& Ids) {
  std::lock_guard guard(FLock);
  for (int32_t id : Ids) {
    if (id < 0) continue;
    // The lock held over the whole loop keeps the item alive, and TakeItem out, between this
    // look-up and the removal.
    TCriObject* item = FindById(id);
    if (item && CanPurge(*item)) Remove(item);
  }
}

bool TDoList::HoldsDownload(const std::string& Contener, const std::string& RemoteName) const {
  std::lock_guard guard(FLock);
  // Presence alone is the answer, since Left erases an entry whose count reaches zero.
  return FDownloads.count({Contener, RemoteName}) > 0;
}

void TDoList::Entered(TCriObject& Item) {
  const auto& job = static_cast<const TDoObject&>(Item);
  if (job.GetCode() == cmREC_READ) ++FDownloads[{job.Contener, job.RemoteName}];
}

void TDoList::Left(TCriObject& Item) {
  const auto& job = static_cast<const TDoObject&>(Item);
  if (job.GetCode() != cmREC_READ) return;
  auto it = FDownloads.find({job.Contener, job.RemoteName});
  // With the same download queued twice the count is 2: the first to leave makes it 1 and
  // HoldsDownload stays true, the second erases the entry.
  if (it != FDownloads.end() && --it->second <= 0) FDownloads.erase(it);
}

void InitDoObj() { RegisterModuleVersion("$Id: DoObj.cpp device jobs and job lists $"); }

}  // namespace corvanta
