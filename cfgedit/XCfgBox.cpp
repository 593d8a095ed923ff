/*
 * Shows the visible settings of a group as controls in a scroll area, as one panel per setting or
 * as a grid of four columns, and writes changes back to them. SetSettGroup clears the old rows,
 * builds new ones and runs the rule pass. FRows ties each setting to its control, its labels and a
 * refusal; the callbacks find their row by index, so rows must not be moved about while their
 * controls live. Check boxes and lists write at once, while text and port fields go through
 * TSettEntry. CommitEntries finishes what is still being typed and tells whether an entry is
 * refused.
 */
#include "XCfgBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "Exception.h"
#include "GuiConvert.h"
#include "Language.h"
#include "SettControlTools.h"
#include "SettEntry.h"
#include "SettingsTools.h"

namespace corvanta {

namespace {

constexpr const char* kGroup = "XCfgBox";

constexpr TLangText kTexts[] = {
    {"TXT_001", "Nastawa"}, {"TXT_002", "Wartość"},       {"TXT_003", "Domyślna"},
    {"TXT_004", "Podpowiedź"}, {"TXT_005", "włącz"},      {"TXT_006", "Zakres"},
    {"TXT_007", "Zakres nastawy"}, {"TXT_008", "Błąd dla nastawy"}, {"TXT_009", "Wartość domyślna"},
};

std::string Txt(const char* key) { return LangText(kGroup, key); }

const QColor GridControlColor(192, 220, 192);  // money green

// A cell of the value column: the control on money green, at (4, 4) and at most
// MaxWidth wide, following the cell's size.
class TGridCell : public QWidget {
public:
  // The control becomes a child of this cell and is deleted with it. Without autoFillBackground Qt
  // would not paint the palette's Window colour behind it.
  TGridCell(QWidget* control, int maxWidth) : FControl(control), FMaxWidth(maxWidth) {
    control->setParent(this);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, GridControlColor);
    setPalette(p);
  }
  int ControlHeight() const { return FControl->sizeHint().height(); }

protected:
  void resizeEvent(QResizeEvent*) override {
    // Leaves 4 pixels on each side: with a maximum of 70, a cell 100 wide gives the control 70 and
    // a cell 50 wide gives it 42. A cell narrower than 8 gives 0, not a negative width. BuildGrid
    // adds the same 8 pixels to the row height.
    FControl->setGeometry(4, 4, std::max(0, std::min(width() - 8, FMaxWidth)), ControlHeight());
  }

private:
  QWidget* FControl;
  int FMaxWidth;
};

// What a value cell's control shows, as the cell under it says it to a screen reader
// (a password as its dots).
QString ShownValue(QWidget* Control) {
  if (auto* box = qobject_cast<QCheckBox*>(Control)) return box->isChecked() ? box->text() : QString("-");
  // The displayed text, not text(), which would put a password into the grid's cell in clear.
  if (auto* edit = qobject_cast<QLineEdit*>(Control)) return edit->displayText();
  if (auto* combo = qobject_cast<QComboBox*>(Control)) return combo->currentText();
  return {};
}

// Keeps a grid's value cell speaking for the control over it: the cell's text follows
// the control's value and the cell is the grid's current one while the control has the
// focus, so that a screen reader walking the grid reads the values and finds the focus.
class TCellVoice : public QObject {
public:
  // A child of the control, so it and its connections go when the control goes. The signals tell
  // only of later changes, hence the Show at the end for the first value.
  TCellVoice(QTableWidget* Grid, int Row, QWidget* Control) : QObject(Control), FGrid(Grid), FRow(Row) {
    Control->installEventFilter(this);
    auto show = [this, Control] { Show(Control); };
    if (auto* box = qobject_cast<QCheckBox*>(Control)) connect(box, &QCheckBox::toggled, this, show);
    if (auto* edit = qobject_cast<QLineEdit*>(Control)) connect(edit, &QLineEdit::textChanged, this, show);
    if (auto* combo = qobject_cast<QComboBox*>(Control)) connect(combo, &QComboBox::currentTextChanged, this, show);
    Show(Control);
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // Column 1 is the value column, the one the control covers.
    if (Event->type() == QEvent::FocusIn) FGrid->setCurrentCell(FRow, 1);
    // The event is only watched and passed on; swallowing it would keep the control from taking
    // the focus properly.
    return QObject::eventFilter(Watched, Event);
  }

private:
  void Show(QWidget* Control) {
    if (QTableWidgetItem* cell = FGrid->item(FRow, 1)) cell->setText(ShownValue(Control));
  }
  QTableWidget* FGrid;
  int FRow;
};

}  // namespace

// Must have run before a text is looked up, which is why the constructor calls it first.
void InitXCfgBox() {
  RegisterLangGroup(kGroup, kTexts);
  InitSettEntry();
}

TXCfgBox::TXCfgBox(QWidget* Parent) : QScrollArea(Parent), FLabelFont(QApplication::font()) {
  InitXCfgBox();
  setWidgetResizable(true);
  TFontInfo courier;
  courier.Name = "COURIER";
  courier.Height = -10;
  FCourier = ToQFont(courier);
  // The width of one fixed-pitch character, the unit in which fields and grid columns are measured
  // below.
  FCharWidth = QFontMetrics(FCourier).horizontalAdvance('W');
}

// Done here while FRows still exists: the base class deletes the controls only after this class's
// members are gone.
TXCfgBox::~TXCfgBox() { Clear(); }

void TXCfgBox::Clear() {
  // The controls' callbacks write into their rows and the group: silenced before the
  // rows go, so that a control losing the focus as it goes commits nothing.
  for (const TRow& row : FRows) SilenceControl(row.Control);
  FRows.clear();
  // Forgotten before the widget is deleted, so that a resize in between does not reach a dead grid
  // through FitLastColumn.
  FLayoutGrid = nullptr;
  // takeWidget hands the content over to the caller, so it has to be deleted here, and the
  // controls go with it.
  delete takeWidget();
}

// A null Group just empties the box. Ver 2 gives the grid, any other value the panels. The rule
// pass comes last, because it needs the finished rows.
void TXCfgBox::SetSettGroup(TSettGroup* Group) {
  FCharWidth = QFontMetrics(FCourier).horizontalAdvance('W');
  Clear();
  FGroup = Group;
  if (!Group) return;
  if (Ver == 2) BuildGrid(*Group);
  else BuildPanels(*Group);
  UpdateRules();
}

// ---- layout 1 ---------------------------------------------------------------------------

void TXCfgBox::BuildPanels(TSettGroup& Group) {
  // Hidden while it is built; a setting that cannot be shown leaves it so.
  setVisible(false);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setWidget(content);
  for (size_t i = 0; i < Group.ChildCount(); ++i) {
    if (!Group.IsItem(i)) continue;
    TSettItem* item = Group.FGetSettItem(i);
    if (!item->FGetIsVisible()) continue;
    try {
      FRows.push_back(BuildPanel(*item, content));
    } catch (const std::exception& e) {
      // Adds the setting's key path, so the message tells which setting of the group could not be
      // shown.
      throw Exception(Txt("TXT_008") + " " + item->GetKeyPath() + "  " + e.what());
    }
    layout->addWidget(FRows.back().Panel);
    // Connected only after the control has its first value, so building a row does not write to
    // the setting. The row must already be in FRows, as Connect takes its index.
    Connect(FRows.size() - 1);
  }
  // Takes up the spare height; otherwise the layout would spread the panels over the whole box.
  layout->addStretch(1);
  setVisible(true);
}

// Places everything by hand in pixels: each kind of setting works out its own height, and the
// panel is fixed to it at the end. The box width is read once, so a later resize does not
// rearrange the panel.
TXCfgBox::TRow TXCfgBox::BuildPanel(TSettItem& Item, QWidget* Content) {
  TRow row;
  row.Item = &Item;
  auto* panel = new QWidget(Content);
  row.Panel = panel;
  const int boxWidth = viewport()->width();
  auto label = [&](const std::string& text) {
    auto* l = new QLabel(ToQ(text), panel);
    l->setFont(FLabelFont);
    // No layout sizes these labels, and the code below reads their width and height.
    l->adjustSize();
    row.Labels.push_back(l);
    return l;
  };
  const TXCfgType type = Item.FGetSettType();
  int height = 0;
  QLabel* info = nullptr;  // the range line under the control
  int controlBottom = 0;

  if (type == xmBOOL) {
    const QString caption = ToQ(Item.FGetDescr());
    auto* box = new QCheckBox(caption, panel);
    box->setFont(FLabelFont);
    box->setChecked(Item.Tool().ReadAsBool());
    // Counted in fixed-pitch characters, but never narrower than the caption needs.
    const int width = std::max(static_cast<int>(caption.size()) * FCharWidth + 20, box->sizeHint().width());
    box->setGeometry(4, 4, width, box->sizeHint().height());
    row.Control = box;
    height = box->height() + 8;
    // QRect::bottom() is the last row of pixels inside, so the + 1 gives the first free one below.
    controlBottom = box->geometry().bottom() + 1;
  } else if (IsEditType(type)) {
    auto* edit = new QLineEdit(panel);
    edit->setFont(FCourier);
    const int maxLen = MaxEditLength(Item, 20);
    edit->setMaxLength(maxLen);
    if (Item.IsPasswordItem()) edit->setEchoMode(QLineEdit::Password);
    if (type == xmINT) edit->setText(ToQ(std::to_string(Item.Tool().ReadAsInt())));
    else if (type == xmFLOAT) edit->setText(ToQ(FixedText(Item.Tool().ReadAsFloat(), FloatPrec(Item, 3))));
    else edit->setText(ToQ(Item.Tool().ReadAsString()));
    // With 20 characters of 8 pixels the field is 170 wide and its last pixel column is 173. A
    // label of 100 beside it needs 277, so in a box of 250 it goes above, and the field and the
    // panel height move by 16.
    edit->setGeometry(4, 6, maxLen * FCharWidth + 10, edit->sizeHint().height());
    // Must be made before the range line: the first label of the row is the one that names the
    // control to a screen reader.
    QLabel* l = label(Item.FGetDescr());
    height = edit->height() + 12;
    if (edit->geometry().right() + 4 + l->width() > boxWidth) {  // no room beside it: above
      l->move(4, 4);
      edit->move(4, 6 + 16);
      height += 16;
    } else {
      l->move(edit->geometry().right() + 4, 6 + (edit->height() - l->height()) / 2);
    }
    row.Control = edit;
    controlBottom = edit->geometry().bottom() + 1;
    if (std::string range = RangeText(Item, " ... ", 3); !range.empty()) {
      info = label(Txt("TXT_007") + ": [" + range + "]. ");
      info->move(4, controlBottom + 6);
      height = info->geometry().bottom() + 1 + 4;
    }
  } else if (type == xmSELECT) {
    auto* list = new QComboBox(panel);
    list->setFont(FCourier);
    QStringList items = ShownItems(Item);
    list->addItems(items);
    int longest = 0;
    for (const QString& s : items) longest = std::max(longest, static_cast<int>(s.size()));
    // Found by the stored value, not by the shown text. An unknown value shows the first item, but
    // the setting keeps what it has until the user picks something.
    const int index = Item.FGetSelTool().GetItemNr(Item.FGetCurrValue());
    list->setCurrentIndex(index >= 0 ? index : 0);
    list->setGeometry(4, 6, longest * FCharWidth + 40, list->sizeHint().height());
    label(Item.FGetDescr())->move(list->width() + 10, 6);
    row.Control = list;
    height = list->height() + 12;
    controlBottom = list->geometry().bottom() + 1;
  } else if (type == xmCOM_NR) {
    auto* combo = new QComboBox(panel);
    combo->setFont(FCourier);
    FillComNrBox(*combo, Item.FGetCurrValue());
    combo->setGeometry(4, 6, ComNrBoxWidth(*combo), combo->sizeHint().height());
    label(Item.FGetDescr())->move(combo->width() + 10, 6);
    row.Control = combo;
    height = combo->height() + 12;
    controlBottom = combo->geometry().bottom() + 1;
  } else {
    // Any other type is shown by its description alone. The row has no control, so code that goes
    // over the rows has to test for one.
    label(Item.FGetDescr())->move(4, 6);
    height = row.Labels.back()->height() + 12;
    controlBottom = row.Labels.back()->geometry().bottom() + 1;
  }

  if (Item.DefValueSet() && Item.Tool().FGetShowDefault()) {
    // The default value follows the range on the same line where there is one, and gets a line of
    // its own otherwise.
    if (!info) {
      info = label("");
      info->move(4, controlBottom + 6);
    }
    info->setText(info->text() + ToQ(Txt("TXT_009") + ": " + Item.FGetDefValue()));
    // The label was sized for its earlier text and would cut off the added part.
    info->adjustSize();
    height = std::max(height, info->geometry().bottom() + 1 + 4);
  }
  // The label beside a control names it to a screen reader (a check box has its own).
  if (row.Control && !qobject_cast<QCheckBox*>(row.Control) && !row.Labels.empty())
    SetLabelFor(*row.Labels.front(), *row.Control);
  panel->setFixedHeight(height);
  return row;
}

// ---- layout 2 ---------------------------------------------------------------------------

void TXCfgBox::BuildGrid(TSettGroup& Group) {
  Group.ValidValues();
  // Collected first, because the table is made with its final number of rows, and an item's index
  // here is its grid row.
  std::vector<TSettItem*> items;
  for (size_t i = 0; i < Group.ChildCount(); ++i)
    if (Group.IsItem(i) && Group.FGetSettItem(i)->FGetIsVisible()) items.push_back(Group.FGetSettItem(i));

  auto* grid = new QTableWidget(static_cast<int>(items.size()), 4);
  FLayoutGrid = grid;
  grid->setFont(FCourier);
  grid->setFocusPolicy(Qt::NoFocus);
  // Tab goes on from the value controls to the dialog's other controls instead of
  // walking the grid's cells for ever.
  grid->setTabKeyNavigation(false);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->setHorizontalHeaderLabels({ToQ(Txt("TXT_001")), ToQ(Txt("TXT_002")), ToQ(Txt("TXT_003")), ToQ(Txt("TXT_004"))});
  setWidget(grid);

  // The longest text of each column in characters, headings included. Column 1 is left out: it
  // holds controls and is measured in pixels by valueWidth.
  std::vector<int> longest(4, 0);
  int valueWidth = 100;
  for (int c : {0, 2, 3}) longest[c] = static_cast<int>(grid->horizontalHeaderItem(c)->text().size());
  auto cell = [&](int r, int c, const std::string& text) {
    auto* it = new QTableWidgetItem(ToQ(text));
    grid->setItem(r, c, it);
    longest[c] = std::max(longest[c], static_cast<int>(it->text().size()));
  };
  for (int r = 0; r < static_cast<int>(items.size()); ++r) {
    TSettItem& item = *items[r];
    TRow row;
    row.Item = &item;
    row.GridRow = r;
    cell(r, 0, item.FGetDescr());
    // The empty item has to exist before the control is made, as TCellVoice writes the control's
    // value into it and does nothing without it.
    cell(r, 1, "");
    cell(r, 2, item.DefValueSet() ? item.FGetDefValue() : "");
    const std::string range = RangeText(item, " - ", 0);
    cell(r, 3, range.empty() ? "" : Txt("TXT_006") + ": [" + range + "]. ");
    try {
      int maxWidth = 0;
      // A type without a control still gets its row of texts, and FRows keeps an entry for it.
      if (QWidget* control = GridControl(item, maxWidth)) {
        row.Control = control;
        // The value column is as wide as its widest control wants (a list shows its
        // longest item whole), at least 100 pixels.
        const int wanted = std::max(control->sizeHint().width(), control->minimumWidth());
        // A control that wants 180 with a maximum of 150 makes the column 158 wide; the 8 are the
        // margins of TGridCell.
        valueWidth = std::max(valueWidth, std::min(maxWidth, wanted) + 8);
        control->setAccessibleName(ToQ(item.FGetDescr()));
        new TCellVoice(grid, r, control);
        auto* holder = new TGridCell(control, maxWidth);
        // The grid owns the holder and the holder owns the control, so deleting the grid frees
        // them all.
        grid->setCellWidget(r, 1, holder);
        grid->setRowHeight(r, holder->ControlHeight() + 8);
      }
    } catch (const std::exception& e) {
      throw Exception(Txt("TXT_008") + " " + item.GetKeyPath() + "  " + e.what());
    }
    FRows.push_back(row);
    Connect(FRows.size() - 1);
  }
  grid->setColumnWidth(1, valueWidth);
  // A longest text of 12 characters of 8 pixels gives 106. FitLastColumn comes after this, as it
  // needs the other widths.
  for (int c : {0, 2, 3}) grid->setColumnWidth(c, longest[c] * FCharWidth + 10);
  FitLastColumn();
  // The grid itself takes no focus, so the first control gets it.
  for (const TRow& row : FRows)
    if (row.Control) {
      row.Control->setFocus();
      break;
    }
}

// The control comes back without a parent, and the caller's TGridCell adopts it. MaxWidth is the
// widest it may be drawn; it is left alone when the type has no control and the result is null.
QWidget* TXCfgBox::GridControl(TSettItem& Item, int& MaxWidth) {
  const TXCfgType type = Item.FGetSettType();
  if (type == xmBOOL) {
    const QString caption = ToQ(Txt("TXT_005"));
    auto* box = new QCheckBox(caption);
    box->setChecked(Item.Tool().ReadAsBool());
    MaxWidth = static_cast<int>(caption.size()) * FCharWidth + 30;
    return box;
  }
  if (IsEditType(type)) {
    auto* edit = new QLineEdit(ToQ(Item.Tool().ReadAsString()));
    const int maxLen = MaxEditLength(Item, 10);
    edit->setMaxLength(maxLen);
    if (Item.IsPasswordItem()) edit->setEchoMode(QLineEdit::Password);
    MaxWidth = maxLen * FCharWidth;
    return edit;
  }
  if (type == xmSELECT) {
    auto* list = new QComboBox;
    list->addItems(ShownItems(Item));
    list->setMaxVisibleItems(5);
    // The item of the value, whatever texts the list shows for it.
    const int index = Item.FGetSelTool().GetItemNr(Item.FGetCurrValue());
    list->setCurrentIndex(index >= 0 ? index : 0);
    // In effect no limit: the list fills the cell, and the column can grow to its longest item.
    MaxWidth = 100000;
    return list;
  }
  if (type == xmCOM_NR) {
    auto* combo = new QComboBox;
    FillComNrBox(*combo, Item.FGetCurrValue());
    combo->setMaxVisibleItems(5);
    MaxWidth = ComNrBoxWidth(*combo);
    // Makes the column at least this wide, since BuildGrid takes the larger of size hint and
    // minimum width.
    combo->setMinimumWidth(MaxWidth);
    return combo;
  }
  return nullptr;
}

// Only widens the last column. With a viewport of 600 and 400 taken by the others, 185 are left: a
// column of 120 grows to that, one of 250 stays. When the box gets narrower again, the width is
// kept. The panels have no grid, so nothing happens there.
void TXCfgBox::FitLastColumn() {
  if (!FLayoutGrid) return;
  int others = 0;
  for (int c = 0; c < 3; ++c) others += FLayoutGrid->columnWidth(c);
  const int rest = viewport()->width() - others - 15;
  if (rest > FLayoutGrid->columnWidth(3)) FLayoutGrid->setColumnWidth(3, rest);
}

void TXCfgBox::resizeEvent(QResizeEvent* Event) {
  QScrollArea::resizeEvent(Event);
  FitLastColumn();
}

// ---- changes ------------------------------------------------------------------------------


void TXCfgBox::Connect(size_t RowIndex) {
  // This reference is good only during the call, as FRows may move its rows when the next one is
  // added. That is why the callbacks capture the index or the setting and not the row.
  TRow& row = FRows[RowIndex];
  TSettItem* item = row.Item;
  if (auto* box = qobject_cast<QCheckBox*>(row.Control)) {
    // A tick cannot be refused, so it is written at once and no entry object is needed.
    connect(box, &QCheckBox::toggled, this, [this, item](bool on) {
      item->Tool().WriteAsBool(on);
      UpdateRules();
      Changed();
    });
  } else if (auto* edit = qobject_cast<QLineEdit*>(row.Control)) {
    // The grid shows the value as it is stored, the panels as a number of their own.
    auto show = row.GridRow >= 0 ? TSettEntry::TShowText([](TSettItem& s) { return s.Tool().ReadAsString(); })
                                 : TSettEntry::TShowText(FormEditText);
    // Not deleted here: the entry belongs to its edit.
    auto* entry = new TSettEntry(edit, item, show);
    entry->OnFinished = [this, RowIndex](TSettEntry& e) {
      // The rows are not rebuilt while their controls live, so the index stays good.
      FRows[RowIndex].Refused = e.Refused() ? e.Reason() : std::string();
      // After a refusal too, so the owner hears of it through OnChange and can ask RefusedText.
      UpdateRules();
      Changed();
    };
  } else if (auto* combo = qobject_cast<QComboBox*>(row.Control)) {
    if (item->FGetSettType() == xmCOM_NR) {
      // The entry sits on the combo's line edit, so a typed port is checked like any other text.
      auto* entry = new TSettEntry(combo->lineEdit(), item, [](TSettItem& s) { return FromQ(ComNrText(s.FGetCurrValue())); });
      entry->OnFinished = [this, RowIndex](TSettEntry& e) {
        FRows[RowIndex].Refused = e.Refused() ? e.Reason() : std::string();
        UpdateRules();
        Changed();
      };
      // A port chosen from the list is an entry finished.
      connect(combo, &QComboBox::activated, entry, [entry] { entry->Commit(); });
    } else {
      // Qt sends activated only for a choice by the user, not for an index set by code. The shown
      // text is turned back into the setting's own list index, and the string stored for that
      // index is written.
      connect(combo, &QComboBox::activated, this, [this, item, combo] {
        item->Tool().WriteAsString(item->FGetSelTool().GetItemStr(SelectIndexOf(*item, combo->currentText())));
        UpdateRules();
        Changed();
      });
    }
  }
}

void TXCfgBox::Changed() {
  if (OnChange) OnChange();
}

// Goes on after a refusal, so every pending entry is finished and marked. Commit reports through
// OnFinished, which fills the Refused texts that the result is read from. For a combo the entry
// hangs on its line edit, not on the box.
bool TXCfgBox::CommitEntries() {
  for (const TRow& row : FRows) {
    QWidget* edit = row.Control;
    if (auto* combo = qobject_cast<QComboBox*>(edit)) edit = combo->lineEdit();
    if (TSettEntry* e = TSettEntry::Of(edit)) e->Commit();
  }
  return RefusedText().empty();
}

// Gives the first refusal in row order, or an empty text when there is none; CommitEntries relies
// on the latter.
std::string TXCfgBox::RefusedText() const {
  for (const TRow& row : FRows) {
    if (row.Refused.empty()) continue;
    // A reason that already names the setting stands alone.
    const std::string descr = row.Item->FGetDescr();
    // For "Timeout" a reason that does not name it becomes "Timeout: " and the reason. An empty
    // description is found in any text, so the reason then stands alone without a stray colon.
    return row.Refused.find(descr) != std::string::npos ? row.Refused : descr + ": " + row.Refused;
  }
  return {};
}

// Runs over all rows after each change, because one setting's value can enable or disable others.
void TXCfgBox::UpdateRules() {
  if (FLayoutGrid) return;  // the grid has no rule pass
  const QColor grey = ToQColor(SystemColor(17));
  for (TRow& row : FRows) {
    if (row.Control) {
      TBaseXCfgTool& tool = row.Item->Tool();
      // A control without a rule keeps its enabled state.
      if (tool.EnabReguleExist()) {
        auto* parent = dynamic_cast<TSttObject*>(row.Item->Owner());
        // The setting's owner evaluates the rule; with an owner that is no TSttObject the control
        // is disabled.
        row.Control->setEnabled(parent && parent->CheckRegule(tool.FGetEnabRegule()));
      }
    }
    const bool disabled = row.Control && !row.Control->isEnabled();
    auto paint = [&](QWidget* w) {
      w->setFont(FLabelFont);
      QPalette p = w->palette();
      // The normal colour comes from the application's palette and not from the widget's, which
      // may still be grey from an earlier pass.
      p.setColor(QPalette::WindowText, disabled ? grey : QApplication::palette().color(QPalette::WindowText));
      w->setPalette(p);
    };
    for (QLabel* l : row.Labels) paint(l);
    // A check box carries its own caption, so it is painted like the labels.
    if (auto* box = qobject_cast<QCheckBox*>(row.Control)) paint(box);
  }
}

// ---- what is shown ----------------------------------------------------------------------

QWidget* TXCfgBox::ControlOf(const TSettItem* Item) const {
  // Null means either that the setting is not shown or that its type has no control.
  for (const TRow& row : FRows)
    if (row.Item == Item) return row.Control;
  return nullptr;
}

// In the grid this includes the value column, whose text TCellVoice keeps, so a password appears
// as its dots. In the panels it is the labels only: neither a control's value nor a check box's
// caption is among them.
std::vector<std::string> TXCfgBox::TextsOf(const TSettItem* Item) const {
  std::vector<std::string> texts;
  for (const TRow& row : FRows) {
    if (row.Item != Item) continue;
    if (row.GridRow >= 0) {
      for (int c = 0; c < 4; ++c)
        if (QTableWidgetItem* it = FLayoutGrid->item(row.GridRow, c)) texts.push_back(FromQ(it->text()));
    } else {
      for (QLabel* l : row.Labels) texts.push_back(FromQ(l->text()));
    }
  }
  return texts;
}

}  // namespace corvanta
