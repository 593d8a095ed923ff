/*
 * Stores named properties compactly by keeping what they have in common only once. Keys and
 * captions are shared by address, and a kind, which joins a key, its captions and the hidden flag,
 * is shared by number. Values are reference-counted texts, also found by number. Both number
 * tables are read without a lock, while additions take one. TProperties fills a block of items
 * first and puts further ones on the heap, and each change to a property's kind goes through a
 * changed copy that is shared anew.
 */
#include "Properties.h"

#include <atomic>
#include <bit>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <ostream>
#include <set>
#include <stdexcept>
#include <tuple>

#include "ChartTexts.h"
#include "XmlLightFormat.h"

namespace corvanta {

const std::array<const char*, 3> LabelKindKeys = {"FULL_LABEL", "SHORT_LABEL", "NO_LABEL"};

namespace {

using TKeyView = std::tuple<std::string_view, std::string_view, std::string_view, bool>;
// The view points into the key's own strings, so it must not outlive the key.
TKeyView ViewOf(const TPropKey& Key) { return {Key.Name, Key.LabelKey, Key.ShortLabelKey, Key.UseDictionary}; }

// Orders keys and their views alike (as TPropKey's own order does).
struct TKeyOrder {
  using is_transparent = void;
  bool operator()(const TPropKey& A, const TPropKey& B) const { return A < B; }
  // The mixed comparisons let Share search with a view, so strings are built only for a key that
  // is new.
  bool operator()(const TPropKey& A, const TKeyView& B) const { return ViewOf(A) < B; }
  bool operator()(const TKeyView& A, const TPropKey& B) const { return A < ViewOf(B); }
};

}  // namespace

// Equal arguments give the same address, on which TKindOrder relies. Set nodes do not move and
// none is erased, so the pointer can be kept without the lock.
const TPropKey* TPropKey::Share(std::string_view Name, std::string_view LabelKey, std::string_view ShortLabelKey,
                                bool UseDictionary) {
  static std::mutex lock;
  static std::set<TPropKey, TKeyOrder> keys;
  const TKeyView view{Name, LabelKey, ShortLabelKey, UseDictionary};
  std::lock_guard hold(lock);
  auto it = keys.find(view);
  if (it == keys.end())
    it = keys.insert({std::string(Name), std::string(LabelKey), std::string(ShortLabelKey), UseDictionary}).first;
  return &*it;
}

// As with the keys, a caption once shared is never erased; each distinct one costs memory for the
// rest of the run.
const std::string* ShareText(std::string_view Text) {
  static std::mutex lock;
  static std::set<std::string, std::less<>> texts;
  std::lock_guard hold(lock);
  auto it = texts.find(Text);
  if (it == texts.end()) it = texts.emplace(Text).first;
  return &*it;
}

namespace {

// Numbers given to items kept for the program, and the items they name. The entries
// lie in blocks that double in size (256, 256, 512, ... entries) and never move, so a
// reader of a number it holds needs no lock; the keeper sets each entry under its own
// lock before the number leaves it.
template <class T>
class TNumbered {
public:
  // Number must have been given out before, or its block may not exist yet. The acquire loads pair
  // with the release stores in Set, so the reader sees a finished block and a finished item.
  T* Get(uint32_t Number) const {
    const auto [block, index] = Place(Number);
    return FBlocks[block].load(std::memory_order_acquire)[index].load(std::memory_order_acquire);
  }
  void Set(uint32_t Number, T* Item) {
    const auto [block, index] = Place(Number);
    // Relaxed is enough, as callers of Set hold their table's lock and no other thread can be
    // adding a block.
    std::atomic<T*>* entries = FBlocks[block].load(std::memory_order_relaxed);
    if (!entries) {
      // Blocks 0, 1 and 2 get 256, 256 and 512 entries; the parentheses start them all as null.
      entries = new std::atomic<T*>[size_t{kFirst} << (block ? block - 1 : 0)]();
      FBlocks[block].store(entries, std::memory_order_release);
    }
    entries[index].store(Item, std::memory_order_release);
  }

private:
  static constexpr unsigned kFirstBits = 8;
  static constexpr uint32_t kFirst = uint32_t{1} << kFirstBits;
  // Block 0 holds numbers [0, 256), block b > 0 [256 << (b - 1), 256 << b).
  static std::pair<unsigned, uint32_t> Place(uint32_t Number) {
    // The bit width of Number / 256 is the block: 5 lies in block 0 at 5, 300 in block 1 at 300 -
    // 256 = 44, and 600 in block 2 at 600 - 512 = 88.
    const unsigned block = static_cast<unsigned>(std::bit_width(Number >> kFirstBits));
    return {block, block ? Number - (kFirst << (block - 1)) : Number};
  }

  // Number >> 8 has at most 24 bits, so blocks 0 to 24 cover every 32-bit number.
  std::array<std::atomic<std::atomic<T*>*>, 33 - kFirstBits> FBlocks{};
};

// A text's block: the count of values holding it, its length, then its characters
// and a zero.
struct TTextRep {
  std::atomic<uint32_t> Refs;
  uint32_t Size;
  // The characters follow the header directly, so a rep is valid only inside a block allocated
  // with room for them.
  const char* Chars() const { return reinterpret_cast<const char*>(this) + sizeof(TTextRep); }
  std::string_view View() const { return {Chars(), Size}; }
};

// The program's texts by number; a number freed is given again.
class TTextTable {
public:
  TTextRep* Get(uint32_t Number) const { return FReps.Get(Number); }
  uint32_t Add(TTextRep* Rep) {
    std::lock_guard hold(FLock);
    uint32_t number;
    if (!FFree.empty()) {
      number = FFree.back();
      FFree.pop_back();
    } else {
      // FNext wraps to 0 once the highest number is given; going on would hand out the empty
      // text's number.
      if (FNext == 0) throw std::length_error("TPropText: too many texts");
      number = FNext++;
    }
    FReps.Set(number, Rep);
    return number;
  }
  void Remove(uint32_t Number) {
    std::lock_guard hold(FLock);
    // The entry is cleared before the number can be given again, both under the lock.
    FReps.Set(Number, nullptr);
    FFree.push_back(Number);
  }

private:
  std::mutex FLock;
  TNumbered<TTextRep> FReps;
  uint32_t FNext = 1;  // 0 is the empty text; back to 0 when every number is given
  std::vector<uint32_t> FFree;
};

// Never destroyed: a value in static storage may go after it.
TTextTable& Texts() {
  static TTextTable* table = new TTextTable;
  return *table;
}

// Ordered by the addresses of what the kind shares: each is kept once, so the same
// address is the same key or caption.
struct TKindOrder {
  bool operator()(const TPropKind& a, const TPropKind& b) const {
    // std::less orders pointers to unrelated objects reliably, which the built-in < does not
    // promise.
    std::less<const void*> less;
    if (a.Key != b.Key) return less(a.Key, b.Key);
    if (a.Label != b.Label) return less(a.Label, b.Label);
    if (a.ShortLabel != b.ShortLabel) return less(a.ShortLabel, b.ShortLabel);
    return a.Hidden < b.Hidden;
  }
};

class TKindTable {
public:
  // Takes number 0 for the plain kind: empty key, no captions, not hidden.
  TKindTable() { Share({TPropKey::Share({}, {}, {}, false), nullptr, nullptr, false}); }
  const TPropKind& Get(uint32_t Number) const { return *FKinds.Get(Number); }
  uint32_t Share(const TPropKind& Kind) {
    std::lock_guard hold(FLock);
    // The size is read before the insertion, so a new kind gets the next number: the third one
    // gets 2. A known kind keeps its own.
    const auto [it, added] = FNumbers.try_emplace(Kind, static_cast<uint32_t>(FNumbers.size()));
    // Map nodes stay in place and are never erased, so the address of the key can be published.
    if (added) FKinds.Set(it->second, &it->first);
    return it->second;
  }

private:
  std::mutex FLock;
  std::map<TPropKind, uint32_t, TKindOrder> FNumbers;
  TNumbered<const TPropKind> FKinds;
};

// Never destroyed, as the texts.
TKindTable& Kinds() {
  static TKindTable* table = new TKindTable;
  return *table;
}

}  // namespace

uint32_t TPropKind::Share(const TPropKind& Kind) { return Kinds().Share(Kind); }

const TPropKind& TPropKind::Of(uint32_t Number) { return Kinds().Get(Number); }

TPropText::TPropText(std::string_view Text) {
  if (Text.empty()) return;
  if (Text.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("TPropText: text too long");
  // Header, characters and closing zero share one allocation; "abc" needs four bytes after the
  // header.
  void* block = ::operator new(sizeof(TTextRep) + Text.size() + 1);
  auto* rep = new (block) TTextRep{{1}, static_cast<uint32_t>(Text.size())};
  char* chars = static_cast<char*>(block) + sizeof(TTextRep);
  Text.copy(chars, Text.size());
  chars[Text.size()] = '\0';
  // The destructor does not run for a constructor that throws, so the block has to be freed here.
  try {
    FNumber = Texts().Add(rep);
  } catch (...) {
    rep->~TTextRep();
    ::operator delete(block);
    throw;
  }
}

TPropText::TPropText(const TPropText& Other) noexcept : FNumber(Other.FNumber) {
  // Relaxed suffices: Other holds a count itself, so the text cannot vanish meanwhile.
  if (FNumber) Texts().Get(FNumber)->Refs.fetch_add(1, std::memory_order_relaxed);
}

TPropText& TPropText::operator=(const TPropText& Other) noexcept {
  // The new text is counted before the old one is released with the copy, so self-assignment does
  // no harm.
  TPropText copy(Other);
  std::swap(FNumber, copy.FNumber);
  return *this;
}

TPropText& TPropText::operator=(TPropText&& Other) noexcept {
  // The old text passes to Other and is released when Other is.
  std::swap(FNumber, Other.FNumber);
  return *this;
}

TPropText::~TPropText() {
  if (!FNumber) return;
  TTextRep* rep = Texts().Get(FNumber);
  // fetch_sub returns the count before the call, so 1 means this was the last holder. The ordering
  // makes other threads' earlier reads complete before the block is freed.
  if (rep->Refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Only this value held the number: no one reads it meanwhile.
  Texts().Remove(FNumber);
  rep->~TTextRep();
  ::operator delete(rep);
}

TPropText& TPropText::operator=(std::string_view Text) {
  // An equal text keeps its number and block. Otherwise the new text is built before the old is
  // released, so Text may point into this very value.
  if (str() != Text) *this = TPropText(Text);
  return *this;
}

// The view lasts only as long as some value holds this text.
std::string_view TPropText::str() const { return FNumber ? Texts().Get(FNumber)->View() : std::string_view(); }

std::ostream& operator<<(std::ostream& Out, const TPropText& Text) { return Out << Text.str(); }

void TProperty::SetNameValue(std::string_view AName, std::string_view AValue) {
  const TPropKind& kind = Kind();
  const TPropKey& key = *kind.Key;
  // Keeps the dictionary keys and the short caption, but drops the full caption and makes the
  // property visible. The reference to the old kind stays good, as kinds are never removed.
  SetKind({TPropKey::Share(AName, key.LabelKey, key.ShortLabelKey, key.UseDictionary), nullptr, kind.ShortLabel, false});
  Value = AValue;
}

void TProperty::SetVisible(bool Value) {
  // A kind may serve many properties, so it is copied, changed and shared anew, never edited in
  // place.
  TPropKind kind = Kind();
  kind.Hidden = !Value;
  SetKind(kind);
}

void TProperty::SetLabel(std::string_view Text) {
  TPropKind kind = Kind();
  kind.Label = ShareText(Text);
  SetKind(kind);
}

void TProperty::SetShortLabel(std::string_view Text) {
  TPropKind kind = Kind();
  kind.ShortLabel = ShareText(Text);
  SetKind(kind);
}

void TProperty::SetKeys(std::string_view LabelKey, std::string_view ShortLabelKey, bool UseDictionary) {
  TPropKind kind = Kind();
  // Captions already set stay until UpdateLabel runs.
  kind.Key = TPropKey::Share(kind.Key->Name, LabelKey, ShortLabelKey, UseDictionary);
  SetKind(kind);
}

void TProperty::UpdateLabel() {
  TPropKind kind = Kind();
  // Captions set by hand are kept for keys that do not use the dictionary.
  if (!kind.Key->UseDictionary) return;
  kind.Label = ShareText(ChartText(kind.Key->LabelKey));
  kind.ShortLabel = ShareText(ChartText(kind.Key->ShortLabelKey));
  SetKind(kind);
}

// Once items spill, this holds the block's address as well as the further items. They are
// allocated singly, so pointers to them survive the vector's growth.
struct TProperties::TMore {
  TProperty* Block;
  std::vector<std::unique_ptr<TProperty>> Items;
};

TProperties::~TProperties() {
  // Frees the spilled items only; the block is not freed here.
  if (FSpilled) delete FMore;
}

TProperty* TProperties::Block() const { return FSpilled ? FMore->Block : FBlock; }

size_t TProperties::Count() const { return FBlockCount + (FSpilled ? FMore->Items.size() : 0); }

TProperty* TProperties::GetItem(size_t Index) const {
  // With 4 items in the block, index 5 is Items.at(1). An index past the end raises
  // std::out_of_range on either path.
  if (Index < FBlockCount) return &Block()[Index];
  if (!FSpilled) throw std::out_of_range("TProperties::GetItem");
  return FMore->Items.at(Index - FBlockCount).get();
}

TProperty* TProperties::Find(std::string_view Name) const {
  // Compared in upper case with the Polish letters, as every name lookup of the suite.
  for (size_t i = 0; i < Count(); ++i)
    if (TProperty* p = GetItem(i); XmlSameText(p->Name(), Name)) return p;
  return nullptr;
}

// Does not look for an item of the same name; Find returns the earliest. FindOrAdd avoids
// duplicates.
TProperty* TProperties::Add(std::string_view Name) {
  TProperty* p;
  if (FBlockCount < FBlockSize) {  // the block is full before anything spills
    p = &FBlock[FBlockCount++];
  } else {
    if (!FSpilled) {
      // The block's address is saved before FSpilled is set, because Block() then reads it from
      // here.
      FMore = new TMore{FBlock, {}};
      FSpilled = true;
    }
    p = FMore->Items.emplace_back(std::make_unique<TProperty>()).get();
  }
  p->SetNameValue(Name, "");
  return p;
}

TProperty* TProperties::FindOrAdd(std::string_view Name, bool& Added) {
  TProperty* p = Find(Name);
  Added = p == nullptr;
  return p ? p : Add(Name);
}

std::string TProperties::AsText(bool WithLabels, std::string_view Separator, bool OnlyVisible) const {
  std::string result;
  for (size_t i = 0; i < Count(); ++i) {
    const TProperty* p = GetItem(i);
    if (OnlyVisible && !p->Visible()) continue;
    // The separator depends on the text so far, not on the item's position: without labels, values
    // "", "a", "b" joined by ", " give "a, b".
    if (!result.empty()) result += Separator;
    if (WithLabels) result += p->GetLabel() + ": ";
    result += p->Value.str();
  }
  return result;
}

TSignalProp* AddSignalProp(TProperties& Props, std::string_view Name, std::string_view LabelKey, bool UseDictionary,
                           std::string_view ShortLabelKey) {
  TSignalProp* p = Props.Add(Name);
  // Sets the keys only; the captions are fetched by UpdateLabel.
  p->SetKeys(LabelKey, ShortLabelKey, UseDictionary);
  return p;
}

void UpdatePropLabels(TProperties& Props) {
  for (size_t i = 0; i < Props.Count(); ++i) Props.GetItem(i)->UpdateLabel();
}

std::string CaptionByKind(const TProperty& Property, TLabelKind Kind) {
  switch (Kind) {
    case lkFull: return Property.GetLabel();
    case lkShort: return Property.GetShortLabel();
    default: return "";
  }
}

}  // namespace corvanta
