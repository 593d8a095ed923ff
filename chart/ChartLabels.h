#pragma once
// Captions of the chart header and the items of signal labels.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ChartTypes.h"

namespace corvanta {

class TSignal;

// A header line's caption in full and short form, from the chart's language group.
class TPropLabel {
public:
  TPropLabel(std::string_view ALabelKey, std::string_view AShortLabelKey);
  void UpdateTexts();
  std::string GetText(TLabelKind Kind) const;

  std::string LabelKey;
  std::string ShortLabelKey;
  std::string ShortCaption;
  std::string Caption;
};

class TPropLabelList {
public:
  TPropLabel* Add(std::string_view LabelKey, std::string_view ShortLabelKey);
  TPropLabel* GetItem(size_t Index) const { return FItems.at(Index).get(); }
  size_t Count() const { return FItems.size(); }

private:
  std::vector<std::unique_ptr<TPropLabel>> FItems;
};

// One line of a signal label.
struct TTextItem {
  TSignal* Signal = nullptr;
  TColor Color = 0;
  std::string Caption;
  std::string Text;
  bool ColorBar = false;
  int32_t Kind = 0;
};

class TTextItemList {
public:
  TTextItem* Add() {
    FItems.push_back(std::make_unique<TTextItem>());
    return FItems.back().get();
  }
  TTextItem* GetItem(size_t Index) const { return FItems.at(Index).get(); }
  size_t Count() const { return FItems.size(); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TTextItem>> FItems;
};

}  // namespace corvanta
