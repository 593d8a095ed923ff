#include "DrawnIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace corvanta {

namespace {

class TDrawnIconEngine : public QIconEngine {
public:
  TDrawnIconEngine(std::string Name, TIconDraw Draw, std::optional<QColor> Ink)
      : FName(std::move(Name)), FDraw(std::move(Draw)), FInk(Ink) {}

  QIconEngine* clone() const override { return new TDrawnIconEngine(*this); }

  void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override {
    const qreal ratio = Painter->device() ? Painter->device()->devicePixelRatio() : 1.0;
    Painter->drawPixmap(Rect, pixmap(Rect.size() * ratio, Mode, State));
  }

  QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State) override {
    if (Size.isEmpty()) return {};
    // The palette's ink as it is now: a palette changed later is followed.
    const QColor ink = FInk.value_or(QApplication::palette().color(QPalette::Active, QPalette::WindowText));
    const QString key = QStringLiteral("corvanta-drawn-icon/%1/%2/%3x%4/%5")
                            .arg(QString::fromStdString(FName))
                            .arg(ink.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(Size.width())
                            .arg(Size.height())
                            .arg(static_cast<int>(Mode));
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    pm = Draw(Size, ink);
    // Disabled and selected pictures as the style renders those of any other icon.
    if (Mode == QIcon::Disabled || Mode == QIcon::Selected) {
      QStyleOption option;
      option.palette = QGuiApplication::palette();
      pm = QApplication::style()->generatedIconPixmap(Mode, pm, &option);
    }
    QPixmapCache::insert(key, pm);
    return pm;
  }

  // The sizes tool bars and menus ask for, up to twice the largest: any other is drawn too.
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
  }

private:
  QPixmap Draw(const QSize& Size, const QColor& Ink) const {
    QPixmap pm(Size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Square and centred in a frame of another shape.
    const int side = std::min(Size.width(), Size.height());
    p.translate((Size.width() - side) / 2.0, (Size.height() - side) / 2.0);
    p.scale(side / 32.0, side / 32.0);
    FDraw(p, Ink);
    p.end();
    return pm;
  }

  std::string FName;
  TIconDraw FDraw;
  std::optional<QColor> FInk;
};

}  // namespace

QIcon DrawnIcon(std::string Name, TIconDraw Draw, std::optional<QColor> Ink) {
  return QIcon(new TDrawnIconEngine(std::move(Name), std::move(Draw), Ink));
}

}  // namespace corvanta
