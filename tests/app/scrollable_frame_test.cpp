/*
 * Checks scrolling from the arithmetic up to real widgets. The first two tests feed tables of
 * numbers to wheel_units and place_content_column, which need no window. The others build a
 * ScrollableFrame, fill its content through a layout, show it and wait until the layout has
 * settled before they measure, since sizes and scroll ranges are not final right after show().
 * They then look at where the content sits, how it answers the wheel, and whether it follows the
 * keyboard focus.
 */
#include <gtest/gtest.h>

#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/scrollable_frame.h"
#include "app_support.h"

namespace kestrano::app {
namespace {

// Positive deltas give negative units, and zero gives no value instead of 0 units. From 100 up, a
// vertical delta counts whole notches of 120, rounded toward zero: -239 gives 1 and 100 gives 0.
// Smaller vertical deltas give 1 to 3 units by size, such as 4 to -2 and 99 to -3. Horizontally, a
// small delta gives a single unit.
TEST(WheelUnits, FollowTheNotchAndTrackpadRules) {
  struct Case {
    int delta;
    bool horizontal;
    std::optional<int> units;
  };
  const Case cases[] = {
      {0, false, std::nullopt}, {0, true, std::nullopt}, {120, false, -1}, {-120, false, 1},
      {240, false, -2},         {-360, false, 3},        {100, false, 0},  {-239, false, 1},
      {99, false, -3},          {-5, false, 3},          {4, false, -2},   {-2, false, 2},
      {1, false, -1},           {-1, false, 1},          {99, true, -1},   {-3, true, 1},
      {240, true, -2},          {-120, true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wheel_units(c.delta, c.horizontal), c.units)
        << "delta " << c.delta << " horizontal " << c.horizontal;
  }
}

// The surplus is halved for the left edge: (1920 - 1600) / 2 = 160, and 321 / 2 rounds down to 160
// as well. With horizontal scrolling, content of natural width 2000 keeps that width even above
// the maximum of 1600. A maximum of 0 means no limit.
TEST(ContentColumn, CentresWithinTheMaximumOrFillsOrOverflows) {
  struct Case {
    int canvas, natural, max;
    bool horizontal;
    int x, width;
  };
  const Case cases[] = {
      {1920, 800, 1600, false, 160, 1600},  // 320 px wider than the maximum
      {1921, 800, 1600, false, 160, 1600},  // odd surplus rounds down
      {1600, 800, 1600, false, 0, 1600},   {1200, 800, 1600, false, 0, 1200},
      {1200, 2000, 1600, false, 0, 1200},  // no horizontal scrolling: never wider
      {1200, 2000, 1600, true, 0, 2000},   {1920, 2000, 1600, true, 0, 2000},
      {1920, 800, 0, false, 0, 1920},
  };
  for (const Case& c : cases) {
    const ContentColumn column = place_content_column(c.canvas, c.natural, c.max, c.horizontal);
    EXPECT_EQ(column.x, c.x) << c.canvas << "/" << c.natural;
    EXPECT_EQ(column.width, c.width) << c.canvas << "/" << c.natural;
  }
}

TEST(ScrollableFrameWidget, PlacesContent160PixelsInWhen320WiderThanItsMaximum) {
  // Qt needs the application object before the first widget is created.
  testing::qapp();
  ScrollableFrame frame(nullptr, {.max_width = 1600, .horizontal = false, .fit_to_view = true});
  auto* layout = new QVBoxLayout(frame.content());
  layout->addWidget(new QLabel("內容"));
  // The scroll bar takes its width from the frame, so it is added here to leave exactly 1920 for
  // the canvas.
  frame.resize(1920 + frame.vertical_bar()->sizeHint().width(), 700);
  frame.show();
  testing::wait_until([&] { return frame.canvas()->width() > 1000; });
  ASSERT_EQ(frame.canvas()->width(), 1920);
  EXPECT_EQ(frame.content()->geometry().x(), 160);
  EXPECT_EQ(frame.content()->width(), 1600);
  // One label needs far less height than this; fit_to_view stretches the content to the canvas.
  EXPECT_EQ(frame.content()->height(), frame.canvas()->height());
}

TEST(ScrollableFrameWidget, TallContentScrollsWithTheWheelOverTheCanvas) {
  testing::qapp();
  ScrollableFrame frame(nullptr, {.max_width = 0, .horizontal = false, .fit_to_view = false});
  auto* layout = new QVBoxLayout(frame.content());
  // Sixty lines cannot fit into 300 pixels, so there is something to scroll.
  for (int i = 0; i < 60; ++i) layout->addWidget(new QLabel(QString("第 %1 行").arg(i)));
  frame.resize(600, 300);
  frame.show();
  testing::wait_until([&] { return frame.vertical_bar()->maximum() > 0; });
  ASSERT_GT(frame.vertical_bar()->maximum(), 0);
  EXPECT_GT(frame.content()->height(), 300);

  // The frame reacts to the wheel while the pointer is over its canvas. No real pointer is
  // involved, so the event is sent by hand.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(frame.canvas(), &enter);
  // The wheel event goes to a label inside the content, as it would under a real pointer, and not
  // to the canvas itself.
  QLabel* inner = frame.content()->findChildren<QLabel*>().front();
  // A delta of -120 is one notch down, which makes 1 unit and so one single step of the bar.
  QWheelEvent notch(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(inner, &notch);
  const int after_one = frame.vertical_bar()->value();
  EXPECT_EQ(after_one, frame.vertical_bar()->singleStep());
  // Scrolling moves the content up by the bar's value.
  EXPECT_EQ(frame.content()->y(), -after_one);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(frame.canvas(), &leave);
  // The same event again, now after the pointer has left, must not move the bar.
  QApplication::sendEvent(inner, &notch);
  EXPECT_EQ(frame.vertical_bar()->value(), after_one);
}

// Tabbing to a button below the visible part scrolls it into view; tabbing back up to the first
// one scrolls back to the top.
TEST(ScrollableFrameWidget, KeyboardFocusBelowTheViewScrollsItIntoView) {
  testing::qapp();
  ScrollableFrame frame(nullptr, {.max_width = 0, .horizontal = false, .fit_to_view = false});
  auto* layout = new QVBoxLayout(frame.content());
  std::vector<QPushButton*> buttons;
  for (int i = 0; i < 30; ++i) {
    buttons.push_back(new QPushButton(QString("按鈕 %1").arg(i)));
    buttons.back()->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(buttons.back());
  }
  frame.resize(400, 200);
  frame.show();
  // Without an active window focusWidget() can be null, and the key clicks below would have no
  // target.
  QApplication::setActiveWindow(&frame);
  testing::wait_until([&] { return frame.vertical_bar()->maximum() > 0; });
  ASSERT_GT(frame.vertical_bar()->maximum(), 0);
  const auto shown_whole = [&](QWidget* w) {
    const QRect r(w->mapTo(frame.canvas(), QPoint(0, 0)), w->size());
    // QRect::bottom() is top + height - 1, the last row still inside, so a button that ends flush
    // with the canvas passes the strict comparison.
    return r.top() >= 0 && r.bottom() < frame.canvas()->height();
  };

  buttons[0]->setFocus(Qt::TabFocusReason);
  // The target is asked for again on every turn because each Tab moves the focus. Twenty presses
  // from button 0 end on button 20.
  for (int i = 1; i <= 20; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), buttons[20]);
  EXPECT_GT(frame.vertical_bar()->value(), 0);
  EXPECT_TRUE(shown_whole(buttons[20]));

  // Moves the focus straight to the first button with the reason a Shift+Tab would give, in place
  // of twenty key presses back.
  buttons[0]->setFocus(Qt::BacktabFocusReason);
  EXPECT_EQ(frame.vertical_bar()->value(), 0);
  EXPECT_TRUE(shown_whole(buttons[0]));
}

}  // namespace
}  // namespace kestrano::app
