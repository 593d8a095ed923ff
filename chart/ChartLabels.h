#pragma once
// Captions of the chart header and the items of signal labels.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ChartTypes.h"

namespace corvanta {

class TSignal;
class TChartCanvas;

// The rows of text a header holds: the title's, then the time lines, each ended in "…"
// where it is wider than Width. In a header too low for them all the title's empty row
// goes first, then the last row that fits takes the rest and Extra (the header's note
// beside them otherwise) on one line.
struct THeaderRows {
  std::vector<std::string> Lines;
  size_t TitleCount = 0;  // rows of the title at the top
  bool Folded = false;    // the last row carries what did not fit, Extra among it
};
THeaderRows PlanHeaderRows(TChartCanvas& Canvas, std::vector<std::string> Title, const std::vector<std::string>& Times,
                           std::string_view Extra, size_t Fit, int Width);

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
