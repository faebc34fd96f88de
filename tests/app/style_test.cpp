/*
 * Checks the desktop style by what it paints and how its keys behave, and the main window's
 * geometry by a table. The style tests share one application: the fixture applies the style sheet,
 * each test shows real widgets and reads pixels, text or clipboard from them, and the sheet is
 * cleared afterwards. Painted widgets get a short wait before they are grabbed. The geometry test
 * is pure arithmetic and needs no fixture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <tuple>

#include "app/bni_app.h"
#include "app/desktop_ui.h"
#include "app/palette.h"
#include "app_support.h"

namespace kestrano::app {
namespace {

class StyledApp : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qapp();
    configure_desktop_style(testing::qapp());
  }
  // The sheet belongs to the application and would otherwise restyle widgets in later tests.
  void TearDown() override { testing::qapp().setStyleSheet(QString()); }
};

// The condition is never true, so the wait is simply 30 ms for the shown widget to settle before
// its pixels are read.
QColor pixel_at(QWidget& widget, QPoint point) {
  widget.show();
  testing::wait_until([] { return false; }, 30);
  return widget.grab().toImage().pixelColor(point);
}

TEST_F(StyledApp, DisabledBigButtonKeepsWhiteTextOnStrongBorderColour) {
  QPushButton button(QStringLiteral("HHHH"));
  set_role(&button, "Big");
  button.setEnabled(false);
  button.resize(240, 60);
  // The comma expression shows the button, waits and then grabs it, which lets the image be a
  // const initialised in one go.
  const QImage image =
      (button.show(), testing::wait_until([] { return false; }, 30), button.grab().toImage());
  EXPECT_EQ(image.pixelColor(4, 4), QColor(palette::BORDER_STRONG));
  // The stems of the label are drawn in the text colour.
  bool white_text = false;
  // Walks along y = 30, the middle of the 60-pixel button, where the strokes of the letters cross.
  // A threshold of 235 instead of 255 allows for smoothed glyph edges.
  for (int x = 40; x < 200 && !white_text; ++x) {
    const QColor c = image.pixelColor(x, 30);
    white_text = c.red() >= 235 && c.green() >= 235 && c.blue() >= 235;
  }
  EXPECT_TRUE(white_text);
}

TEST_F(StyledApp, NamedButtonStylesPaintTheirBackgrounds) {
  const std::pair<const char*, const char*> cases[] = {
      {"Big", palette::NAVY},      {"Brand", palette::BRAND},
      {"Success", palette::GREEN}, {"Quiet", palette::SURFACE_SUBTLE},
      {"", palette::SURFACE},
  };
  for (const auto& [role, colour] : cases) {
    QPushButton button(QStringLiteral("x"));
    set_role(&button, role);
    button.resize(200, 60);
    // Six pixels in from the corner lies within the button but well away from its centred
    // one-letter label.
    EXPECT_EQ(pixel_at(button, QPoint(6, 6)), QColor(colour)) << role;
  }
}

// The darkest pixel of the label is its text colour: a disabled button must not keep the
// enabled one's (a disabled back button looked like one that still works).
TEST_F(StyledApp, DisabledButtonsDrawTheirLabelInTheSoftTextColour) {
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"Quiet", true, palette::NAVY},
      {"Quiet", false, palette::TEXT_SOFT},
      {"", false, palette::TEXT_SOFT},
  };
  for (const auto& [role, enabled, colour] : cases) {
    QPushButton button(QStringLiteral("HHHH"));
    set_role(&button, role);
    button.setEnabled(enabled);
    button.resize(240, 60);
    button.show();
    testing::wait_until([] { return false; }, 30);
    const QImage image = button.grab().toImage();
    QColor darkest(Qt::white);
    // Stays 20 pixels off the sides and 15 off the top and bottom, so a dark border cannot pass
    // for the label.
    for (int x = 20; x < 220; ++x)
      for (int y = 15; y < 45; ++y)
        if (image.pixelColor(x, y).lightness() < darkest.lightness())
          darkest = image.pixelColor(x, y);
    const QColor want(colour);
    // Adds up the differences of the three channels. A pixel off by 8 in each gives 24 and passes;
    // 9 in each gives 27 and fails.
    EXPECT_LE(std::abs(darkest.red() - want.red()) + std::abs(darkest.green() - want.green()) +
                  std::abs(darkest.blue() - want.blue()),
              24)
        << role << (enabled ? " enabled: " : " disabled: ") << darkest.name().toStdString();
  }
}

TEST_F(StyledApp, ShiftedPasteReplacesTheSelection) {
  install_clipboard_bindings(testing::qapp());
  QLineEdit field(QStringLiteral("hello world"));
  field.show();
  QApplication::clipboard()->setText(QStringLiteral("there"));
  // Position 6, length 5 selects "world", since "hello " takes up positions 0 to 5.
  field.setSelection(6, 5);
  QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(field.text(), QStringLiteral("hello there"));
  QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field.selectedText(), field.text());
  // Select-all must leave the cursor at the end of the text, as the field's own shortcut does.
  EXPECT_EQ(field.cursorPosition(), field.text().size());
}

// Copy, cut and paste once each, with or without Shift, in one-line and multi-line fields.
TEST_F(StyledApp, ClipboardKeysActOnceInEveryTextField) {
  install_clipboard_bindings(testing::qapp());
  for (const Qt::KeyboardModifiers mods :
       {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
    QLineEdit line(QStringLiteral("alpha beta"));
    line.show();
    line.setSelection(0, 5);
    QTest::keyClick(&line, Qt::Key_C, mods);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha"));
    // Selects "beta"; the space at position 5 stays behind, hence "alpha " with a trailing blank
    // after the cut.
    line.setSelection(6, 4);
    QTest::keyClick(&line, Qt::Key_X, mods);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("beta"));
    EXPECT_EQ(line.text(), QStringLiteral("alpha "));

    QPlainTextEdit notes(QStringLiteral("one\ntwo"));
    notes.show();
    QTest::keyClick(&notes, Qt::Key_A, mods);
    QTest::keyClick(&notes, Qt::Key_X, mods);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
    EXPECT_TRUE(notes.toPlainText().isEmpty());
    QTest::keyClick(&notes, Qt::Key_V, mods);
    // Pasting shows a doubled action most clearly: a key handled twice would leave the two lines
    // in the field twice.
    EXPECT_EQ(notes.toPlainText(), QStringLiteral("one\ntwo"));
  }
}

TEST(WindowGeometry, FollowsTheScreenWithinLimits) {
  struct Case {
    int sw, sh;
    WindowGeometry expected;
  };
  // The first row centres a 1600-pixel window, (1920 - 1600) / 2 = 160, and leaves 64 pixels of
  // height free, 1080 - 64 = 1016. The second fills the width and gives 768 - 64 = 704. At 600
  // high nothing is taken off, and a screen reported as 0 by 0 still yields a usable size.
  const Case cases[] = {
      {1920, 1080, {160, 0, 1600, 1016}},
      {1366, 768, {0, 0, 1366, 704}},
      {1280, 600, {0, 0, 1280, 600}},
      {0, 0, {0, 0, 1440, 836}},
  };
  for (const Case& c : cases) {
    const WindowGeometry g = main_window_geometry(c.sw, c.sh);
    EXPECT_EQ(g.x, c.expected.x) << c.sw;
    EXPECT_EQ(g.y, c.expected.y);
    EXPECT_EQ(g.width, c.expected.width) << c.sw;
    EXPECT_EQ(g.height, c.expected.height) << c.sh;
  }
}

}  // namespace
}  // namespace kestrano::app
