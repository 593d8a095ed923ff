/*
 * Checks the border that TFlatComboBox draws, by rendering the box to an image and comparing
 * pixels. Render fixes the size and the pixel format, and BorderRings collects the colours of the
 * two outermost pixel rings. The tests compare these with the colours set on the box, for both
 * border styles.
 */
#include <set>

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "FlatComboBox.h"
#include "GuiConvert.h"
#include "GuiImages.h"

using namespace corvanta;

namespace {

// The colours of the outer ring and of the ring inside it, each required to be one colour.
struct Rings {
  // A ring of a single colour leaves exactly one element, so comparing with a one-element set
  // checks both the colour and its evenness.
  std::set<QRgb> Outer, Inner;
};

Rings BorderRings(const QImage& img) {
  Rings r;
  const int w = img.width(), h = img.height();
  for (int x = 0; x < w; ++x) {
    r.Outer.insert(img.pixel(x, 0));
    r.Outer.insert(img.pixel(x, h - 1));
  }
  for (int y = 0; y < h; ++y) {
    r.Outer.insert(img.pixel(0, y));
    r.Outer.insert(img.pixel(w - 1, y));
  }
  // One pixel further in, from 1 to w - 2; for a width of 160 that is 1 to 158. Corners are
  // visited twice, which a set ignores.
  for (int x = 1; x < w - 1; ++x) {
    r.Inner.insert(img.pixel(x, 1));
    r.Inner.insert(img.pixel(x, h - 2));
  }
  for (int y = 1; y < h - 1; ++y) {
    r.Inner.insert(img.pixel(1, y));
    r.Inner.insert(img.pixel(w - 2, y));
  }
  return r;
}

QImage Render(TFlatComboBox& box) {
  box.resize(160, 24);
  box.show();
  // RGB32 pixels read back fully opaque, as QColor::rgb() gives them, so the two can be compared
  // directly.
  return box.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(FlatComboBox, BorderPixels) {
  struct Case {
    const char* name;
    TBorderStyle style;
    int32_t border, color;
  };
  const Case cases[] = {
      {"single-black", bsSingle, clBlack, clWindow},
      {"single-red-on-yellow", bsSingle, RGBColor(255, 0, 0), RGBColor(255, 255, 160)},
      {"none", bsNone, RGBColor(255, 0, 0), clWindow},
      {"none-on-yellow", bsNone, RGBColor(0, 0, 255), RGBColor(255, 255, 160)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFlatComboBox box;
    box.addItems({"Wyłączony", "Załączony"});
    box.SetBorderStyle(c.style);
    box.SetBorderColor(c.border);
    box.SetColor(c.color);
    QImage img = Render(box);
    SaveTestImage(img, std::string("flat-combo-") + c.name);
    const QRgb control = ToQColor(c.color, box.palette()).rgb();
    // Without a border the outer ring must take the control's own colour, even though a border
    // colour is set.
    const QRgb outer = c.style == bsSingle ? ToQColor(c.border).rgb() : control;
    Rings r = BorderRings(img);
    EXPECT_EQ(r.Outer, std::set<QRgb>{outer});
    EXPECT_EQ(r.Inner, std::set<QRgb>{control});
  }
}

TEST(FlatComboBox, ChangingTheStyleRedrawsTheBorder) {
  TFlatComboBox box;
  EXPECT_EQ(box.BorderStyle(), bsSingle);
  EXPECT_EQ(box.BorderColor(), clBlack);
  box.SetBorderColor(RGBColor(0, 128, 0));
  QImage single = Render(box);
  box.SetBorderStyle(bsNone);
  QImage none = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(single.pixel(0, 0), QColor(0, 128, 0).rgb());
  EXPECT_EQ(none.pixel(0, 0), ToQColor(clWindow, box.palette()).rgb());
}
