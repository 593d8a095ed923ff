#include "Properties.h"

#include <atomic>
#include <functional>
#include <limits>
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
TKeyView ViewOf(const TPropKey& Key) { return {Key.Name, Key.LabelKey, Key.ShortLabelKey, Key.UseDictionary}; }

// Orders keys and their views alike (as TPropKey's own order does).
struct TKeyOrder {
  using is_transparent = void;
  bool operator()(const TPropKey& A, const TPropKey& B) const { return A < B; }
  bool operator()(const TPropKey& A, const TKeyView& B) const { return ViewOf(A) < B; }
  bool operator()(const TKeyView& A, const TPropKey& B) const { return A < ViewOf(B); }
};

}  // namespace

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

const std::string* ShareText(std::string_view Text) {
  static std::mutex lock;
  static std::set<std::string, std::less<>> texts;
  std::lock_guard hold(lock);
  auto it = texts.find(Text);
  if (it == texts.end()) it = texts.emplace(Text).first;
  return &*it;
}

const TPropKind* TPropKind::Share(const TPropKind& Kind) {
  // Ordered by the addresses of what the kind shares: each is kept once, so the same
  // address is the same key or caption.
  auto order = [](const TPropKind& a, const TPropKind& b) {
    std::less<const void*> less;
    if (a.Key != b.Key) return less(a.Key, b.Key);
    if (a.Label != b.Label) return less(a.Label, b.Label);
    if (a.ShortLabel != b.ShortLabel) return less(a.ShortLabel, b.ShortLabel);
    return a.Hidden < b.Hidden;
  };
  static std::mutex lock;
  static std::set<TPropKind, decltype(order)> kinds(order);
  std::lock_guard hold(lock);
  return &*kinds.insert(Kind).first;
}

TPropText::TPropText(std::string_view Text) {
  if (Text.empty()) return;
  if (Text.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("TPropText: text too long");
  void* block = ::operator new(sizeof(TRep) + Text.size() + 1);
  FRep = new (block) TRep{{1}, static_cast<uint32_t>(Text.size())};
  char* chars = static_cast<char*>(block) + sizeof(TRep);
  Text.copy(chars, Text.size());
  chars[Text.size()] = '\0';
}

TPropText::TPropText(const TPropText& Other) noexcept : FRep(Other.FRep) {
  if (FRep) FRep->Refs.fetch_add(1, std::memory_order_relaxed);
}

TPropText& TPropText::operator=(const TPropText& Other) noexcept {
  TPropText copy(Other);
  std::swap(FRep, copy.FRep);
  return *this;
}

TPropText& TPropText::operator=(TPropText&& Other) noexcept {
  std::swap(FRep, Other.FRep);
  return *this;
}

TPropText::~TPropText() {
  if (!FRep || FRep->Refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  FRep->~TRep();
  ::operator delete(FRep);
}

TPropText& TPropText::operator=(std::string_view Text) {
  if (str() != Text) *this = TPropText(Text);
  return *this;
}

std::ostream& operator<<(std::ostream& Out, const TPropText& Text) { return Out << Text.str(); }

const TPropKind* TProperty::NoKind() {
  static const TPropKind* none = TPropKind::Share({TPropKey::Share({}, {}, {}, false), nullptr, nullptr, false});
  return none;
}

void TProperty::SetNameValue(std::string_view AName, std::string_view AValue) {
  const TPropKey& key = *FKind->Key;
  FKind = TPropKind::Share(
      {TPropKey::Share(AName, key.LabelKey, key.ShortLabelKey, key.UseDictionary), nullptr, FKind->ShortLabel, false});
  Value = AValue;
}

void TProperty::SetVisible(bool Value) {
  TPropKind kind = *FKind;
  kind.Hidden = !Value;
  FKind = TPropKind::Share(kind);
}

void TProperty::SetLabel(std::string_view Text) {
  TPropKind kind = *FKind;
  kind.Label = ShareText(Text);
  FKind = TPropKind::Share(kind);
}

void TProperty::SetShortLabel(std::string_view Text) {
  TPropKind kind = *FKind;
  kind.ShortLabel = ShareText(Text);
  FKind = TPropKind::Share(kind);
}

void TProperty::SetKeys(std::string_view LabelKey, std::string_view ShortLabelKey, bool UseDictionary) {
  const TPropKey* key = TPropKey::Share(FKind->Key->Name, LabelKey, ShortLabelKey, UseDictionary);
  TPropKind kind = *FKind;
  kind.Key = key;
  FKind = TPropKind::Share(kind);
}

void TProperty::UpdateLabel() {
  const TPropKey& key = *FKind->Key;
  if (!key.UseDictionary) return;
  TPropKind kind = *FKind;
  kind.Label = ShareText(ChartText(key.LabelKey));
  kind.ShortLabel = ShareText(ChartText(key.ShortLabelKey));
  FKind = TPropKind::Share(kind);
}

struct TProperties::TMore {
  TProperty* Block;
  std::vector<std::unique_ptr<TProperty>> Items;
};

TProperties::~TProperties() {
  if (FSpilled) delete FMore;
}

TProperty* TProperties::Block() const { return FSpilled ? FMore->Block : FBlock; }

size_t TProperties::Count() const { return FBlockCount + (FSpilled ? FMore->Items.size() : 0); }

TProperty* TProperties::GetItem(size_t Index) const {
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

TProperty* TProperties::Add(std::string_view Name) {
  TProperty* p;
  if (FBlockCount < FBlockSize) {  // the block is full before anything spills
    p = &FBlock[FBlockCount++];
  } else {
    if (!FSpilled) {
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
    if (!result.empty()) result += Separator;
    if (WithLabels) result += p->GetLabel() + ": ";
    result += p->Value.str();
  }
  return result;
}

TSignalProp* AddSignalProp(TProperties& Props, std::string_view Name, std::string_view LabelKey, bool UseDictionary,
                           std::string_view ShortLabelKey) {
  TSignalProp* p = Props.Add(Name);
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
