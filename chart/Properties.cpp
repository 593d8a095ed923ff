#include "Properties.h"

#include "ChartTexts.h"
#include "XmlLightFormat.h"

namespace corvanta {

const std::array<const char*, 3> LabelKindKeys = {"FULL_LABEL", "SHORT_LABEL", "NO_LABEL"};

void TProperty::SetNameValue(std::string_view AName, std::string_view AValue) {
  Name = AName;
  Value = AValue;
  Visible = true;
  LabelSet = false;
}

void TProperty::SetLabel(std::string_view Text) {
  Label = Text;
  LabelSet = true;
}

void TProperty::SetShortLabel(std::string_view Text) {
  ShortLabel = Text;
  ShortLabelSet = true;
}

void TSignalProp::UpdateLabel() {
  if (!UseDictionary) return;
  SetLabel(ChartText(LabelKey));
  SetShortLabel(ChartText(ShortLabelKey));
}

TProperties::TProperties(TItemFactory ItemClass) : FItemClass(ItemClass) {}

TProperty* TProperties::Find(std::string_view Name) const {
  // Compared in upper case with the Polish letters, as every name lookup of the suite.
  for (const auto& p : FItems)
    if (XmlSameText(p->Name, Name)) return p.get();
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
  auto* p = static_cast<TSignalProp*>(Props.Add(Name));
  p->UseDictionary = UseDictionary;
  p->LabelKey = LabelKey;
  p->ShortLabelKey = ShortLabelKey;
  return p;
}

void UpdatePropLabels(TProperties& Props) {
  for (size_t i = 0; i < Props.Count(); ++i)
    if (auto* p = dynamic_cast<TSignalProp*>(Props.GetItem(i))) p->UpdateLabel();
}

std::string CaptionByKind(const TProperty& Property, TLabelKind Kind) {
  switch (Kind) {
    case lkFull: return Property.GetLabel();
    case lkShort: return Property.GetShortLabel();
    default: return "";
  }
}

}  // namespace corvanta
