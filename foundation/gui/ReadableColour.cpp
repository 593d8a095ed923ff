#include "ReadableColour.h"

#include <algorithm>
#include <cmath>

namespace corvanta {

namespace {

double Linear(double Channel) {
  return Channel <= 0.04045 ? Channel / 12.92 : std::pow((Channel + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor& C) {
  const QColor rgb = C.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

// C moved a Share (0..1) of the way towards Target, channel by channel.
QColor Towards(const QColor& C, const QColor& Target, double Share) {
  auto mix = [Share](double a, double b) { return a + (b - a) * Share; };
  const QColor from = C.toRgb(), to = Target.toRgb();
  return QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF())),
                          static_cast<float>(mix(from.greenF(), to.greenF())),
                          static_cast<float>(mix(from.blueF(), to.blueF())));
}

}  // namespace

double ContrastRatio(const QColor& A, const QColor& B) {
  const double a = RelativeLuminance(A), b = RelativeLuminance(B);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor TextOn(const QColor& Background) {
  const QColor black(Qt::black), white(Qt::white);
  return ContrastRatio(black, Background) >= ContrastRatio(white, Background) ? black : white;
}

QColor ReadableOn(const QColor& Wanted, const QColor& Background, double Minimum) {
  if (ContrastRatio(Wanted, Background) >= Minimum) return Wanted;
  // Towards the end that stands out more; black or white reach at least 4.58 on any
  // background, so a Minimum above that ends there.
  const QColor end = TextOn(Background);
  double low = 0, high = 1;
  for (int step = 0; step < 16; ++step) {
    const double mid = (low + high) / 2;
    (ContrastRatio(Towards(Wanted, end, mid), Background) >= Minimum ? high : low) = mid;
  }
  return Towards(Wanted, end, high);
}

}  // namespace corvanta
