#include "app/qr_image.h"

#include <gtest/gtest.h>

#include <string>

#include "app_support.h"
#include "qr_decode.h"

namespace kestrano::app {
namespace {

using testing::decode_qr;

TEST(QrImage, DecodesBackToTheTextExactly) {
  testing::qapp();
  struct Case {
    std::string text;
    int box;
    double ratio;
  };
  const Case cases[] = {
      {"https://vendor.example/tools/bni/kestrano/remote/?lang=en", 5, 1.0},
      {"https://vendor.example/tools/bni/kestrano/remote/?lang=fil", 4, 1.0},
      {"https://vendor.example/tools/bni/kestrano/remote/?lang=zh_TW", 4, 2.0},
      // Case is kept: 8-bit mode, never the upper-case-only alphanumeric mode.
      {"https://Vendor.example/Tools?Key=MiXeD&x=%E4%B8%AD", 5, 1.5},
  };
  for (const Case& c : cases) {
    const QImage image = make_qr_image(c.text, c.box, 2, c.ratio);
    ASSERT_FALSE(image.isNull()) << c.text;
    EXPECT_EQ(decode_qr(image), c.text) << c.text << " box " << c.box << " ratio " << c.ratio;
  }
}

TEST(QrImage, SizeFollowsBoxBorderAndPixelRatio) {
  testing::qapp();
  const QImage one = make_qr_image("https://vendor.example/x", 5, 2, 1.0);
  const QImage two = make_qr_image("https://vendor.example/x", 5, 2, 2.0);
  ASSERT_FALSE(one.isNull());
  // Version 2 (25 modules) is the smallest that holds this at level M; two modules of quiet
  // zone on each side.
  EXPECT_EQ(one.width(), (25 + 4) * 5);
  EXPECT_EQ(two.width(), one.width() * 2);
  // Same logical size: sharper, not bigger, on a HiDPI screen.
  EXPECT_EQ(two.deviceIndependentSize(), one.deviceIndependentSize());
  EXPECT_EQ(one.pixelColor(0, 0), QColor(Qt::white));
  EXPECT_EQ(one.pixelColor(2 * 5, 2 * 5), QColor(Qt::black));  // finder pattern corner
}

TEST(QrImage, NothingToEncodeGivesNoImage) {
  testing::qapp();
  EXPECT_TRUE(make_qr_image("", 5, 2).isNull());
  EXPECT_TRUE(make_qr_image(std::string(8000, 'x'), 5, 2).isNull());  // beyond version 40
  EXPECT_TRUE(make_qr_image("https://vendor.example", 0, 2).isNull());
}

}  // namespace
}  // namespace kestrano::app
