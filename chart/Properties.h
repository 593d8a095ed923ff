#pragma once
// Named values that plots, signals and point sets describe themselves with.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
  // Found by the texts themselves: a key already kept costs no copy of them.
  static const TPropKey* Share(std::string_view Name, std::string_view LabelKey, std::string_view ShortLabelKey,
                               bool UseDictionary);
};

// A text kept once for the program (a caption many properties show); never null.
const std::string* ShareText(std::string_view Text);

// A property's key with its two captions (null: none) and whether it is hidden, kept
// once for the program like the key: a property holds one number for all it shares
// with the properties of its kind.
struct TPropKind {
  const TPropKey* Key = nullptr;
  const std::string* Label = nullptr;
  const std::string* ShortLabel = nullptr;
  bool Hidden = false;
  // The kind's number in the program's table of kinds, where it stays; kinds are few.
  static uint32_t Share(const TPropKind& Kind);
  // Number 0 is the kind of no name and no captions, shown.
  static const TPropKind& Of(uint32_t Number);
};

// A property's value. Copies share one text, never changed in place, so that a value
// every channel of a recording shows (its station, device, file name) is kept once
// for them all, and freed with the last property that shows it; empty holds none.
// A text is one block (its count of holders, its length and its characters) that the
// value names by its number in the program's table of texts, so that a channel's short
// name costs a small block and a place in the table, and a value 32 bits.
class TPropText {
public:
  TPropText() = default;
  explicit TPropText(std::string_view Text);
  TPropText(const TPropText& Other) noexcept;
  TPropText(TPropText&& Other) noexcept : FNumber(std::exchange(Other.FNumber, 0)) {}
  TPropText& operator=(const TPropText& Other) noexcept;
  TPropText& operator=(TPropText&& Other) noexcept;
  ~TPropText();
  // A text equal to the one held keeps it (and whatever shares it).
  TPropText& operator=(std::string_view Text);
  TPropText& operator=(const std::string& Text) { return *this = std::string_view(Text); }
  TPropText& operator=(const char* Text) { return *this = std::string_view(Text); }

  // Valid while this value holds the text; zero-terminated.
  std::string_view str() const;
  operator std::string_view() const { return str(); }
  bool empty() const { return FNumber == 0; }
  size_t size() const { return str().size(); }
  // Whether both hold the very same text (not merely equal ones).
  bool SharesWith(const TPropText& Other) const { return FNumber == Other.FNumber; }
  friend bool operator==(const TPropText& A, std::string_view B) { return A.str() == B; }
  friend bool operator==(const TPropText& A, const TPropText& B) { return A.str() == B.str(); }
  friend bool operator<(const TPropText& A, const TPropText& B) { return A.str() < B.str(); }
  friend std::ostream& operator<<(std::ostream& Out, const TPropText& Text);

private:
  uint32_t FNumber = 0;  // 0: the empty text, which has no block
};

class TProperty {
public:
  const std::string& Name() const { return Kind().Key->Name; }
  // Name := name, Value := value, visible again, caption forgotten.
  void SetNameValue(std::string_view AName, std::string_view AValue);
  // The caption, else the name.
  std::string GetLabel() const {
    const TPropKind& kind = Kind();
    return kind.Label ? *kind.Label : kind.Key->Name;
  }
  void SetLabel(std::string_view Text);
  // The short caption, else GetLabel.
  std::string GetShortLabel() const {
    const TPropKind& kind = Kind();
    return kind.ShortLabel ? *kind.ShortLabel : GetLabel();
  }
  void SetShortLabel(std::string_view Text);
  std::string_view GetAsString() const { return Value.str(); }
  void SetAsString(std::string_view Text) { Value = Text; }
  // Takes the dictionary keys of its captions (used when UseDictionary is set).
  void SetKeys(std::string_view LabelKey, std::string_view ShortLabelKey, bool UseDictionary);
  // Captions from the dictionary keys (only when the key says UseDictionary).
  void UpdateLabel();

  bool Visible() const { return !Kind().Hidden; }
  void SetVisible(bool Value);

  TPropText Value;  // every writer stores text; unassigned reads as the empty text

private:
  const TPropKind& Kind() const { return TPropKind::Of(FKind); }
  void SetKind(const TPropKind& AKind) { FKind = TPropKind::Share(AKind); }

  uint32_t FKind = 0;  // its number in the program's table of kinds
};

static_assert(sizeof(TProperty) == 8, "a channel's fifteen properties cost it 8 bytes each");

// A property whose captions may come from the chart's language group.
using TSignalProp = TProperty;

// Ordered collection owning its items. The first items go to a block its owner keeps
// (TInlineProperties: those the owner always adds), the others each on its own: a chart
// of many thousands of signals makes no allocation per property. Items never move, so
// the collection cannot be copied or moved.
class TProperties {
public:
  TProperties() = default;
  TProperties(const TProperties&) = delete;
  TProperties& operator=(const TProperties&) = delete;
  ~TProperties();

  // First item with that name, letter case ignored; nullptr when none.
  TProperty* Find(std::string_view Name) const;
  TProperty* Add(std::string_view Name);
  TProperty* FindOrAdd(std::string_view Name, bool& Added);
  TProperty* FindOrAdd(std::string_view Name) {
    bool added;
    return FindOrAdd(Name, added);
  }
  std::string AsText(bool WithLabels, std::string_view Separator, bool OnlyVisible) const;
  TProperty* GetItem(size_t Index) const;
  size_t Count() const;

protected:
  // Block: BlockSize items that outlive the collection's use of them; given before the
  // first Add.
  void SetBlock(TProperty* Block, uint16_t BlockSize) {
    FBlock = Block;
    FBlockSize = BlockSize;
  }

private:
  struct TMore;
  TProperty* Block() const;

  // The block until an item lies beyond it; from then on (FSpilled) what keeps the
  // block's address and owns the items after it. One pointer for either: every channel
  // of a recording owns three collections.
  union {
    TProperty* FBlock = nullptr;
    TMore* FMore;
  };
  uint16_t FBlockSize = 0;
  uint16_t FBlockCount = 0;
  bool FSpilled = false;
};

static_assert(sizeof(TProperties) == 2 * sizeof(void*), "a collection costs its owner two pointers beside its block");

// Properties whose first N items lie inside the collection, and so inside its owner.
template <uint16_t N>
class TInlineProperties : public TProperties {
public:
  // Given once its items are made: the base is made before them.
  TInlineProperties() { SetBlock(FItems.data(), N); }

private:
  std::array<TProperty, N> FItems;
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
