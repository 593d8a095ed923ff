#pragma once
// The data sheet of a settings group without any widget: the cell objects that bind
// grid cells to settings and groups, the sheet of one group and its sub-groups (one
// row per group with settings, one column per setting name and depth), the edit rule
// of its cells and the XML copy of a cell range. TValueEditor shows such a sheet.
//
//   TDataSheet sheet = BuildDataSheet(group, &owner);
//   sheet.Text(col, row);  sheet.SetEditText(col, row, "tak");  sheet.SelectionToXml({1, 1, 2, 2});
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

class TLhXMLNode;
class TSettGroup;
class TSettItem;
class TSttObject;

// What a cell object reports to and asks of the panel that shows the sheet.
class ISheetOwner {
public:
  virtual ~ISheetOwner() = default;
  virtual void SheetMsg(const std::string& Text) = 0;
  // The setting is in the last comparison's difference list.
  virtual bool IsListed(const TSttObject* Object) const = 0;
};

enum class TCellKind : uint8_t { None = 0, Title = 1, Value = 2 };
const char* CellKindName(TCellKind Kind);

// A cell's behaviour: its text, editing, marks, pick list and XML. The base is an
// empty value cell that edits nothing.
class TCellObj {
public:
  virtual ~TCellObj() = default;

  int FCol = -1, FRow = -1;
  TCellKind FKind = TCellKind::Value;
  uint8_t FEditKind = 4;  // a setting type; SELECT gets a pick list

  virtual bool CanEdit() const { return FKind == TCellKind::Value; }
  virtual std::string GetEditText() { return ""; }
  virtual bool SetEditText(const std::string& Text, std::string& Msg);
  virtual bool IsModified() const { return false; }
  virtual std::string GetXml() const { return ""; }
  virtual std::string GetXPath() const { return ""; }
  virtual char PasswordChar() const { return 0; }
  virtual std::vector<std::string> GetPickList() const { return {}; }
};

class TCellSettItem : public TCellObj {
public:
  TCellSettItem(TSettItem* Sett, ISheetOwner* Owner);
  TSettItem* Sett() const { return FSett; }

  bool CanEdit() const override { return PasswordChar() == 0; }
  std::string GetEditText() override;
  bool SetEditText(const std::string& Text, std::string& Msg) override;
  bool IsModified() const override;
  std::string GetXml() const override;
  std::string GetXPath() const override;
  char PasswordChar() const override;
  std::vector<std::string> GetPickList() const override;

private:
  TSettItem* FSett;
  ISheetOwner* FOwner;
};

// A group's name; never edited.
class TCellSettGroup : public TCellObj {
public:
  TCellSettGroup(TSettGroup* Group, ISheetOwner* Owner);
  TSettGroup* Group() const { return FNode; }

private:
  TSettGroup* FNode;
  ISheetOwner* FOwner;
};

// A rectangle of cells, corners included; -1 = none.
struct TGridRect {
  int Left = -1, Top = -1, Right = -1, Bottom = -1;
  bool Valid() const { return Left >= 0 && Top >= 0 && Right >= Left && Bottom >= Top; }
  bool operator==(const TGridRect&) const = default;
};

// The cells of a grid: texts and the objects bound to them. Row 0 holds the setting
// names (then their descriptions), column 0 the row numbers.
class TDataSheet {
public:
  TDataSheet() = default;
  TDataSheet(int ColCount, int RowCount);
  TDataSheet(TDataSheet&&) = default;
  TDataSheet& operator=(TDataSheet&&) = default;

  std::string XPath;  // the grid's identity: the key of its column widths
  int FixedCols = 0;
  int ColCount() const { return FColCount; }
  int RowCount() const { return FRowCount; }
  bool Contains(int Col, int Row) const { return Col >= 0 && Row >= 0 && Col < FColCount && Row < FRowCount; }

  const std::string& Text(int Col, int Row) const { return FTexts[Index(Col, Row)]; }
  void SetText(int Col, int Row, std::string Text) { FTexts[Index(Col, Row)] = std::move(Text); }
  TCellObj* Cell(int Col, int Row) const { return Contains(Col, Row) ? FCells[Index(Col, Row)].get() : nullptr; }
  // Puts Obj into the cell, freeing what was there.
  void SetCell(int Col, int Row, std::unique_ptr<TCellObj> Obj);
  // All texts, row by row: what a person reads.
  std::vector<std::vector<std::string>> Rows() const;
  // What a column is called where its header cell says nothing: a setting without a
  // description by the setting's name; a column of group names (or no column) "".
  std::string ColumnName(int Col) const;

  // The text an editor starts with.
  std::string GetEditText(int Col, int Row);
  // An edit: a cell object decides and its text then shows the stored value; a refused
  // edit keeps the text. A cell without object takes the text as typed.
  bool SetEditText(int Col, int Row, const std::string& Value);
  // Why the last SetEditText refused its text; empty when it took it.
  const std::string& LastRefusal() const { return FLastRefusal; }
  // Rereads every bound cell's text from its setting.
  void RefreshTexts();

  // The copy of a range: "PropertyEditor" with one "CELL" per cell, row by row.
  std::string SelectionToXml(const TGridRect& R) const;
  // Adds that copy as a child node of Parent.
  void AddSelectionTo(TLhXMLNode& Parent, const TGridRect& R) const;

  // Texts put into the value cells from (Col, Row) on, each as if typed; a gap (no
  // text) leaves its cell alone. The number of cells that took their text.
  using TPasteTable = std::vector<std::vector<std::optional<std::string>>>;
  int Paste(int Col, int Row, const TPasteTable& Table);

private:
  void FillSelection(TLhXMLNode& Main, const TGridRect& R) const;
  size_t Index(int Col, int Row) const { return static_cast<size_t>(Row) * FColCount + Col; }

  int FColCount = 0, FRowCount = 0;
  std::vector<std::string> FTexts;
  std::vector<std::unique_ptr<TCellObj>> FCells;
  std::string FLastRefusal;
};

// What a clipboard text holds for pasting: the value cells of a grid copy (XML,
// placed as they were copied relative to its first cell), else lines of cells
// separated by tabs.
TDataSheet::TPasteTable PasteTableFromText(const std::string& Text);

// The sheet of Group and its sub-groups.
TDataSheet BuildDataSheet(TSettGroup& Group, ISheetOwner* Owner);

}  // namespace corvanta
