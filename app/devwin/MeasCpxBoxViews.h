#pragma once
// The views of the measurement panel without widgets. A device describes its
// measurements once as a settings tree; its items are laid out in the data block in
// definition order, each taking the size of its data type, decoded by the value engine
// of that type and shown as a lamp (Boolean items) or a text (numbers, texts,
// selections). Each view computes what its panel shows; the panel paints it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "XmlNode.h"  // TMsgOutEvent
#include "TaggedValue.h"
#include "VkBuilderTypes.h"

namespace corvanta {

class TSettGroup;
class TSettItem;

enum TDisplCaptionMode { dmOFF, dmDESCR, dmSHORTDESCR, dmALL };

struct TMeasType {
  std::string_view SttType;
  int Size;
  std::string_view Engine;  // empty: nothing to decode
};
constexpr int MeasTypeCount = 21;
extern const TMeasType MeasTypes[MeasTypeCount];
// The index of an "STT_TYPE" word; -1 for a word not in the table.
int MeasTypeIndex(std::string_view SttType);

// Row 0 chooses the first display row whose limit holds |X| (0 counts as 10).
int AutoRow(int Row, double X);
// Value scaled and formatted by the row; " [prefix units]" after it when either is not
// empty; "???" on any error. An automatic row (0) is chosen by the value itself, so that
// a reading keeps its significant digits whatever the item's range; Range (when not 0)
// chooses only for a value without digits (NaN, infinities).
std::string FormatValue(int MinWidth, int Row, const std::string& Units, double Value, double Range);

// Which visible column box each shown view lands in: views of Heights (in list order)
// over BoxCount boxes, filled from the last box backwards by equal shares. BoxOf gets
// the box of each view, BoxShown which boxes are shown.
void DistributeViews(const std::vector<int>& Heights, int BoxCount, std::vector<int>& BoxOf,
                     std::vector<bool>& BoxShown);

class TGraphList;

class TGraphBase {
public:
  TGraphBase(TGraphList& AList, std::string AIdPath) : List(AList), IdPath(std::move(AIdPath)) {}
  virtual ~TGraphBase() = default;
  virtual void SetShown(bool V) { Shown = V; }
  virtual void SetValid(bool V) {
    Valid = V;
    Refresh();
  }
  // Works out what the panel shows and tells it.
  virtual void Refresh() { Changed(); }
  virtual int DataSize() const;
  virtual int PanelHeight() const { return 0; }
  // 0 shown, 1 hidden, 2 partly (groups).
  virtual int StateImage() const { return Shown ? 0 : 1; }
  virtual bool IsGroup() const { return false; }
  bool ShownAndVisible() const { return Shown && Visible; }

  TGraphList& List;
  int TypeIndex = 0;
  int Offset = 0;
  std::string IdPath;
  TValue Value;
  bool Shown = true;
  bool Visible = true;
  bool Valid = false;
  TSettItem* Item = nullptr;
  std::string Name;
  std::string Descr;
  std::string Hint;
  // The panel's repaint.
  std::function<void()> OnChanged;

protected:
  void Changed() {
    if (OnChanged) OnChanged();
  }
};

class TGrapGrBase : public TGraphBase {
public:
  using TGraphBase::TGraphBase;
  void SetShown(bool V) override;
  int StateImage() const override;
  bool IsGroup() const override { return true; }
  std::vector<TGraphBase*> Children;  // not owned
};

class TCationGraphBase : public TGraphBase {
public:
  using TGraphBase::TGraphBase;
  void Refresh() override;
  std::string Caption;

protected:
  virtual void RefreshValue() {}
};

class TDigitPanel : public TCationGraphBase {
public:
  using TCationGraphBase::TCationGraphBase;
  int PanelHeight() const override { return 20; }
  int64_t BitMask = 1;
  int32_t LampColor = 0x808080;  // 0xBBGGRR: grey off, red on, white unreadable
  bool Hatched = true;           // not valid: the lamp is cross-hatched

protected:
  void RefreshValue() override;
};

class TTextPanelBase : public TCationGraphBase {
public:
  using TCationGraphBase::TCationGraphBase;
  int PanelHeight() const override { return 30; }
  std::string Text;
  bool Grey = true;  // not valid: the edit box is grey
};

class TAnalogPanel : public TTextPanelBase {
public:
  using TTextPanelBase::TTextPanelBase;
  double Range = 100;
  int Row = 0;
  int MinWidth = 0;
  std::string Units;

protected:
  void RefreshValue() override;
};

class TIntPanel : public TTextPanelBase {
public:
  using TTextPanelBase::TTextPanelBase;
  std::string Units;

protected:
  void RefreshValue() override;
};

class TTextPanel : public TTextPanelBase {
public:
  using TTextPanelBase::TTextPanelBase;
  int DataSize() const override { return MaxLen; }
  int MaxLen = 16;

protected:
  void RefreshValue() override;
};

class TSelectPanel : public TTextPanelBase {
public:
  using TTextPanelBase::TTextPanelBase;
  std::vector<std::string> Items;

protected:
  void RefreshValue() override;
};

// The views in definition order with the data block they read.
class TGraphList {
public:
  void Clear();
  TGraphBase& Add(std::unique_ptr<TGraphBase> View);
  size_t Count() const { return Items.size(); }
  TGraphBase& View(size_t i) const { return *Items[i]; }
  // Offsets in list order; each item node gets "OFFSET" and "DATA_SIZE".
  void AssignOffsets();
  // Stream (when given) is read into the block; Ok becomes whether it filled the block.
  // Throws when there is no block to fill.
  void ShowData(bool Ok, const std::string* Stream);
  void SetCaptionMode(TDisplCaptionMode Mode);
  std::string CaptionOf(const TGraphBase& View) const;

  std::vector<std::unique_ptr<TGraphBase>> Items;
  int BlockLen = 0;
  std::vector<uint8_t> Block;
  TVkbProfile Profile;
  TDisplCaptionMode CaptionMode = dmOFF;

private:
  bool Decode(TGraphBase& View);
};

// The definition tree, the customisation tree and how views are built from them.
class TMeasDefinition {
public:
  TMeasDefinition();
  ~TMeasDefinition();
  // A tree node for a view: Parent is the node of the group (nullptr at the top); the
  // result is the new node, passed back as Parent for a group's children.
  using TAddNode = std::function<void*(void* Parent, const std::string& Text, TGraphBase& View)>;
  // Loads Text and builds the views into List (cleared first); errors go to MsgOut as
  // the pane's lines. False when the definition could not be built (the views made
  // before the error stay).
  bool Rebuild(const std::string& Text, TGraphList& List, const TAddNode& AddNode);
  // Loads the customisation tree from a file; errors are ignored.
  void LoadCustom(const std::string& FileName);

  TMsgOutEvent MsgOut;
  std::unique_ptr<TSettGroup> Def;
  std::unique_ptr<TSettGroup> Custom;

private:
  void BuildTree(void* Node, TGrapGrBase* GroupView, TSettGroup& Group, TGraphList& List, const TAddNode& AddNode);
  TGraphBase& CreateItemView(TGrapGrBase* GroupView, TSettItem& Item, TGraphList& List);
  void Customise(TSettItem& Item, const std::string& IdPath);
  void Out(const std::string& Text) const {
    if (MsgOut) MsgOut(Text);
  }
};

}  // namespace corvanta
