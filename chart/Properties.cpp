#include "Properties.h"

#include <mutex>
#include <set>

#include "ChartTexts.h"
#include "XmlLightFormat.h"

namespace corvanta {

const std::array<const char*, 3> LabelKindKeys = {"FULL_LABEL", "SHORT_LABEL", "NO_LABEL"};

const TPropKey* TPropKey::Share(TPropKey Key) {
  static std::mutex lock;
  static std::set<TPropKey> keys;
  std::lock_guard hold(lock);
  return &*keys.insert(std::move(Key)).first;
}

const std::string* ShareText(std::string_view Text) {
  static std::mutex lock;
  static std::set<std::string, std::less<>> texts;
  std::lock_guard hold(lock);
  auto it = texts.find(Text);
  if (it == texts.end()) it = texts.emplace(Text).first;
  return &*it;
}

void TProperty::SetNameValue(std::string_view AName, std::string_view AValue) {
  TPropKey key = *FKey;
  key.Name = AName;
  FKey = TPropKey::Share(std::move(key));
  Value = AValue;
  Visible = true;
  FLabel = nullptr;
}

void TProperty::SetKeys(std::string_view LabelKey, std::string_view ShortLabelKey, bool UseDictionary) {
  FKey = TPropKey::Share({FKey->Name, std::string(LabelKey), std::string(ShortLabelKey), UseDictionary});
}

void TProperty::UpdateLabel() {
  if (!FKey->UseDictionary) return;
  SetLabel(ChartText(FKey->LabelKey));
  SetShortLabel(ChartText(FKey->ShortLabelKey));
}

TProperties::TProperties(TItemFactory ItemClass) : FItemClass(ItemClass) {}

TProperty* TProperties::Find(std::string_view Name) const {
  // Compared in upper case with the Polish letters, as every name lookup of the suite.
  for (const auto& p : FItems)
    if (XmlSameText(p->Name(), Name)) return p.get();
  return nullptr;
}

TProperty* TProperties::Add(std::string_view Name) {
  FItems.push_back(FItemClass());
  FItems.back()->SetNameValue(Name, "");
  return FItems.back().get();
}

TProperty* TProperties::FindOrAdd(std::string_view Name, bool& Added) {
  TProperty* p = Find(Name);
  Added = p == nullptr;
  return p ? p : Add(Name);
}

std::string TProperties::AsText(bool WithLabels, std::string_view Separator, bool OnlyVisible) const {
  std::string result;
  for (const auto& p : FItems) {
    if (OnlyVisible && !p->Visible) continue;
    if (!result.empty()) result += Separator;
    if (WithLabels) result += p->GetLabel() + ": ";
    result += p->Value;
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
