#pragma once
// Helpers of the control tests: a shown, active window with a second focus target,
// the colours of rendered pixels, and images left for a person to look at.
#include <filesystem>
#include <map>
#include <string>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiImages.h"
#include "GuiConvert.h"

// A window holding the control under test above a plain edit that takes the focus away.
struct TestForm {
  QWidget Window;
  QVBoxLayout* Layout = new QVBoxLayout(&Window);
  QLineEdit* Other = new QLineEdit(&Window);

  template <class W>
  W* Add(W* w) {
    Layout->insertWidget(Layout->count() - 1, w);
    return w;
  }
  void Show() {
    Layout->addWidget(Other);
    Window.resize(320, 200);
    Window.show();
    QApplication::setActiveWindow(&Window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  }
};

inline QRgb Rgb(int32_t bgr) { return corvanta::ToQColor(bgr).rgb(); }

inline QImage Render(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The single colour of the outermost pixel ring, or 0 with a failure when it has several.
inline QRgb RingColor(const QImage& img) {
  std::map<QRgb, int> seen;
  for (int x = 0; x < img.width(); ++x) ++seen[img.pixel(x, 0)], ++seen[img.pixel(x, img.height() - 1)];
  for (int y = 0; y < img.height(); ++y) ++seen[img.pixel(0, y)], ++seen[img.pixel(img.width() - 1, y)];
  EXPECT_EQ(seen.size(), 1u) << "the frame has several colours";
  return seen.begin()->first;
}

// The commonest colour inside the frame: the control's background.
inline QRgb BackgroundColor(const QImage& img) {
  std::map<QRgb, int> seen;
  for (int y = 2; y < img.height() - 2; ++y)
    for (int x = 2; x < img.width() - 2; ++x) ++seen[img.pixel(x, y)];
  QRgb best = 0;
  int most = -1;
  for (auto [c, n] : seen)
    if (n > most) best = c, most = n;
  return best;
}

inline int CountColor(const QImage& img, QRgb color, QRect area) {
  int n = 0;
  area = area.intersected(img.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += img.pixel(x, y) == color;
  return n;
}

