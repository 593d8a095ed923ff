// The colours the program picks stay readable on whatever the scheme gives.
#include <gtest/gtest.h>

#include "ReadableColour.h"

using namespace corvanta;

// Contrast as the accessibility guidelines count it.
TEST(ReadableColour, ContrastRatioCountsAsTheGuidelines) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
  EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 0.001);
  EXPECT_NEAR(ContrastRatio(Qt::black, QColor(0x3D, 0x3D, 0x3D)), 1.9, 0.05);  // black rows on a dark list
  EXPECT_NEAR(ContrastRatio(Qt::red, Qt::white), 4.0, 0.01);
}

// Every colour the program fixes, on light, dark and mid backgrounds: what it is given
// to draw with reaches 4.5:1, and a colour that already does is kept as it is.
TEST(ReadableColour, EveryPairReachesTheContrastOnAnyBackground) {
  const QColor wanted[] = {Qt::black, Qt::white, Qt::red, Qt::blue, QColor(0, 128, 0), Qt::gray, QColor(0, 0, 128)};
  const QColor backgrounds[] = {Qt::white, QColor(0x3D, 0x3D, 0x3D), QColor(0x23, 0x26, 0x29), Qt::black,
                                QColor(192, 192, 192), QColor(128, 128, 128), QColor(0xEF, 0xF0, 0xF1)};
  for (const QColor& back : backgrounds)
    for (const QColor& colour : wanted) {
      SCOPED_TRACE(colour.name().toStdString() + " on " + back.name().toStdString());
      const QColor readable = ReadableOn(colour, back);
      EXPECT_GE(ContrastRatio(readable, back), kReadableContrast);
      if (ContrastRatio(colour, back) >= kReadableContrast) {
        EXPECT_EQ(readable, colour);
      }
      EXPECT_GE(ContrastRatio(TextOn(back), back), kReadableContrast);
    }
  // Blue on a dark list turns light blue, not white: it still says what blue says.
  const QColor blue = ReadableOn(Qt::blue, QColor(0x3D, 0x3D, 0x3D));
  EXPECT_GT(blue.blue(), blue.red());
}
