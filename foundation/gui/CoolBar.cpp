#include "CoolBar.h"

#include <algorithm>
#include <vector>

#include <QEvent>
#include <QLayout>
#include <QPointer>

namespace corvanta {

namespace {

constexpr int kBandMarginX = 2, kBandMarginY = 1;
constexpr int kSpacing = 4;
// A band is never asked to be wider than this: a longer status strip is cut at the
// window's edge instead of widening the window.
constexpr int kClipWidth = 360;

// What a control asks for: its hint, else its size (strips place their parts by hand),
// within its own limits.
QSize ControlSize(const QWidget& Control) {
  QSize s = Control.sizeHint();
  if (!s.isValid()) s = Control.size();
  return s.expandedTo(Control.minimumSize()).boundedTo(Control.maximumSize());
}

// A band: a frame holding at most one control, shown only while it holds one. It asks
// for its control's size but can be made narrower, cutting the control off at its right
// edge, so no control sets the width of the window.
class TBand : public QWidget {
public:
  explicit TBand(QWidget* parent) : QWidget(parent) {}
  QPointer<QWidget> Control;
  bool NewRow = false;

  QSize sizeHint() const override {
    if (!Control) return {0, 0};
    // Kept until the control tells of a change (LayoutRequest) or another takes its place:
    // each band shown lays out every band, and a strip's own hint is dear.
    if (!FHint.isValid()) FHint = ControlSize(*Control) + QSize(2 * kBandMarginX, 2 * kBandMarginY);
    return FHint;
  }
  void ForgetHint() { FHint = QSize(); }
  QSize minimumSizeHint() const override {
    const QSize s = sizeHint();
    return {std::min(s.width(), kClipWidth), s.height()};
  }
  void Place() {
    if (!Control || Control->parentWidget() != this) return;
    const QSize s = ControlSize(*Control);
    Control->setGeometry(kBandMarginX, kBandMarginY, std::min(s.width(), std::max(0, width() - 2 * kBandMarginX)),
                         s.height());
  }

protected:
  bool event(QEvent* e) override {
    // A control that changed its size tells its parent; the row lays out anew.
    if (e->type() == QEvent::LayoutRequest) {
      ForgetHint();
      updateGeometry();
      Place();
    }
    return QWidget::event(e);
  }
  void resizeEvent(QResizeEvent*) override { Place(); }

private:
  mutable QSize FHint;
};

}  // namespace

// The bands in rows: left to right while they fit, then on a new row below, so the
// window keeps its width and every band its buttons.
class TCoolBarLayout : public QLayout {
public:
  explicit TCoolBarLayout(QWidget* Parent) : QLayout(Parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(kSpacing);
  }
  ~TCoolBarLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }

  void addItem(QLayoutItem* Item) override {
    FItems.append(Item);
    FHinted = false;
  }
  void InsertWidget(int Index, QWidget* W) {
    addChildWidget(W);
    FItems.insert(Index, new QWidgetItem(W));
    invalidate();
  }
  // Order: item numbers from 1, a permutation (checked by the bar).
  void Reorder(const std::vector<int>& Order) {
    QList<QLayoutItem*> items;
    items.reserve(FItems.size());
    for (int nr : Order) items.append(FItems[nr - 1]);
    FItems = std::move(items);
    invalidate();
  }
  int count() const override { return static_cast<int>(FItems.size()); }
  QLayoutItem* itemAt(int Index) const override { return FItems.value(Index); }
  QLayoutItem* takeAt(int Index) override {
    if (Index < 0 || Index >= FItems.size()) return nullptr;
    FHinted = false;
    return FItems.takeAt(Index);
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int Width) const override { return Arrange(QRect(0, 0, Width, 0), false); }
  QSize minimumSize() const override {
    QSize s(0, 0);
    for (const THint& h : Hints())
      if (!h.Empty) s = s.expandedTo(h.Min);
    return s;
  }
  QSize sizeHint() const override {
    // One row as wide as the widest band: the rows below take the rest.
    QSize s(0, 0);
    for (const THint& h : Hints())
      if (!h.Empty) s = s.expandedTo(h.Size);
    return s;
  }
  void invalidate() override {
    FHinted = false;
    QLayout::invalidate();
    // The height a width needs changes with the bands: whoever holds the bar asks again
    // (it keeps the heights it was given per width).
    if (QWidget* bar = parentWidget()) bar->updateGeometry();
  }
  void setGeometry(const QRect& Rect) override {
    QLayout::setGeometry(Rect);
    Arrange(Rect, true);
  }

private:
  // Places the bands in Rect (when Apply) and gives the height they take.
  int Arrange(const QRect& Rect, bool Apply) const {
    const std::vector<THint>& hints = Hints();
    int x = Rect.x(), y = Rect.y(), rowHeight = 0;
    for (size_t i = 0; i < hints.size(); ++i) {
      const THint& h = hints[i];
      if (h.Empty) continue;
      const int w = std::max(std::min(h.Size.width(), Rect.width()), h.Min.width());
      if (x > Rect.x() && (x + w > Rect.x() + Rect.width() || h.NewRow)) {
        x = Rect.x();
        y += rowHeight + spacing();
        rowHeight = 0;
      }
      if (Apply) Place(*FItems[static_cast<qsizetype>(i)], QRect(x, y, w, h.Size.height()));
      x += w + spacing();
      rowHeight = std::max(rowHeight, h.Size.height());
    }
    return y + rowHeight - Rect.y();
  }

  // A band already in its place is left alone: a strip shown among hundreds moves only
  // those after it.
  static void Place(QLayoutItem& Item, const QRect& Rect) {
    const QWidget* w = Item.widget();
    if (!w || w->geometry() != Rect) Item.setGeometry(Rect);
  }

  // What the bands ask for, taken once until the layout is invalidated (a band shown,
  // hidden, added or a control that changed its size all invalidate it): with hundreds
  // of device strips, each band asked again on every pass made every strip shown cost
  // as much as all the others together.
  struct THint {
    QSize Size, Min;
    bool Empty = true;
    bool NewRow = false;
  };
  const std::vector<THint>& Hints() const {
    if (FHinted) return FHints;
    FHints.clear();
    FHints.reserve(static_cast<size_t>(FItems.size()));
    for (QLayoutItem* item : FItems) {
      THint h;
      h.Empty = item->isEmpty();
      if (!h.Empty) {
        h.Size = item->sizeHint();
        h.Min = item->minimumSize();
        const auto* band = dynamic_cast<const TBand*>(item->widget());
        h.NewRow = band && band->NewRow;
      }
      FHints.push_back(h);
    }
    FHinted = true;
    return FHints;
  }

  QList<QLayoutItem*> FItems;
  mutable std::vector<THint> FHints;
  mutable bool FHinted = false;
};

TCoolBar::TCoolBar(QWidget* Parent) : QWidget(Parent), FLayout(new TCoolBarLayout(this)) {
  // As high as its rows need at the width it is given (a fixed height would be that of
  // the widest single row).
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int TCoolBar::AddBand(QWidget* Control, bool NewRow) {
  auto* band = new TBand(this);
  band->NewRow = NewRow;
  band->hide();
  FLayout->InsertWidget(BandCount(), band);
  int nr = BandCount();
  SetBandControl(nr, Control);
  return nr;
}

int TCoolBar::InsertBand(int BandNr, QWidget* Control, bool NewRow) {
  const int nr = std::clamp(BandNr, 1, BandCount() + 1);
  auto* band = new TBand(this);
  band->NewRow = NewRow;
  band->hide();
  FLayout->InsertWidget(nr - 1, band);
  SetBandControl(nr, Control);
  return nr;
}

void TCoolBar::RemoveBand(int BandNr) {
  if (QWidget* band = Band(BandNr)) {
    FLayout->removeWidget(band);
    delete band;
  }
}

void TCoolBar::ReorderBands(const std::vector<int>& Order) {
  const int count = BandCount();
  if (static_cast<int>(Order.size()) != count) return;
  std::vector<bool> seen(static_cast<size_t>(count), false);
  for (int nr : Order) {
    if (nr < 1 || nr > count || seen[static_cast<size_t>(nr - 1)]) return;
    seen[static_cast<size_t>(nr - 1)] = true;
  }
  FLayout->Reorder(Order);
}

int TCoolBar::BandCount() const { return FLayout->count(); }

QWidget* TCoolBar::Band(int BandNr) const {
  if (BandNr < 1 || BandNr > BandCount()) return nullptr;
  return FLayout->itemAt(BandNr - 1)->widget();
}

QWidget* TCoolBar::BandControl(int BandNr) const {
  auto* band = static_cast<TBand*>(Band(BandNr));
  // A control taken out of the band by reparenting it is no longer the band's.
  return band && band->Control && band->Control->parentWidget() == band ? band->Control.data() : nullptr;
}

void TCoolBar::SetBandControl(int BandNr, QWidget* Control) {
  auto* band = static_cast<TBand*>(Band(BandNr));
  if (!band || band->Control == Control) return;
  if (band->Control && band->Control->parentWidget() == band) band->Control->hide();
  band->Control = Control;
  band->ForgetHint();
  if (Control) {
    Control->setParent(band);
    Control->show();
  }
  band->setVisible(Control != nullptr);
  band->Place();
  band->updateGeometry();
}

}  // namespace corvanta
