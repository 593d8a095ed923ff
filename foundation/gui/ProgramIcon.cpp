/*
 * Renders the embedded SVG afresh at eight sizes, each on a transparent pixmap, into one QIcon; an
 * SVG that fails to load gives an empty icon.
 */
#include "ProgramIcon.h"

#include <QByteArray>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "ProgramIconSvg.h"

namespace corvanta {

QIcon ProgramIcon() {
  QSvgRenderer renderer{QByteArray(kProgramIconSvg)};
  QIcon icon;
  if (!renderer.isValid()) return icon;
  for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace corvanta
