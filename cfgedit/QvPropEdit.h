#pragma once
// The value grid: a table that shows a data sheet (SheetCells.h). Cells bound to
// settings are edited in place (SELECT settings from a pick list) and drawn in the
// data colours, modified ones in their own colour with red text. A click on the corner
// selects everything, on a header cell its column, on a row number its row; Shift+click
// extends from the current cell. Ranges copy as XML under the grid's own clipboard type.
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QComboBox>
#include <QTableWidget>

#include "SheetCells.h"

namespace corvanta {

// The clipboard type of a grid copy, beside the same text as plain text.
inline constexpr const char* kGridXmlMime = "application/x-cf-gridxml";

// The in-place editor of a cell with a pick list.
class TQvInplaceEditList : public QComboBox {
public:
  using QComboBox::QComboBox;
};

class TValueEditor : public QTableWidget {
public:
  explicit TValueEditor(QWidget* Parent = nullptr);

  // Shows Sheet, which the grid keeps from now on.
  void SetSheet(TDataSheet Sheet);
  TDataSheet& Sheet() { return FSheet; }
  // The grid's identity, the key of its column widths.
  std::string XPath() const { return FSheet.XPath.empty() ? "PropEditDefault" : FSheet.XPath; }

  QColor TitleCellColor;
  QColor DataCellColor{166, 255, 188};
  QColor ModifiedDataCellColor{166, 202, 240};
  static QColor SelectedCellColor() { return QColor(166, 166, 255); }
  bool AutoSelRows = true;
  bool AutoSelCols = true;
  // What a screen reader calls a column of group names (set before SetSheet).
  QString GroupColumnName;

  std::string GetEditText(int Col, int Row);
  // The edit rule of the sheet; the shown text follows the stored value.
  bool SetEditText(int Col, int Row, const std::string& Value);
  // Told why a typed text was refused (the cell shows the setting's value again), and
  // with "" when a text was taken.
  std::function<void(const std::string& Reason)> OnRefused;
  bool CanEditShow(int Col, int Row) const;
  // The cells' texts read again from their settings and the grid repainted.
  void RefreshCells();

  TGridRect Selection() const;
  void SetSelection(const TGridRect& R);
  std::string SelectionToXml(const TGridRect& R) const { return FSheet.SelectionToXml(R); }
  // Pastes a grid copy or tab-separated text at the selection's first cell; true when
  // a cell took a value.
  bool PasteFromClipboard();

  std::vector<int> ColWidths() const;
  void SetColWidths(const std::vector<int>& Widths);

protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  struct TCellPos {
    int Col = -1, Row = -1;
  };
  void ApplyDrag();
  void SetCellText(int Col, int Row);

  TDataSheet FSheet;
  bool FDragging = false;
  bool FWholeCols = false;
  bool FWholeRows = false;
  TCellPos FStart, FEnd;
};

}  // namespace corvanta
