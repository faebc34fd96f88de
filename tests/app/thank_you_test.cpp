/*
 * The tests drive the thank-you workspace against a fake portal. They render a review table or
 * start a run, let the Qt event loop turn until a widget that marks the end appears, then compare
 * the log, the message boxes and the submissions the portal recorded. Pending rows and faults are
 * set under the portal's lock before the run that needs them. Tests that need a task to stay in
 * flight call hold() first and release() later. The amount parser is checked directly, without a
 * window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/desktop_ui.h"
#include "app/localize.h"
#include "app/portal_lane.h"
#include "app/thank_you_amount.h"
#include "app/thank_you_workspace.h"
#include "app_support.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using testing::FakePortal;
using testing::FakePortalClient;
using testing::ShellFixture;
using testing::wait_until;

// Fills only the name and status, so an amount can reach the table only through the name, as in "甲
// NT$3500". A test about other sources of amounts fills row_cells_text itself.
portal::TrackingRow pending_row(const std::string& name) {
  portal::TrackingRow row;
  row.name = name;
  row.status = "尚未聯絡";
  row.status_category = "not_contacted";
  return row;
}

// Gives each test a signed-in shell whose message boxes are answered Yes, so a confirmation lets
// the run go ahead. Tests about refusing set f.answer to No before the step that asks.
class ThankYouFixture : public ::testing::Test {
 protected:
  // The fixed amount of 1500 is what AmountZeroIsSentWithTheConfiguredAmountAndTaggedTexts expects
  // to see sent, so a change here must be made there too.
  explicit ThankYouFixture(
      const std::string& yaml = "login: {email: m@example.com}\nthank_you_amount: {mode: fixed, fixed_amount: 1500}\n")
      : f(yaml, portal) {
    client = f.sign_in(*portal);
    f.answer = BoxAnswer::Yes;
  }

  // The workspace on screen, opened when another screen is shown.
  ThankYouWorkspace& ws() {
    // Looked up on each call instead of stored, so the reference belongs to the page shown now,
    // even after a test has gone to the dashboard and back.
    if (auto* shown = f.screen<ThankYouWorkspace>()) return *shown;
    f.pages().open_workspace("thank_you");
    return *f.screen<ThankYouWorkspace>();
  }
  // Dereferences without a check, so call it only after render_semi_auto_form has built the table.
  ReviewModel& model() { return *ws().review_model(); }
  // Goes through setData with the edit role, as a cell editor does, so the table counts as edited;
  // LeavingAnEditedTableAsksFirst depends on that. The result is dropped, so a refused edit shows
  // up only in later checks.
  void set_cell(int row, int column, const std::string& value) {
    model().setData(model().index(row, column), QString::fromStdString(value), Qt::EditRole);
  }
  // Gives an empty string when no log is on screen. A check that some text is absent then passes
  // by itself, so pair it with one for a line that must be there.
  std::string log_text() {
    auto* log = f.named<QPlainTextEdit>("logView");
    return log ? log->toPlainText().toStdString() : "";
  }
  // Keeps the order in which the boxes were shown. Comparing the whole list therefore also proves
  // that no further box opened.
  std::vector<std::string> box_titles() {
    std::vector<std::string> titles;
    for (const auto& box : f.boxes) titles.push_back(box.title);
    return titles;
  }
  // The end of a run is read from the button that appears with it, whether the run finished, had
  // nothing to do or broke off.
  bool run_ended() { return f.named<QPushButton>("backToThankYouButton") != nullptr; }
  // A portal task that waits inside the held portal until release(); `done` turns true when
  // it has ended. False when it never got inside.
  bool start_held_task(bool& done) {
    // The hold must come before the task is queued, or the task could pass through the portal
    // before anything stops it.
    portal->hold();
    // The flag is captured by reference and set when the result is delivered, so the caller's
    // variable has to outlive the task.
    f.portal().run([](portal::PortalClient& c) { return c.fetch_pending(); }, f.root(),
                   [&done](std::vector<portal::TrackingRow>) { done = true; });
    return wait_until([&] { return portal->waiting_inside() > 0; });
  }

  // Must stay declared before f: members are built in declaration order, and the constructor
  // passes this pointer to f.
  std::shared_ptr<FakePortal> portal = std::make_shared<FakePortal>();
  ShellFixture f;
  std::shared_ptr<FakePortalClient> client;
};

// The result has two parts so that blank and wrong input stay apart: blank text is valid with no
// value, while "3.5" is not valid at all. Zero is a real value, different from blank.
TEST(TypedAmount, AcceptsWholeNumbersWithCommasAndFullWidthDigitsOnly) {
  struct Case {
    const char* typed;
    bool valid;
    std::optional<long long> value;
  };
  // The upper limit lies between two of these cases: 999,999,999 is accepted and 9999999999 is
  // refused, although a long long could hold it. A lone comma is refused because no digit remains
  // once it is dropped.
  const Case cases[] = {
      {" 1,200 ", true, 1200},  {"３５００", true, 3500},     {"1，000", true, 1000},
      {"0", true, 0},           {"", true, std::nullopt},    {"   ", true, std::nullopt},
      {"999,999,999", true, 999999999},
      {"-5", false, std::nullopt}, {"3.5", false, std::nullopt}, {"abc", false, std::nullopt},
      {"9999999999", false, std::nullopt}, {",", false, std::nullopt},
      {"1e3", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const TypedAmount got = parse_typed_amount(c.typed);
    EXPECT_EQ(got.valid, c.valid) << c.typed;
    EXPECT_EQ(got.value, c.value) << c.typed;
  }
}

// Both start buttons are laid out on the page under its title (the cards once sat unplaced at the
// window's corner, covering the back button).
TEST_F(ThankYouFixture, ChoicePageLaysOutBothStartButtonsBelowItsTitle) {
  f.root()->resize(1440, 900);
  f.root()->show();
  ws().show_thank_you_submenu();
  QLabel* title = nullptr;
  ASSERT_TRUE(wait_until([&] { return (title = f.named<QLabel>("pageTitle")) && title->isVisible(); }));
  // A label can be visible before its layout has placed it, so pending events are handled before
  // any position is read.
  QApplication::processEvents();
  // Positions are compared in the window's coordinates, since the title and the buttons may sit in
  // different parent widgets. The point at the label's full height is its bottom edge.
  const int title_bottom = title->mapTo(f.root(), QPoint(0, title->height())).y();
  for (const char* name : {"fullAutoButton", "semiAutoButton"}) {
    auto* button = f.named<QPushButton>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(button->isVisible()) << name;
    EXPECT_GE(button->height(), button->sizeHint().height()) << name;
    EXPECT_GT(button->mapTo(f.root(), QPoint(0, 0)).y(), title_bottom) << name;
  }
}

// The review page's controls keep their whole texts in the smallest window, in every language.
TEST_F(ThankYouFixture, ReviewPageControlsShowWholeInTheSmallestWindow) {
  // The style applies to the whole application, and so does the locale set below. Both are put
  // back at the end so that later tests in the same process don't inherit them.
  configure_desktop_style(testing::qapp());
  f.root()->resize(1000, 600);
  f.root()->show();
  ws().render_semi_auto_form({pending_row("甲 NT$3500"), pending_row("乙")});
  for (const char* locale : {"en", "fil", "zh_TW"}) {
    SCOPED_TRACE(locale);
    i18n::set_locale(locale);
    refresh_all_windows();
    // The condition is never met, so this runs the event loop for the full 300 ms, and the result
    // is ignored on purpose.
    wait_until([] { return false; }, 300);  // layout settles
    for (const char* name : {"applyDefaultsButton", "defaultsBusiness", "defaultsReferral",
                             "semiSubmitButton", "selectAllButton"}) {
      auto* widget = f.named<QWidget>(name);
      ASSERT_NE(widget, nullptr) << name;
      // Buttons are checked for cut-off text, where an empty result means nothing is cut. The
      // other controls are only held to their minimum size hint.
      if (auto* button = qobject_cast<QPushButton*>(widget)) {
        EXPECT_EQ(testing::settled_cut_off(button), "") << name;
      } else {
        EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << name;
      }
    }
  }
  i18n::set_locale("zh_TW");
  testing::qapp().setStyleSheet(QString());
}

TEST_F(ThankYouFixture, ReviewTablePrefillsAmountsFromTheNameOnlyAndShowsThemGreen) {
  auto with_notes = pending_row("王小明");
  // The amount sits in the row's cells and not in its name, so this row must start blank while the
  // other is prefilled with 3500.
  with_notes.row_cells_text = {"2026/01/05", "NT$9000"};
  ws().render_semi_auto_form({pending_row("林大華 NT$3500"), with_notes});
  ASSERT_NE(f.named<QTableView>("reviewTable"), nullptr);
  EXPECT_EQ(model().rows()[0].amount, "3500");
  EXPECT_EQ(model().data(model().index(0, kAmount), Qt::ForegroundRole).value<QColor>(),
            QColor("#157A43"));
  EXPECT_EQ(model().rows()[1].amount, "");
  set_cell(0, kAmount, "3600");
  // Green marks an amount read from the name. Once 3600 is typed over it, the model returns an
  // invalid variant, which leaves the view its default colour.
  EXPECT_FALSE(model().data(model().index(0, kAmount), Qt::ForegroundRole).isValid());
}

TEST_F(ThankYouFixture, ConfirmationChecksEveryTickedAmountBeforeAsking) {
  struct Case {
    const char* typed;
    bool asks;                     // reaches the "確認送出" box
    std::optional<long long> sent;  // amount sent after a yes
  };
  const Case cases[] = {
      {" 1,200 ", true, 1200}, {"３５００", true, 3500}, {"", true, std::nullopt},
      {"-5", false, std::nullopt}, {"3.5", false, std::nullopt}, {"abc", false, std::nullopt},
      {"9999999999", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The portal keeps the submissions of all cases, so the count before this one marks where its
    // own begin.
    const std::size_t before = portal->submissions().size();
    f.boxes.clear();
    ws().render_semi_auto_form({pending_row("甲"), pending_row("乙")});
    // The first row is always good, so a refusal can come only from the second. It also shows that
    // one bad amount holds back the whole batch.
    set_cell(0, kAmount, "800");
    set_cell(1, kAmount, c.typed);
    ws().semi_submit_all();
    ASSERT_FALSE(f.boxes.empty());
    EXPECT_EQ(f.boxes.back().title, c.asks ? "確認送出" : "金額格式錯誤");
    if (!c.asks) {
      // The message quotes the text exactly as typed, so "3.5" appears as '3.5'. The single box
      // proves that the confirmation was never reached.
      EXPECT_NE(f.boxes.back().message.find("'" + std::string(c.typed) + "'"), std::string::npos);
      EXPECT_EQ(f.boxes.size(), 1u);
      continue;
    }
    ASSERT_TRUE(wait_until([&] { return run_ended(); }));
    auto sent = portal->submissions();
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(portal::forced_amount(sent[0].overrides), 800);
    // A blank cell is sent without a forced amount, which is not the same as sending 0.
    EXPECT_EQ(portal::forced_amount(sent[1].overrides), c.sent);
  }
}

TEST_F(ThankYouFixture, AnsweringNoSendsNothingAndKeepsTheTable) {
  f.answer = BoxAnswer::No;
  ws().render_semi_auto_form({pending_row("甲"), pending_row("乙")});
  set_cell(1, kAmount, "900");
  ws().semi_submit_all();
  ASSERT_EQ(box_titles(), std::vector<std::string>{"確認送出"});
  // Gives a send that was started by mistake time to reach the portal; checking at once could pass
  // too early.
  QTest::qWait(50);
  EXPECT_TRUE(portal->submissions().empty());
  ASSERT_NE(f.named<QTableView>("reviewTable"), nullptr);
  EXPECT_EQ(model().rows()[1].amount, "900");
}

TEST_F(ThankYouFixture, NothingTickedShowsItsBoxesAndSendsNothing) {
  ws().render_semi_auto_form({pending_row("甲")});
  ws().semi_select_none();
  ws().semi_apply_defaults();
  ws().semi_submit_all();
  // One box comes from applying defaults and one from submitting, in the order of the calls.
  EXPECT_EQ(box_titles(), (std::vector<std::string>{"提示", "沒有待送出的項目"}));
  EXPECT_TRUE(portal->submissions().empty());
}

TEST_F(ThankYouFixture, ApplyingDefaultsReachesTickedRowsAndABlankAmountKeepsDetectedOnes) {
  ws().render_semi_auto_form({pending_row("甲 NT$3500"), pending_row("乙"), pending_row("丙")});
  model().toggle(2);  // 丙 is not ticked
  f.named<QLineEdit>("defaultsText")->setText("謝謝你");
  // The amount default is still blank here, so only the text is applied and the detected 3500
  // stays. The unticked third row keeps its starting text.
  ws().semi_apply_defaults();
  EXPECT_EQ(model().rows()[0].amount, "3500");
  EXPECT_EQ(model().rows()[0].text, "謝謝你");
  EXPECT_EQ(model().rows()[2].text, "十二萬分感謝你");

  f.named<QLineEdit>("defaultsAmount")->setText("2000");
  // A filled default replaces even a detected amount: 3500 becomes 2000, the blank second row gets
  // 2000, and the unticked third stays blank.
  ws().semi_apply_defaults();
  EXPECT_EQ(model().rows()[0].amount, "2000");
  EXPECT_EQ(model().rows()[1].amount, "2000");
  EXPECT_EQ(model().rows()[2].amount, "");
  EXPECT_TRUE(f.boxes.empty());
}

TEST_F(ThankYouFixture, AmountZeroIsSentWithTheConfiguredAmountAndTaggedTexts) {
  ws().render_semi_auto_form({pending_row("甲 NT$3500")});
  // A typed 0 is not sent as zero, nor does the 3500 from the name come back. The configured fixed
  // amount of 1500 goes out in its place.
  set_cell(0, kAmount, "0");
  set_cell(0, kText, "  謝謝  ");
  ws().semi_submit_all();
  ASSERT_TRUE(wait_until([&] { return run_ended(); }));
  const auto sent = portal->submissions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(portal::forced_amount(sent[0].overrides), 1500);
  // The spaces around the typed text are trimmed before the tag is put in front, and note and
  // comment get the same result.
  EXPECT_EQ(sent[0].overrides.note, "[人脈引薦] 謝謝");
  EXPECT_EQ(sent[0].overrides.comment, "[人脈引薦] 謝謝");
}

// Keyboard alone: arrows move, Space ticks, F2 or Enter opens the cell, Return commits it. The
// typed value survives a language switch while its editor is still open.
TEST_F(ThankYouFixture, KeyboardAloneTicksEditsAndCommitsCells) {
  using testing::press;
  ws().render_semi_auto_form({pending_row("甲"), pending_row("乙 $900")});
  auto* view = f.named<QTableView>("reviewTable");
  f.root()->show();
  // Key presses go to the focused widget of the active window, so the window has to be active
  // before the first one.
  QApplication::setActiveWindow(f.root());
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.root()));
  view->setFocus();
  view->setCurrentIndex(model().index(0, kSelect));

  press(Qt::Key_Down);
  press(Qt::Key_Space);
  EXPECT_FALSE(model().rows()[1].selected);
  EXPECT_TRUE(model().rows()[0].selected);
  // One press per column from the tick box to the amount, which relies on the column constants
  // following the order on screen. The assertion after the loop catches a wrong landing.
  for (int c = kSelect; c < kAmount; ++c) press(Qt::Key_Right);
  ASSERT_EQ(view->currentIndex(), model().index(1, kAmount));
  press(Qt::Key_F2);
  ASSERT_NE(QApplication::focusWidget(), view) << "F2 opened no editor";
  // The editor opens on the detected 900. Selecting it all first makes the typed 800 replace it
  // instead of being added to it.
  press(Qt::Key_A, Qt::ControlModifier);
  testing::type_text(QStringLiteral("800"));
  i18n::set_locale("en");
  refresh_all_windows();
  // The commit comes after the language switch, so it works only if the refresh left the open
  // editor and its text in place.
  press(Qt::Key_Return);
  i18n::set_locale("zh_TW");
  refresh_all_windows();
  EXPECT_EQ(model().rows()[1].amount, "800");
  EXPECT_EQ(QApplication::focusWidget(), view);

  // Enter opens the business drop-down; Down picks the next choice.
  press(Qt::Key_Up);
  press(Qt::Key_Right);
  ASSERT_EQ(view->currentIndex(), model().index(0, kBusiness));
  press(Qt::Key_Return);
  ASSERT_NE(QApplication::focusWidget(), view) << "Enter opened no editor";
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  // Rows start on "new", and one Down moves to "repeat". The other row must keep "new", which
  // shows that the choice went to the current cell alone.
  EXPECT_EQ(model().rows()[0].business, "repeat");
  EXPECT_EQ(model().rows()[1].business, "new");
  EXPECT_EQ(model().rows()[0].amount, "");
  EXPECT_TRUE(model().edited());
}

TEST_F(ThankYouFixture, LeavingAnEditedTableAsksFirst) {
  ws().render_semi_auto_form({pending_row("甲")});
  f.named<QPushButton>("backHomeButton")->click();
  EXPECT_TRUE(f.boxes.empty()) << "no edits, no question";
  // The first click left the page without a question, so a fresh table is needed before the edit.
  ws().render_semi_auto_form({pending_row("甲")});
  set_cell(0, kAmount, "100");
  f.answer = BoxAnswer::No;
  f.named<QPushButton>("backHomeButton")->click();
  EXPECT_EQ(box_titles(), std::vector<std::string>{"確認"});
  EXPECT_NE(f.named<QTableView>("reviewTable"), nullptr);
}

TEST_F(ThankYouFixture, AutomaticRunLogsEveryRowAndEndsWithThreeButtons) {
  {
    // The lock lives only inside this block, so it is given back before the run needs the portal.
    auto lock = portal->lock();
    portal->pending = {pending_row("甲"), pending_row("<b>Bo</b> & Co"), pending_row("丙")};
    // A row that fails this way is counted and the run goes on: 甲 and 丙 succeed, so the summary
    // reads 2 and 1. Its markup characters must appear in the log as plain text.
    portal->fail_on = "<b>Bo</b> & Co";
    portal->on_sheet = false;
  }
  ws().start_full_auto();
  ASSERT_TRUE(wait_until([&] { return run_ended(); }));
  const std::string log = log_text();
  for (const char* line :
       {"切換到引薦追蹤表、點『開始』…", "共 3 筆待處理", "[2/3] 處理 <b>Bo</b> & Co（尚未聯絡）",
        "  → ✓ 甲", "  → ✗ <b>Bo</b> & Co\n     原因：portal said no", "完成：成功 2 筆，失敗 1 筆"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(f.named<QLabel>("progressLabel")->text(), QStringLiteral("3 / 3"));
  // The failed row was submitted too, so the portal has three submissions for two successes.
  EXPECT_EQ(portal->submissions().size(), 3u);
  EXPECT_TRUE(f.named<QPushButton>("backButton")->isEnabled());
}

TEST_F(ThankYouFixture, AutomaticRunWithNothingPendingEndsAtZero) {
  ws().start_full_auto();
  ASSERT_TRUE(wait_until([&] { return run_ended(); }));
  EXPECT_NE(log_text().find("共 0 筆待處理"), std::string::npos);
  EXPECT_NE(log_text().find("完成：成功 0 筆，失敗 0 筆"), std::string::npos);
  EXPECT_EQ(f.named<QLabel>("progressLabel")->text(), QStringLiteral("無待處理項目"));
}

TEST_F(ThankYouFixture, ARunThatBreaksListsUnconfirmedRowsAndStillOffersAWayOut) {
  {
    auto lock = portal->lock();
    portal->pending = {pending_row("甲"), pending_row("乙"), pending_row("丙")};
    // Unlike fail_on, this ends the run at the second row. 甲 is already confirmed, 乙 may or may
    // not have gone through, and 丙 was never reached, so the last two are listed with a question
    // mark.
    portal->throw_on = "乙";
  }
  ws().start_full_auto();
  ASSERT_TRUE(wait_until([&] { return run_ended(); }));
  const std::string log = log_text();
  EXPECT_NE(log.find("✗ 執行中斷：browser gone"), std::string::npos) << log;
  EXPECT_EQ(log.find("? 甲"), std::string::npos) << log;
  EXPECT_NE(log.find("? 乙"), std::string::npos) << log;
  EXPECT_NE(log.find("? 丙"), std::string::npos) << log;
  EXPECT_NE(log.find("未確認 — 請到 BNI 核對，勿直接重送"), std::string::npos);
  EXPECT_EQ(box_titles(), std::vector<std::string>{"錯誤"});
  // A broken run must not print the summary line, which would read as if every row had been dealt
  // with.
  EXPECT_EQ(log.find("完成："), std::string::npos);
}

// Reading the sheet and sending both bring Chrome forward: the window comes back for what
// follows, whether it went well or not.
TEST_F(ThankYouFixture, ReadingAndRunsBringTheWindowBack) {
  struct Case {
    const char* name;
    bool automatic;
    std::string fetch_error, throw_on;
  };
  const Case cases[] = {{"rows read", false, "", ""},
                        {"reading failed", false, "timeout", ""},
                        {"a run", true, "", ""},
                        {"a run that breaks", true, "", "乙"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto held = portal->lock();
      portal->pending = {pending_row("甲"), pending_row("乙")};
      // Both faults are written in every case, also when empty, so that one case's fault does not
      // carry over into the next.
      portal->fetch_error = c.fetch_error;
      portal->throw_on = c.throw_on;
    }
    // Starting from the dashboard makes ws() open the workspace anew instead of going on from the
    // page where the last case stopped.
    f.pages().show_dashboard();
    f.root()->show();
    QTest::qWait(50);
    f.root()->showMinimized();
    ASSERT_TRUE(wait_until([&] { return f.root()->isMinimized(); }));
    if (c.automatic) {
      ws().start_full_auto();
      ASSERT_TRUE(wait_until([&] { return run_ended(); }));
    } else {
      ws().start_semi_auto();
      ASSERT_TRUE(wait_until([&] {
        // The submit button means the rows were read; the back button also covers a failed read,
        // so either one ends the wait.
        return f.named<QPushButton>("semiSubmitButton") != nullptr ||
               f.named<QPushButton>("backHomeButton") != nullptr;
      }));
    }
    EXPECT_TRUE(wait_until([&] { return !f.root()->isMinimized() && f.root()->isVisible(); }));
  }
}

TEST_F(ThankYouFixture, ReadingFailureAndEmptyListShowInTheLoadingBox) {
  {
    auto held = portal->lock();
    portal->fetch_error = "timeout";
  }
  ws().start_semi_auto();
  ASSERT_TRUE(wait_until([&] { return f.named<QPushButton>("backHomeButton") != nullptr; }));
  EXPECT_EQ(f.named<QLabel>("loadingText")->text(), QStringLiteral("✗ 抓取失敗:timeout"));
  {
    auto held = portal->lock();
    // With the error gone and no pending rows ever set, the second read succeeds with an empty
    // list, which must show its own text and not the old failure.
    portal->fetch_error.clear();
  }
  ws().start_semi_auto();
  ASSERT_TRUE(wait_until([&] { return f.named<QPushButton>("backHomeButton") != nullptr; }));
  EXPECT_EQ(f.named<QLabel>("loadingText")->text(), QStringLiteral("目前沒有待處理項目 🎉"));
  // isHidden() reports an explicit hide. A check on isVisible() would also pass for a bar whose
  // window is not on screen.
  EXPECT_TRUE(f.named<QProgressBar>("loadingBar")->isHidden());
}

TEST_F(ThankYouFixture, ClosingMidRunStopsBeforeTheNextRow) {
  {
    auto held = portal->lock();
    portal->pending = {pending_row("甲"), pending_row("乙"), pending_row("丙")};
  }
  portal->hold();
  ws().start_full_auto();
  ASSERT_TRUE(wait_until([&] { return portal->waiting_inside() > 0; }));  // inside the fetch
  f.answer = BoxAnswer::No;
  // Answering No refuses the close and leaves the run going, so the same run can be asked again
  // with Yes.
  EXPECT_FALSE(f.shell().runs().confirm_close(f.host()));
  f.answer = BoxAnswer::Yes;
  EXPECT_TRUE(f.shell().runs().confirm_close(f.host()));
  EXPECT_EQ(f.named<QLabel>("progressLabel")->text(),
            QStringLiteral("正在完成目前這一筆後關閉…"));
  ASSERT_EQ(f.boxes.size(), 2u);
  // The run is still inside the fetch and knows of no rows yet, hence 0 of 0 and not 0 of 3.
  EXPECT_NE(f.boxes[0].message.find("已完成 0 / 0"), std::string::npos) << f.boxes[0].message;
  portal->release();
  ASSERT_TRUE(wait_until([&] { return run_ended(); }));
  // The fetch returns three rows after the release, but the stop was asked for before that, so not
  // even the first is sent.
  EXPECT_TRUE(portal->submissions().empty());
}

// Shutdown waits for the task inside the bot with the event loop running (the window keeps
// painting its closing text and the last row), and a task asked for meanwhile never starts.
TEST_F(ThankYouFixture, ShutdownWaitsForTheRunningTaskWithoutFreezingTheWindowOrStartingAnother) {
  bool first_done = false;
  ASSERT_TRUE(start_held_task(first_done));
  // Atomic because other threads take part: the fallback thread reads timer_ran, and the portal
  // task would write late_task_ran.
  std::atomic<bool> timer_ran{false};
  std::atomic<bool> late_task_ran{false};
  // Nothing turns the event loop between here and shutdown(), so this fires only if shutdown()
  // runs the loop itself. The late task is thus asked for while shutdown is already waiting.
  QTimer::singleShot(50, [&] {
    timer_ran = true;
    f.portal().run([&](portal::PortalClient&) { late_task_ran = true; }, f.root(), [] {});
    portal->release();
  });
  // Lets a wait that stops the event loop end after 2 s instead of 90.
  std::thread fallback([&] {
    for (int i = 0; i < 200 && !timer_ran; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    portal->release();
  });
  f.shell().shutdown();
  // The thread uses locals of this test by reference, so it must end before they go out of scope.
  fallback.join();
  EXPECT_TRUE(timer_ran) << "the event loop stood still while shutdown waited";
  // Gives the late task a chance to start, so that its flag staying false means something.
  QTest::qWait(50);
  EXPECT_TRUE(first_done) << "the task shutdown waited for did not end normally";
  EXPECT_FALSE(late_task_ran) << "a task started after shutdown had begun";
  EXPECT_TRUE(client->is_closed()) << "the browser closes once the task has left it";
}

// A shutdown the window did not start (a kill, the desktop's log-out) stops a run before its
// next row, and a close of the window while it waits asks nothing.
TEST_F(ThankYouFixture, AShutdownFromOutsideStopsTheRunBeforeItsNextRowAndAsksNothing) {
  {
    auto held = portal->lock();
    portal->pending = {pending_row("甲"), pending_row("乙")};
  }
  portal->hold();
  ws().start_full_auto();
  ASSERT_TRUE(wait_until([&] { return portal->waiting_inside() > 0; }));  // inside the fetch
  // Closes the window while shutdown is waiting for the held fetch, and only then lets the fetch
  // go on.
  QTimer::singleShot(50, [&] {
    f.root()->close();
    portal->release();
  });
  f.shell().shutdown();
  // The message after the check is evaluated only when the check fails, so front() is not called
  // on an empty list.
  EXPECT_TRUE(f.boxes.empty()) << f.boxes.front().message;
  EXPECT_TRUE(portal->submissions().empty()) << "a row was sent after shutdown began";
}

}  // namespace
}  // namespace kestrano::app
