/*
 * Turns a tree of settings into a table of texts with cell objects behind them, and carries edits,
 * copies and pastes between the two. BuildDataSheet walks the tree twice: a scan collects the
 * column names per depth and counts the rows, then a fill in the same order puts the cell objects
 * and texts in place. An edit goes through the sheet to the cell object, which writes the setting,
 * and the sheet then reads the text back. A copied range becomes XML, which PasteTableFromText can
 * turn back into the table that Paste writes. The cells hold plain pointers, so the settings must
 * outlive the sheet.
 */
#include "SheetCells.h"

#include <algorithm>
#include <climits>

#include "Exception.h"
#include "Language.h"
#include "SettControlTools.h"
#include "SettEntry.h"
#include "SettingsTools.h"
#include "XmlLightFormat.h"
#include "XmlNode.h"

namespace corvanta {

namespace {

// Deeper trees are shown down to this level only.
constexpr int kMaxDepth = 100;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Cuts a leading byte-order mark and the indent, so the text begins with its first other
// character. A text of spaces only becomes empty: find_first_not_of gives npos and erase then
// takes it all.
std::string NodeXml(TLhXMLNode& Node) {
  std::string text;
  Node.SaveToStr(text, false, 0, true);
  if (text.starts_with(kBom)) text.erase(0, kBom.size());
  text.erase(0, text.find_first_not_of(' '));  // a node deep in a tree is indented
  return text;
}

// Our texts are UTF-8; the parser takes a text without a byte-order mark as code page 1250.
TLhXMLNode* AddParsed(TLhXMLNode& Parent, const std::string& Xml) {
  // A text that brings its own mark gets no second one.
  return Parent.AddChildFromStr(Xml.starts_with(kBom) ? Xml : std::string(kBom) + Xml, frForceBase);
}

// Looks at the group's own children, not at its sub-groups. Fill moves to the next row on this
// test, so it must agree with what TSheetScan counts as a row.
bool HasVisibleSetting(const TSettGroup& Group) {
  for (size_t i = 0; i < Group.ChildCount(); ++i)
    if (Group.IsItem(i) && Group.FGetSettItem(i)->FGetIsVisible()) return true;
  return false;
}

// Names of the visible settings per depth, in order of first appearance.
struct TSheetScan {
  // Names[d] becomes the setting columns of depth d. A top group with A and B over two sub-groups
  // with C and with C, D gives {A, B} and {C, D}.
  std::vector<std::vector<std::string>> Names;
  // Levels reached, counting groups without settings too. It pays for one title column per level
  // below the top, plus the column of row numbers.
  int Depth = 0;
  // Groups with at least one visible setting of their own; the heading row is not in it.
  int Rows = 0;

  void Scan(const TSettGroup& Group, int Level) {
    // Fill stops at the same limit, so it finds an entry in Names for each level it enters.
    if (Level >= kMaxDepth) return;
    Depth = std::max(Depth, Level + 1);
    if (static_cast<int>(Names.size()) <= Level) Names.resize(Level + 1);
    bool counted = false;
    for (size_t i = 0; i < Group.ChildCount(); ++i) {
      if (Group.IsGroup(i)) continue;
      if (!Group.IsItem(i)) continue;
      const TSettItem* s = Group.FGetSettItem(i);
      if (!s->FGetIsVisible()) continue;
      if (!counted) ++Rows, counted = true;
      auto& level = Names[Level];
      // Groups of the same depth share a column by name; the same name at another depth gets a
      // column of its own.
      if (std::find(level.begin(), level.end(), s->XName()) == level.end()) level.push_back(s->XName());
    }
    for (size_t i = 0; i < Group.ChildCount(); ++i)
      if (Group.IsGroup(i)) Scan(*Group.FGetSettGroup(i), Level + 1);
  }
};

// The first match wins: of two visible settings with one name in a group, the second gets no cell.
TSettItem* VisibleItem(const TSettGroup& Group, const std::string& Name) {
  for (size_t i = 0; i < Group.ChildCount(); ++i)
    if (Group.IsItem(i)) {
      TSettItem* s = Group.FGetSettItem(i);
      if (s->FGetIsVisible() && s->XName() == Name) return s;
    }
  return nullptr;
}

// Row is shared by the whole recursion and runs down the sheet, while Col is passed by value, so
// sibling groups start at the same column. Row 0 is left for the headings.
struct TSheetFill {
  TDataSheet& Sheet;
  const TSheetScan& Scan;
  TSettGroup& Top;
  ISheetOwner* Owner;
  int Row = 1;

  void Fill(TSettGroup& Group, int Level, int Col) {
    if (Level >= kMaxDepth) return;
    // A trailing group without settings has no row left: it gets no title.
    if (&Group != &Top) {
      if (Sheet.Contains(Col, Row)) {
        auto cell = std::make_unique<TCellSettGroup>(&Group, Owner);
        Sheet.SetText(Col, Row, Group.FGetDescr());
        Sheet.SetCell(Col, Row, std::move(cell));
      }
      // Stepped even when no title was written, so the settings stay in the columns of their
      // level.
      ++Col;
    }
    // Goes over all names of the level, also those this group lacks; otherwise the sub-groups'
    // columns would not line up between siblings.
    for (const std::string& name : Scan.Names[Level]) {
      // The heading is the setting's description; a group without the setting leaves
      // one already written (by a sibling) alone.
      if (TSettItem* s = VisibleItem(Group, name); s && Sheet.Contains(Col, Row)) {
        auto cell = std::make_unique<TCellSettItem>(s, Owner);
        // Stays good after the move, as the sheet then owns the same object.
        TCellSettItem* c = cell.get();
        Sheet.SetCell(Col, Row, std::move(cell));
        Sheet.SetText(Col, Row, c->GetEditText());
        Sheet.SetText(Col, 0, s->FGetDescr());
      } else if (Sheet.Text(Col, 0).empty()) {
        Sheet.SetText(Col, 0, name);
      }
      ++Col;
    }
    // Moved on before the sub-groups are filled, so they land below. A group without settings of
    // its own uses no row: its first sub-group's title stands on the same row, further right.
    if (HasVisibleSetting(Group)) ++Row;
    for (size_t i = 0; i < Group.ChildCount(); ++i)
      if (Group.IsGroup(i)) Fill(*Group.FGetSettGroup(i), Level + 1, Col);
  }
};

}  // namespace

// These words go into the TYPE attribute of a copy, and XmlPasteTable looks for "Value", so both
// must change together.
const char* CellKindName(TCellKind Kind) {
  switch (Kind) {
    case TCellKind::Title: return "Title";
    case TCellKind::Value: return "Value";
    default: return "None";
  }
}

// Refuses without a reason; TDataSheet::SetEditText then keeps the typed text as the refusal.
bool TCellObj::SetEditText(const std::string& Text, std::string& Msg) {
  (void)Text;
  (void)Msg;
  return false;
}

// ---- a setting's cell ---------------------------------------------------------------------

TCellSettItem::TCellSettItem(TSettItem* Sett, ISheetOwner* Owner) : FSett(Sett), FOwner(Owner) {
  FKind = TCellKind::Value;
  FEditKind = static_cast<uint8_t>(Sett->FGetSettType());
}

std::string TCellSettItem::GetEditText() {
  try {
    switch (FSett->FGetSettType()) {
      case xmBOOL:
      case xmSELECT: return FSett->Tool().ReadAsDisplayTxt();
      case xmFLOAT: {
        double x = 0;
        // Sends a text that is no number down the same path as a failing read: a message to the
        // owner, if there is one, and an empty cell.
        if (!TBaseXCfgTool::StrToFloatSmart(FSett->FGetCurrValue(), x)) throw Exception("not a number");
        return FixedText(x, FloatPrec(*FSett, 3));
      }
      case xmSTR:
        // Four stars whatever the length, so the cell does not even show how long the password is.
        if (FSett->IsPasswordItem()) return "****";
        return FSett->Tool().ReadAsString();
      default: return FSett->Tool().ReadAsString();
    }
  } catch (const std::exception&) {
    if (FOwner) FOwner->SheetMsg(LangText("XCfgBoxCpx", "TXT_008") + " " + FSett->GetKeyPath() + " Convert value error.");
    return "";
  }
}

bool TCellSettItem::SetEditText(const std::string& Text, std::string& Msg) {
  switch (FSett->FGetSettType()) {
    case xmBOOL: {
      // The setting's own display texts come first; the general yes/no words are tried only when
      // those do not match.
      if (FSett->Tool().WriteAsDisplayTxt(Text, Msg)) return true;
      // A yes/no word, or a unique beginning of one; anything else is refused.
      bool value = false;
      if (!TryStrXToBool(Text, value, true)) return false;
      FSett->Tool().WriteAsBool(value);
      return true;
    }
    case xmSELECT: return FSett->Tool().WriteAsDisplayTxt(Text, Msg);
    // Text equal to what the cell shows writes nothing, so a stored value whose shown form differs
    // from it is not replaced by that form. A refused text returns before the write and leaves the
    // old value.
    default: {
      // Checked like the form's edits: letters never reach a number, and a value the
      // setting would take only in another form is refused, not stored.
      if (Text == GetEditText()) return true;  // left as it was shown
      const TEntryCheck c = CheckEntry(*FSett, Text);
      if (!c.Accepted) {
        Msg = c.Reason;
        return false;
      }
      // The checked value is stored, not the typed text, because the check may have tidied it.
      FSett->FSetCurrValue(c.Value);
      return true;
    }
  }
}

bool TCellSettItem::IsModified() const { return FSett->FChanged || (FOwner && FOwner->IsListed(FSett)); }

// A password is masked in a parsed copy, so the setting itself is not touched. If the copy cannot
// be parsed the result is empty, and FillSelection then adds no node for it.
std::string TCellSettItem::GetXml() const {
  if (!FSett->IsPasswordItem()) return NodeXml(*FSett);
  // The copy shows a password as the sheet does.
  TLhXMLNode holder(nullptr, "HOLDER", {});
  TLhXMLNode* copy = AddParsed(holder, NodeXml(*FSett));
  if (!copy) return "";
  for (const char* name : {"VALUE", "DEFVALUE"})
    if (copy->AttribFind(name)) copy->AttribSet(name, "****");
  return NodeXml(*copy);
}

std::string TCellSettItem::GetXPath() const { return FSett->GetNodePath(); }

char TCellSettItem::PasswordChar() const { return FSett->IsPasswordItem() ? '*' : 0; }

std::vector<std::string> TCellSettItem::GetPickList() const {
  if (FSett->FGetSettType() != xmSELECT) return {};
  return ShownItemTexts(*FSett);
}

TCellSettGroup::TCellSettGroup(TSettGroup* Group, ISheetOwner* Owner) : FNode(Group), FOwner(Owner) {
  FKind = TCellKind::Title;
}

// ---- the sheet --------------------------------------------------------------------------------

TDataSheet::TDataSheet(int ColCount, int RowCount)
    : FColCount(std::max(0, ColCount)),
      FRowCount(std::max(0, RowCount)),
      FTexts(static_cast<size_t>(FColCount) * FRowCount),
      FCells(static_cast<size_t>(FColCount) * FRowCount) {}

// Outside the sheet the object is freed with the parameter, and a null Obj empties the cell. The
// position is written before the move, since Obj is empty afterwards.
void TDataSheet::SetCell(int Col, int Row, std::unique_ptr<TCellObj> Obj) {
  if (!Contains(Col, Row)) return;
  if (Obj) Obj->FCol = Col, Obj->FRow = Row;
  FCells[Index(Col, Row)] = std::move(Obj);
}

std::vector<std::vector<std::string>> TDataSheet::Rows() const {
  std::vector<std::vector<std::string>> rows(FRowCount);
  for (int r = 0; r < FRowCount; ++r)
    for (int c = 0; c < FColCount; ++c) rows[r].push_back(Text(c, r));
  return rows;
}

// Asks the cell object first, so an editor starts from the setting's present value even when the
// shown text is older.
std::string TDataSheet::GetEditText(int Col, int Row) {
  if (TCellObj* c = Cell(Col, Row)) return c->GetEditText();
  return Contains(Col, Row) ? Text(Col, Row) : "";
}

bool TDataSheet::SetEditText(int Col, int Row, const std::string& Value) {
  if (!Contains(Col, Row)) return false;
  TCellObj* c = Cell(Col, Row);
  if (!c) {
    SetText(Col, Row, Value);
    return true;
  }
  // A refused text is not kept: the cell shows the setting's value again, and the
  // reason is left for the grid to say.
  FLastRefusal.clear();
  std::string msg;
  // Titles and passwords end here with an empty LastRefusal, unlike a text that the setting itself
  // turned down.
  if (!c->CanEdit()) return false;
  if (!c->SetEditText(Value, msg)) {
    FLastRefusal = msg.empty() ? Value : msg;
    return false;
  }
  // Read back because the setting may show the value in another form than the one typed.
  SetText(Col, Row, c->GetEditText());
  return true;
}

void TDataSheet::RefreshTexts() {
  for (int r = 0; r < FRowCount; ++r)
    for (int c = 0; c < FColCount; ++c)
      if (TCellObj* o = Cell(c, r); o && o->FKind == TCellKind::Value) SetText(c, r, o->GetEditText());
}

// Clips the range at the right and bottom edge; Valid() already rules out negative corners. On a
// sheet of 4 columns and 3 rows, {1, 1, 9, 9} gives columns 1 to 3 and rows 1 to 2, six cells. COL
// and ROW are positions in the sheet, not in the range.
void TDataSheet::FillSelection(TLhXMLNode& Main, const TGridRect& R) const {
  TLhXMLNode* main = &Main;
  main->AttribSet("XPATH", XPath);
  if (!R.Valid()) return;
  for (int r = R.Top; r <= std::min(R.Bottom, FRowCount - 1); ++r)
    for (int c = R.Left; c <= std::min(R.Right, FColCount - 1); ++c) {
      TLhXMLNode* cell = main->ChildAdd("CELL", frForceBase);
      TCellObj* o = Cell(c, r);
      cell->AttribSet("COL", std::to_string(c));
      cell->AttribSet("ROW", std::to_string(r));
      cell->AttribSet("TEXT", Text(c, r));
      cell->AttribSet("TYPE", CellKindName(o ? o->FKind : TCellKind::None));
      if (!o) continue;
      TLhXMLNode* object = cell->ChildAdd("OBJECT", frForceBase);
      object->AttribSet("XPATH", o->GetXPath());
      if (const std::string xml = o->GetXml(); !xml.empty()) AddParsed(*object, xml);
    }
}

std::string TDataSheet::SelectionToXml(const TGridRect& R) const {
  TLhXMLNode main(nullptr, "PropertyEditor", {});
  FillSelection(main, R);
  return NodeXml(main);
}

void TDataSheet::AddSelectionTo(TLhXMLNode& Parent, const TGridRect& R) const {
  AddParsed(Parent, SelectionToXml(R));
}

// Table[1][2] pasted at (2, 1) goes to column 4, row 2. Targets outside the sheet have no cell
// object and are passed over. A text equal to the shown one counts as taken, although nothing is
// written.
int TDataSheet::Paste(int Col, int Row, const TPasteTable& Table) {
  int taken = 0;
  for (size_t r = 0; r < Table.size(); ++r)
    for (size_t c = 0; c < Table[r].size(); ++c) {
      const int col = Col + static_cast<int>(c), row = Row + static_cast<int>(r);
      TCellObj* o = Cell(col, row);
      if (Table[r][c] && o && o->FKind == TCellKind::Value && SetEditText(col, row, *Table[r][c])) ++taken;
    }
  return taken;
}

namespace {

// Finds cells at any depth below Node, but does not look inside a CELL for further ones.
void CollectCells(const TLhXMLNode& Node, std::vector<const TLhXMLNode*>& Cells) {
  for (const TLhXMLNode* c : Node.ChildNodes()) {
    if (HXUpperCase(c->NodeName()) == "CELL") Cells.push_back(c);
    else CollectCells(*c, Cells);
  }
}

// Gives false when the text does not parse or holds no CELL, so that the caller reads it as plain
// lines instead. The collected pointers lead into holder, which must live until the table is
// filled.
bool XmlPasteTable(const std::string& Text, TDataSheet::TPasteTable& Table) {
  TLhXMLNode holder(nullptr, "HOLDER", {});
  TLhXMLNode* main = nullptr;
  try {
    main = AddParsed(holder, Text);
  } catch (const std::exception&) {
    return false;
  }
  if (!main) return false;
  std::vector<const TLhXMLNode*> cells;
  CollectCells(*main, cells);
  if (cells.empty()) return false;
  // The corner is taken over all cells, titles included, so values keep their place in the copied
  // block. With a title in column 1 and a value in column 2, the value gets offset 1 and offset 0
  // stays a gap.
  int left = INT32_MAX, top = INT32_MAX;
  for (const TLhXMLNode* c : cells) {
    left = std::min(left, c->AttribValueDef("COL", int32_t{0}));
    top = std::min(top, c->AttribValueDef("ROW", int32_t{0}));
  }
  for (const TLhXMLNode* c : cells) {
    if (c->AttribValueDef("TYPE", "") != "Value") continue;
    const int col = c->AttribValueDef("COL", int32_t{0}) - left, row = c->AttribValueDef("ROW", int32_t{0}) - top;
    // Keeps a far-off position from blowing up the table in the resizes below.
    if (col < 0 || row < 0 || col > 10000 || row > 10000) continue;
    // Only ever grows, as cells may come in any order. The new places hold no text and so count as
    // gaps.
    if (static_cast<int>(Table.size()) <= row) Table.resize(row + 1);
    if (static_cast<int>(Table[row].size()) <= col) Table[row].resize(col + 1);
    Table[row][col] = c->AttribValueDef("TEXT", "");
  }
  return true;
}

}  // namespace

TDataSheet::TPasteTable PasteTableFromText(const std::string& Text) {
  TDataSheet::TPasteTable table;
  if (Text.find_first_not_of(" \t\r\n\xEF\xBB\xBF") != std::string::npos &&
      Text[Text.find_first_not_of(" \t\r\n\xEF\xBB\xBF")] == '<' && XmlPasteTable(Text, table))
    return table;
  table.clear();
  size_t at = 0;
  // A line break at the end adds no row: "a\tb\r\n" is one row of two texts. A blank line in
  // between is a row with one empty text.
  while (at < Text.size()) {
    size_t end = Text.find('\n', at);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto& row = table.emplace_back();
    size_t from = 0;
    for (;;) {
      const size_t tab = line.find('\t', from);
      // Nothing between two tabs is an empty text, not a gap, so pasting tries to write "" to that
      // cell.
      row.emplace_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    at = end + 1;
  }
  return table;
}

std::string TDataSheet::ColumnName(int Col) const {
  if (!Contains(Col, 0)) return "";
  if (!Text(Col, 0).empty()) return Text(Col, 0);
  // Titles and unbound cells fail the cast, so a column of group names falls through to "".
  for (int r = 1; r < FRowCount; ++r)
    if (auto* item = dynamic_cast<TCellSettItem*>(Cell(Col, r)); item && item->Sett()) return item->Sett()->XName();
  return "";
}

// Settings A and B over two sub-groups that each hold C give depth 2 and three names, so 5
// columns: number, A, B, title, C. Three groups with settings and the heading row make 4 rows.
TDataSheet BuildDataSheet(TSettGroup& Group, ISheetOwner* Owner) {
  TSheetScan scan;
  scan.Scan(Group, 0);
  int cols = scan.Depth;
  for (const auto& level : scan.Names) cols += static_cast<int>(level.size());
  TDataSheet sheet(cols, scan.Rows + 1);
  sheet.XPath = Group.GetIdPath();
  // Also the column where Fill starts: column 0 is kept for the row numbers as soon as there is a
  // second column.
  sheet.FixedCols = cols >= 2 ? 1 : 0;
  TSheetFill fill{sheet, scan, Group, Owner};
  fill.Fill(Group, 0, sheet.FixedCols);
  if (sheet.Contains(0, 0)) sheet.SetText(0, 0, "Nr");
  for (int r = 1; r < sheet.RowCount(); ++r) sheet.SetText(0, r, std::to_string(r));
  return sheet;
}

}  // namespace corvanta
