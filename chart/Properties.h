#pragma once
// Named values that plots, signals and point sets describe themselves with.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ChartTypes.h"

namespace corvanta {

// What many properties share: the name and the dictionary keys of their captions.
// Kept once for the program (Share), since a chart may hold many thousands of signals
// with the same few properties.
struct TPropKey {
  std::string Name;
  std::string LabelKey;
  std::string ShortLabelKey;
  bool UseDictionary = false;
  auto operator<=>(const TPropKey&) const = default;
  static const TPropKey* Share(TPropKey Key);
};

// A text kept once for the program (a caption many properties show); never null.
const std::string* ShareText(std::string_view Text);

class TProperty {
public:
  const std::string& Name() const { return FKey->Name; }
  // Name := name, Value := value, visible again, caption forgotten.
  void SetNameValue(std::string_view AName, std::string_view AValue);
  // The caption, else the name.
  std::string GetLabel() const { return FLabel ? *FLabel : Name(); }
  void SetLabel(std::string_view Text) { FLabel = ShareText(Text); }
  // The short caption, else GetLabel.
  std::string GetShortLabel() const { return FShortLabel ? *FShortLabel : GetLabel(); }
  void SetShortLabel(std::string_view Text) { FShortLabel = ShareText(Text); }
  const std::string& GetAsString() const { return Value; }
  void SetAsString(std::string_view Text) { Value = Text; }
  // Takes the dictionary keys of its captions (used when UseDictionary is set).
  void SetKeys(std::string_view LabelKey, std::string_view ShortLabelKey, bool UseDictionary);
  // Captions from the dictionary keys (only when the key says UseDictionary).
  void UpdateLabel();

  std::string Value;  // every writer stores text; unassigned reads as the empty text
  bool Visible = true;

private:
  const TPropKey* FKey = TPropKey::Share({});
  const std::string* FLabel = nullptr;
  const std::string* FShortLabel = nullptr;
};

// A property whose captions may come from the chart's language group.
using TSignalProp = TProperty;

// Ordered collection owning its items; Add makes items of the collection's class.
class TProperties {
public:
  using TItemFactory = std::unique_ptr<TProperty> (*)();
  explicit TProperties(TItemFactory ItemClass);
  template <class T>
  static std::unique_ptr<TProperty> Make() { return std::make_unique<T>(); }

  // First item with that name, letter case ignored; nullptr when none.
  TProperty* Find(std::string_view Name) const;
  TProperty* Add(std::string_view Name);
  TProperty* FindOrAdd(std::string_view Name, bool& Added);
  TProperty* FindOrAdd(std::string_view Name) {
    bool added;
    return FindOrAdd(Name, added);
  }
  std::string AsText(bool WithLabels, std::string_view Separator, bool OnlyVisible) const;
  TProperty* GetItem(size_t Index) const { return FItems.at(Index).get(); }
  size_t Count() const { return FItems.size(); }

private:
  TItemFactory FItemClass;
  std::vector<std::unique_ptr<TProperty>> FItems;
};

// A dictionary-captioned property appended to Props (the chart's own properties).
TSignalProp* AddSignalProp(TProperties& Props, std::string_view Name, std::string_view LabelKey, bool UseDictionary,
                           std::string_view ShortLabelKey);
// Captions of every dictionary-captioned property of Props from the chart's group.
void UpdatePropLabels(TProperties& Props);

// Dictionary keys of the three label kinds, in the order of TLabelKind.
extern const std::array<const char*, 3> LabelKindKeys;

// The caption of a property as the label kind wants it.
std::string CaptionByKind(const TProperty& Property, TLabelKind Kind);

}  // namespace corvanta
