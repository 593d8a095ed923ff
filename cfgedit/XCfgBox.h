#pragma once
// Shows one settings group as editing controls and writes every edit straight into
// the group: layout 1 puts each visible setting on a panel of its own (labelled edit,
// check box, list), layout 2 (Ver = 2) is a four-column grid (setting, value, default,
// hint) with the controls in the value column. BOOL, INT, FLOAT, STR, IP, SELECT and
// COM_NR settings get a control; other types a row or panel without one. A typed entry
// reaches the group when it is finished (Enter, Tab, leaving the field), never by the
// keystroke; one the setting's check refuses turns light red and the group keeps its
// old value; the box tells its owner (OnChange) and says why (RefusedText) until the
// entry is mended or Esc takes it back.
//
//   TXCfgBox box;  box.Ver = 2;  box.SetSettGroup(descr.GetCfgParams());
//
// The box does not own the group; it must outlive the box's use of it (SetSettGroup
// with another group, or nullptr, lets it go).
#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QScrollArea>

class QLabel;
class QTableWidget;

namespace corvanta {

class TSettGroup;
class TSettItem;

// The language group "XCfgBox" with its Polish texts; once per dictionary.
void InitXCfgBox();

class TXCfgBox : public QScrollArea {
public:
  explicit TXCfgBox(QWidget* Parent = nullptr);
  // Text typed and not finished in a control is dropped, as a closed editor's would be.
  ~TXCfgBox() override;

  int Ver = 0;  // 2: grid; anything else: panels

  // Builds the controls of Group's visible settings (freeing the earlier ones, whose text
  // typed and not finished is dropped). Raises
  // "Błąd dla nastawy <path>  <message>" when a value cannot be shown; the box then
  // stays hidden.
  void SetSettGroup(TSettGroup* Group);
  // Enables each panel's control by its setting's ENAB_REGULE and greys the labels of
  // disabled ones (layout 1).
  void UpdateRules();

  // What the box shows, for callers and tests: the control of a setting (nullptr when
  // its type has none or it is not shown) and the texts of its row or panel.
  QWidget* ControlOf(const TSettItem* Item) const;
  std::vector<std::string> TextsOf(const TSettItem* Item) const;
  QTableWidget* Grid() const { return FLayoutGrid; }
  int CharWidth() const { return FCharWidth; }

  // Finishes what is typed in the controls (as leaving them would); true when none
  // holds a refused entry.
  bool CommitEntries();
  // Why the first refused edit shown was refused ("<setting>: <reason>"); empty when
  // every control holds a value its setting took.
  std::string RefusedText() const;
  // Called after every edit of a control, taken or refused.
  std::function<void()> OnChange;

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  struct TRow {
    TSettItem* Item = nullptr;
    QWidget* Panel = nullptr;     // layout 1
    QWidget* Control = nullptr;
    std::vector<QLabel*> Labels;  // layout 1: the labels of the panel
    int GridRow = -1;             // layout 2
    std::string Refused;          // the reason the control's text was refused; empty when taken
  };

  void Clear();
  void BuildPanels(TSettGroup& Group);
  void BuildGrid(TSettGroup& Group);
  TRow BuildPanel(TSettItem& Item, QWidget* Content);
  QWidget* GridControl(TSettItem& Item, int& MaxWidth);
  void Connect(size_t RowIndex);
  void Changed();
  void FitLastColumn();

  TSettGroup* FGroup = nullptr;
  QFont FLabelFont;
  QFont FCourier;
  int FCharWidth = 0;
  QTableWidget* FLayoutGrid = nullptr;
  std::vector<TRow> FRows;
};

}  // namespace corvanta
