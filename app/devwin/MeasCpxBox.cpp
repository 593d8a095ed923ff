/*
 * Shows a measurement definition as a tree of lamps beside columns of value panels. LoadDef has
 * the definition fill List with views, then makes a tree node and a TMyPanel for them, and
 * Relayout spreads the panels of the shown views over the columns. ShowData hands a reply to List,
 * whose views report back to their panels through OnChanged. FNodes and FPanels are keyed by the
 * address of a view, so both must be emptied before List drops its views.
 */
#include "MeasCpxBox.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QWheelEvent>

#include "AccessibleNames.h"
#include "GuiConvert.h"
#include "ReadableColour.h"
#include "Language.h"
#include "StatusFrame.h"
#include "XCfgCpxBox.h"

namespace corvanta {

namespace {

constexpr int32_t clSilver = 0xC0C0C0;

QFont CourierFont(int PixelHeight) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The size is in pixels, like the fixed geometry of the panels the labels stand in.
  f.setPixelSize(PixelHeight);
  return f;
}

// The tree's lamps: shown (green), hidden (grey) and partly shown (half of each).
QIcon StateIcon(int Index) {
  QPixmap pix(16, 16);
  pix.fill(Qt::white);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(60, 60, 60));
  const QRect lamp(2, 2, 12, 12);
  if (Index == 2) {
    p.setBrush(QColor(0, 190, 0));
    // Qt counts these angles in sixteenths of a degree, anticlockwise from three o'clock: 180
    // degrees from 90 is the left half, from 270 the right half.
    p.drawPie(lamp, 90 * 16, 180 * 16);
    p.setBrush(QColor(150, 150, 150));
    p.drawPie(lamp, 270 * 16, 180 * 16);
  } else {
    p.setBrush(Index == 0 ? QColor(0, 190, 0) : QColor(150, 150, 150));
    p.drawEllipse(lamp);
  }
  // Painting has to end before the pixmap is given its mask.
  p.end();
  // White is transparent, as in the bitmaps of the program.
  pix.setMask(pix.createMaskFromColor(Qt::white));
  return QIcon(pix);
}

}  // namespace

// ---- one view's panel ----------------------------------------------------------------------------

TMyPanel::TMyPanel(TGraphBase& AView, QWidget* Focus) : View(AView), FFocus(Focus) {
  // Without this the Window colour set below would not be painted for a child widget.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(clSilver));
  setPalette(pal);
  // Relayout passes the same PanelHeight to DistributeViews, so the shares it works out match the
  // real heights.
  setFixedHeight(View.PanelHeight());
  if (dynamic_cast<TCationGraphBase*>(&View)) {
    Label = new QLabel(this);
    Label->setFont(CourierFont(14));
  }
  if (dynamic_cast<TTextPanelBase*>(&View)) {
    Edit = new QLineEdit(this);
    Edit->setReadOnly(true);
    Edit->setFocusPolicy(Qt::NoFocus);
    Edit->setGeometry(10, 5, 140, 20);
    // Label is used unchecked, so a text view must also be a TCationGraphBase and have got its
    // label above.
    Label->setFont(CourierFont(16));
  }
  if (!View.Hint.empty()) setToolTip(ToQ(View.Hint));
  // A screen reader names a value by its description (whatever the caption shows); a
  // lamp, which only paints, reads as its state in words.
  if (Edit) SetAccessibleLabel(*Edit, ToQ(View.Descr));
  if (dynamic_cast<TDigitPanel*>(&View)) {
    SetAccessibleLabel(*this, ToQ(View.Descr));
    SetSpokenValue(*this, QString());
  }
  // The view holds this callback and nothing here withdraws it, so a view must not report a change
  // once its panel is deleted.
  View.OnChanged = [this] { Update(); };
  Update();
}

QString TMyPanel::SpokenState() const {
  // The words hang on the exact colours that TDigitPanel::RefreshValue sets; a colour changed
  // there alone would be read out as unknown.
  auto* digit = dynamic_cast<TDigitPanel*>(&View);
  if (!digit) return {};
  // The lamp's colours: red on, grey off, white unreadable; hatched while not current.
  std::string words = StatusFrameText(digit->LampColor == 0x0000FF   ? "TXT_A11Y_ON"
                                      : digit->LampColor == 0x808080 ? "TXT_A11Y_OFF"
                                                                     : "TXT_A11Y_UNKNOWN");
  if (digit->Hatched) words += ", " + StatusFrameText("TXT_A11Y_NOT_CURRENT");
  return ToQ(words);
}

void TMyPanel::Update() {
  auto* caption = dynamic_cast<TCationGraphBase*>(&View);
  if (Label && caption) Label->setText(ToQ(caption->Caption));
  if (auto* text = dynamic_cast<TTextPanelBase*>(&View); text && Edit) {
    Edit->setText(ToQ(text->Text));
    QPalette pal = Edit->palette();
    pal.setColor(QPalette::Base, text->Grey ? QColor(128, 128, 128) : QColor(Qt::white));
    // The text colour is worked out from the background, so the Base colour has to be set first.
    pal.setColor(QPalette::Text, TextOn(pal.color(QPalette::Base)));
    Edit->setPalette(pal);
    // Grey says the value is not current: so does its description.
    const QString stale = text->Grey ? ToQ(StatusFrameText("TXT_A11Y_NOT_CURRENT")) : QString();
    if (Edit->accessibleDescription() != stale) Edit->setAccessibleDescription(stale);
  }
  if (dynamic_cast<TDigitPanel*>(&View)) SetSpokenValue(*this, SpokenState());
  // The lamp is drawn in paintEvent, so a new colour shows only after a repaint is asked for.
  update();
}

void TMyPanel::SetLabelFont(const QFont& Font) {
  if (Label) Label->setFont(Font);
}

void TMyPanel::SetEditFont(const QFont& Font) {
  if (Edit) Edit->setFont(Font);
}

void TMyPanel::resizeEvent(QResizeEvent*) {
  if (!Label) return;
  // The caption starts clear of what is left of it: the edit box ends at 150, the lamp at 20.
  const int left = Edit ? 160 : 30;
  const int top = Edit ? 5 : 2;
  // The width stops at zero: a panel 150 wide with an edit box would otherwise get 150 - 160 - 10
  // = -20.
  Label->setGeometry(left, top, std::max(width() - left - 10, 0), 16);
}

void TMyPanel::paintEvent(QPaintEvent* Event) {
  QWidget::paintEvent(Event);
  auto* digit = dynamic_cast<TDigitPanel*>(&View);
  if (!digit) return;
  QPainter p(this);
  p.setPen(Qt::black);
  p.setBrush(QBrush(ToQColor(digit->LampColor), digit->Hatched ? Qt::DiagCrossPattern : Qt::SolidPattern));
  p.drawRect(10, 5, 10, 10);
}

void TMyPanel::mousePressEvent(QMouseEvent*) {
  // A click anywhere on a panel gives the keyboard to the widget passed as Focus, which Rebuild
  // sets to the whole box.
  if (FFocus) FFocus->setFocus(Qt::MouseFocusReason);
}

// ---- the panel -----------------------------------------------------------------------------------

TXMeasCpxBox::TXMeasCpxBox(QWidget* Parent) : QWidget(Parent) {
  setObjectName("XMeasCpxBox");
  setFocusPolicy(Qt::StrongFocus);
  resize(200, 100);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FSplitter = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(FSplitter);
  Tree = new QTreeWidget(FSplitter);
  Tree->setObjectName("MeasTree");
  Tree->setHeaderHidden(true);
  Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Mouse and wheel events arrive at the viewport and not at the tree or scroll area itself, so
  // the filter is installed there.
  Tree->viewport()->installEventFilter(this);
  // Labels are never cut: the column is as wide as its longest label, scrolled if need be.
  Tree->header()->setStretchLastSection(false);
  Tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // A width the user drags to is kept.
  connect(FSplitter, &QSplitter::splitterMoved, this, [this] { FTreeWidthSet = true; });
  Client = new QSplitter(Qt::Horizontal, FSplitter);
  Client->setChildrenCollapsible(false);
  for (size_t i = 0; i < Boxes.size(); ++i) {
    auto* box = new QScrollArea(Client);
    box->setObjectName(QString("ColumnBox%1").arg(i));
    box->setWidgetResizable(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(box);
    FBoxLayouts[i] = new QVBoxLayout(inner);
    FBoxLayouts[i]->setContentsMargins(0, 0, 0, 0);
    FBoxLayouts[i]->setSpacing(0);
    // The stretch stays the last entry of each column and keeps the panels at the top; Relayout
    // inserts in front of it.
    FBoxLayouts[i]->addStretch(1);
    box->setWidget(inner);
    box->viewport()->installEventFilter(this);
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this,
            [this, box](const QPoint& At) { ColumnMenu->popup(box->mapToGlobal(At)); });
    Client->addWidget(box);
    Boxes[i] = box;
  }
  FSplitter->setSizes({120, 400});
  // Width gained when the window grows goes to the columns, not to the tree.
  FSplitter->setStretchFactor(1, 1);

  ColumnMenu = new QMenu(this);
  for (int n = 1; n <= 5; ++n) {
    QAction* a = ColumnMenu->addAction(n == 1 ? QString("&1 kolumna") : QString("&%1 kolumny").arg(n));
    a->setCheckable(true);
    a->setData(n);
    connect(a, &QAction::triggered, this, [this, n] { SetColumnCount(n); });
  }
  connect(ColumnMenu, &QMenu::aboutToShow, this, [this] {
    // The marks are set anew at each opening, which also corrects the toggling that Qt does to a
    // checkable entry when it is clicked.
    for (QAction* a : ColumnMenu->actions()) a->setChecked(a->data().toInt() == FColumnCount);
  });
  Tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Tree, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { ColumnMenu->popup(Tree->viewport()->mapToGlobal(At)); });
  FLabelFont = CourierFont(14);
  FEditFont = font();
  // MsgOut is looked up at each message, so the owner may assign it after construction.
  Definition.MsgOut = [this](const std::string& Text) {
    if (MsgOut) MsgOut(Text);
  };
  // With no views yet, DistributeViews shows just the last column, so an empty area remains for
  // the column menu.
  Relayout();
}

// Qt would delete the child panels only in the base destructor, after List and its views are gone.
TXMeasCpxBox::~TXMeasCpxBox() {
  // Panels refer to the views: they go first.
  for (auto& [view, panel] : FPanels) delete panel;
  FPanels.clear();
}

void TXMeasCpxBox::LoadDef(const std::string& Text) { Rebuild(Text); }

void TXMeasCpxBox::Rebuild(const std::string& Text) {
  Tree->setUpdatesEnabled(false);
  Tree->clear();
  FNodes.clear();
  for (auto& [view, panel] : FPanels) delete panel;
  FPanels.clear();
  // The definition hands back as Parent what this callback returned for the enclosing group, and
  // null at the top level.
  Definition.Rebuild(Text, List, [this](void* Parent, const std::string& Caption, TGraphBase& View) -> void* {
    auto* node = Parent ? new QTreeWidgetItem(static_cast<QTreeWidgetItem*>(Parent)) : new QTreeWidgetItem(Tree);
    node->setText(0, ToQ(Caption));
    FNodes[&View] = node;
    return node;
  });
  for (auto& v : List.Items) {
    // The constructor's second argument is the focus target, not a parent; setParent below is what
    // gives the panel its owner.
    auto* panel = new TMyPanel(*v, this);
    panel->hide();
    panel->setParent(this);
    FPanels[v.get()] = panel;
    v->Refresh();
  }
  Tree->expandAll();
  UpdateImages();
  Tree->setUpdatesEnabled(true);
  FitTree();
  Relayout();
}

void TXMeasCpxBox::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FitTree();
}

void TXMeasCpxBox::FitTree() {
  // setSizes does not emit splitterMoved, so the widths set here never count as a choice of the
  // user.
  if (FTreeWidthSet) return;
  // Wide enough for the labels, but never more than half of the panel.
  Tree->header()->resizeSections(QHeaderView::ResizeToContents);
  const int labels = Tree->header()->sectionSize(0) + 2 * Tree->frameWidth() +
                     Tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Tree) + 4;
  // In a box 600 wide, labels needing 180 get 180 and labels needing 400 get 300; the limit never
  // falls below 120.
  const int wanted = std::min(labels, std::max(width() / 2, 120));
  // The tree is only ever widened here, so a resize does not make it jump back.
  if (TreeWidth() >= wanted) return;
  const int total = std::max(width(), wanted + 50);
  FSplitter->setSizes({wanted, total - wanted});
}

// An exception from the list, such as data arriving before a definition, passes on to the caller.
void TXMeasCpxBox::ShowData(bool Ok, const std::string* Stream) { List.ShowData(Ok, Stream); }

void TXMeasCpxBox::SetColumnCount(int V) {
  if (V < 1 || V > 5) return;
  FColumnCount = V;
  Relayout();
}

void TXMeasCpxBox::SetDisplCaptionMode(TDisplCaptionMode M) { List.SetCaptionMode(M); }

bool TXMeasCpxBox::TreeVisible() const { return !Tree->isHidden(); }
void TXMeasCpxBox::SetTreeVisible(bool V) { Tree->setVisible(V); }
int TXMeasCpxBox::TreeWidth() const { return FSplitter->sizes().value(0); }

void TXMeasCpxBox::SetTreeWidth(int W) {
  // From now on FitTree leaves the width alone.
  FTreeWidthSet = true;
  const int total = std::max(width(), W + 50);
  FSplitter->setSizes({W, total - W});
}

void TXMeasCpxBox::SetEditFont(const QFont& F) {
  // The font is remembered because Relayout applies it again to the panels it shows.
  FEditFont = F;
  for (auto& [view, panel] : FPanels) panel->SetEditFont(F);
}

void TXMeasCpxBox::SetLabelFont(const QFont& F) {
  FLabelFont = F;
  for (auto& [view, panel] : FPanels) panel->SetLabelFont(F);
}

void TXMeasCpxBox::SetTreeFont(const QFont& F) { Tree->setFont(F); }

void TXMeasCpxBox::SetCustConfIniName(const std::string& Name) {
  // The same name does not read the file a second time.
  if (Name == FCustConfIniName) return;
  FCustConfIniName = Name;
  // The custom values are applied to items while a definition is being built, so a name set after
  // LoadDef reaches them at the next LoadDef.
  if (!Name.empty()) Definition.LoadCustom(Name);
}

void TXMeasCpxBox::ArrangeColumns() {
  std::vector<int> sizes;
  for (size_t i = 0; i < Boxes.size(); ++i) sizes.push_back(int(i) < FColumnCount ? 100 : 0);
  Client->setSizes(QList<int>(sizes.begin(), sizes.end()));
}

void TXMeasCpxBox::Relayout() {
  for (QScrollArea* box : Boxes) box->hide();
  for (auto& [view, panel] : FPanels) {
    // Which column holds a panel is not recorded, so it is taken out of all of them.
    for (QVBoxLayout* l : FBoxLayouts) l->removeWidget(panel);
    panel->hide();
    // The panel returns to the box itself, so a view that stays hidden is not left inside a
    // column.
    panel->setParent(this);
  }
  ArrangeColumns();
  // shown, heights and boxOf run in step: the same index means the same view in all three.
  std::vector<TGraphBase*> shown;
  std::vector<int> heights;
  for (auto& v : List.Items)
    if (v->ShownAndVisible()) {
      shown.push_back(v.get());
      heights.push_back(v->PanelHeight());
    }
  std::vector<int> boxOf;
  std::vector<bool> boxShown;
  DistributeViews(heights, FColumnCount, boxOf, boxShown);
  for (size_t i = 0; i < shown.size(); ++i) {
    // Rebuild makes a panel for each view in the list, so the lookup finds one.
    TMyPanel* panel = FPanels[shown[i]];
    QVBoxLayout* l = FBoxLayouts[size_t(boxOf[i])];
    l->insertWidget(l->count() - 1, panel);
    panel->SetLabelFont(FLabelFont);
    panel->SetEditFont(FEditFont);
    panel->show();
  }
  // Equal numbers give the visible columns equal widths, as the splitter treats them as
  // proportions.
  QList<int> sizes;
  for (size_t b = 0; b < Boxes.size(); ++b) {
    const bool on = b < boxShown.size() && boxShown[b];
    Boxes[b]->setVisible(on);
    sizes.push_back(on ? 100 : 0);
  }
  Client->setSizes(sizes);
}

void TXMeasCpxBox::ToggleShown(TGraphBase& View) {
  View.SetShown(!View.Shown);
  // Lamps and number views skip new values while hidden, so a view just shown is refreshed to
  // catch up with the value it holds.
  View.Refresh();
  if (auto* g = dynamic_cast<TGrapGrBase*>(&View))
    for (TGraphBase* c : g->Children) c->Refresh();
  UpdateImages();
  Relayout();
}

TMyPanel* TXMeasCpxBox::PanelOf(const TGraphBase& View) const {
  auto it = FPanels.find(&View);
  return it == FPanels.end() ? nullptr : it->second;
}

QTreeWidgetItem* TXMeasCpxBox::NodeOf(const TGraphBase& View) const {
  auto it = FNodes.find(&View);
  return it == FNodes.end() ? nullptr : it->second;
}

void TXMeasCpxBox::UpdateImages() {
  // The icons are made at the first call and not at program start, because pixmaps need a running
  // application object.
  static const QIcon icons[3] = {StateIcon(0), StateIcon(1), StateIcon(2)};
  // The clamp keeps the index inside the three icons.
  for (auto& [view, node] : FNodes) node->setIcon(0, icons[std::clamp(view->StateImage(), 0, 2)]);
}

bool TXMeasCpxBox::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Tree->viewport() && Event->type() == QEvent::MouseButtonPress) {
    // The position is relative to the viewport, as is the rectangle from visualItemRect.
    const QPoint at = static_cast<QMouseEvent*>(Event)->position().toPoint();
    QTreeWidgetItem* node = Tree->itemAt(at);
    if (!node) return false;
    const QRect rect = Tree->visualItemRect(node);
    // Only the icon toggles; the label selects as usual.
    const int icon = Tree->iconSize().isValid() ? Tree->iconSize().width()
                                                : Tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, Tree);
    // With the item starting at 40 and an icon of 16, a click from 40 to 59 toggles and one at 60
    // selects.
    if (at.x() >= rect.left() + icon + 4) return false;
    if (at.x() < rect.left()) return false;
    // The map leads from view to node, so the way back is a search; the const_cast is sound
    // because List owns the views as non-const objects.
    for (auto& [view, n] : FNodes)
      if (n == node) {
        ToggleShown(*const_cast<TGraphBase*>(view));
        // Returning true ends the event here, so a toggle does not also select the node.
        return true;
      }
    return false;
  }
  if (Event->type() == QEvent::Wheel)
    for (QScrollArea* box : Boxes)
      if (Watched == box->viewport()) {
        const int delta = static_cast<QWheelEvent*>(Event)->angleDelta().y();
        // Turning the wheel up gives a positive delta, usually 120 a notch, which lowers the value
        // and scrolls up.
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->value() - delta);
        return true;
      }
  return QWidget::eventFilter(Watched, Event);
}

void InitMeasCpxBox() { RegisterCpxBoxTexts("XMeasBoxCpx"); }

}  // namespace corvanta
