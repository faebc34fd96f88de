/*
 * Support code for tests that drive the real application shell in-process. The fixture builds a
 * shell on a temporary configuration, with message boxes, browser and schedule clock replaced, and
 * can tear it down and start it again on the same file. The free helpers act on that running
 * shell: they pump Qt events until a condition holds, run work on the portal, send keys to the
 * focused widget and measure whether text fits. Waiting goes through wait_until, which keeps the
 * event loop turning so that queued results can arrive.
 */
#include "app_support.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/background_work.h"
#include "app/schedule_runner.h"
#include "automation/local_time.h"
#include "core/clock.h"
#include "i18n/translator.h"

namespace kestrano::app::testing {

// Created on the first call and never deleted. The arguments are static because QApplication keeps
// referring to argc and argv for as long as it lives.
QApplication& qapp() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The condition is checked once more after the loop, so one that came true in the last round still
// counts. It must bear being called repeatedly, even after it has given true. With a timeout of 0
// no events are processed.
bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeout_ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return done();
}

std::string on_portal_lane(BNIApp& shell, std::function<void(portal::PortalBot&)> work,
                           int timeout_ms) {
  // Empty while the task runs, "" on success, otherwise the error text. Shared with the callbacks
  // because they may fire after a time-out has ended this function; for the same reason, whatever
  // the work captures by reference should outlive the task.
  auto outcome = std::make_shared<std::optional<std::string>>();
  shell.portal().run(
      [work](portal::PortalClient& client) {
        auto* bot = dynamic_cast<portal::PortalBot*>(&client);
        if (bot == nullptr) throw std::runtime_error("no portal client session");
        work(*bot);
      },
      &shell.portal(), [outcome] { *outcome = ""; },
      [outcome](const TaskError& error) { *outcome = error.message; });
  if (!wait_until([&] { return outcome->has_value(); }, timeout_ms))
    return "the portal task did not end in time";
  return **outcome;
}

// Keys go to whichever widget has the focus, so a test also proves that focus is where it expects.
// A failed ASSERT returns from this helper only; the calling test goes on.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "no widget has the keyboard focus";
  QTest::keyClick(focus, key, modifiers);
  QApplication::processEvents();
}

void type_text(const QString& text) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "no widget has the keyboard focus";
  QTest::keyClicks(focus, text);
  QApplication::processEvents();
}



// The returned factory holds its own share of the fake, which therefore lives at least as long as
// the factory.
PortalService::ClientFactory fake_clients(const std::shared_ptr<FakePortal>& fake) {
  return [fake](const ConfigMap& settings) -> std::unique_ptr<portal::PortalClient> {
    return std::make_unique<FakePortalClient>(*fake, settings);
  };
}

// The shell and the test share one client, so the test can go on working with the very object the
// shell uses.
std::shared_ptr<FakePortalClient> ShellFixture::sign_in(FakePortal& fake) {
  auto client = fake.make_client(shell_->settings().snapshot());
  shell_->portal().adopt(client);
  return client;
}

ShellFixture::ShellFixture(const std::string& config_yaml, PortalService::ClientFactory factory,
                           BNIAppOptions options)
    : options_(options) {
  // The order matters: a QApplication must exist before any widget, and the environment and the
  // configuration file must be in place before the shell starts.
  qapp();
  i18n::set_locale("zh_TW");
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) previous_xdg_ = xdg;
  setenv("XDG_CONFIG_HOME", dir_.filePath("xdg").toLocal8Bit().constData(), 1);
  config_ = std::filesystem::path(dir_.path().toStdString()) / "Kestrano" / "config.yaml";
  write_text(config_, config_yaml);
  factory_ = std::move(factory);
  start_shell();
}

void ShellFixture::start_shell() {
  root_ = std::make_unique<QWidget>();
  shell_ = std::make_unique<BNIApp>(root_.get(), config_, factory_, options_);
  // Boxes are recorded instead of shown, so none waits for a user. The answer is read when a
  // question comes up, so a test sets it beforehand; other kinds get Ok.
  shell_->seams().show_box = [this](BoxKind kind, const std::string& title,
                                    const std::string& message) {
    boxes.push_back({kind, title, message});
    return kind == BoxKind::Question || kind == BoxKind::QuestionCancel ? answer : BoxAnswer::Ok;
  };
  shell_->seams().open_browser = [](const std::string&) { return true; };
  // The schedule clock sees a fixed Sunday morning in UTC: a test's saved schedule is never due
  // by accident of the hour it runs at; tests of the clock set their own time.
  auto sunday = std::make_shared<core::FakeClock>();
  sunday->set_wall(automation::utc_instant({2026, 3, 15, 10, 0, 0}));
  shell_->schedules().set_time(sunday, automation::utc_local);
}

// The configuration file is not rewritten, so the new shell starts from what the old one left
// there. The shell goes before the root widget it was built on. Boxes recorded earlier stay in the
// list.
void ShellFixture::restart() {
  shell_->shutdown();
  shell_.reset();
  root_.reset();
  QApplication::processEvents();
  start_shell();
}

bool ShellFixture::in_replaced_screen(const QWidget* widget) const {
  // A screen is a direct child of the page container; clear() takes the old one out of the
  // container's layout and hides it. A new screen may be hidden for a moment too: its show
  // is queued while the window is on screen.
  QWidget* container = shell_->pages().container();
  // Climbs to the ancestor directly under the container. Being hidden is not enough: a new screen
  // waiting for its show still has a layout index of 0 or more and gives false. So does a widget
  // outside the container.
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (w->parentWidget() == container)
      return w->isHidden() && container->layout()->indexOf(const_cast<QWidget*>(w)) < 0;
  }
  return false;
}

ShellFixture::~ShellFixture() {
  shell_.reset();
  root_.reset();
  i18n::set_locale("zh_TW");
  QApplication::processEvents();
  if (previous_xdg_)
    setenv("XDG_CONFIG_HOME", previous_xdg_->c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// Layout changes may need a few rounds of events, so a misfit counts only if it lasts 2 seconds.
// The text returned comes from a fresh measurement.
std::string settled_cut_off(QWidget* widget) {
  wait_until([widget] { return cut_off(widget).empty(); }, 2000);
  return cut_off(widget);
}

std::string cut_off(QWidget* widget) {
  const QSize size = widget->size();
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->text().isEmpty()) return "";
    // A wrapped label is judged by height at its current width: 120x30 fails if 120 pixels of
    // width need a height of 48. An unwrapped one must reach its size hint both ways, so 80x20
    // fails against 95x16.
    const bool fits = label->wordWrap() ? size.height() >= label->heightForWidth(size.width())
                                        : size.width() >= label->sizeHint().width() &&
                                              size.height() >= label->sizeHint().height();
    if (fits) return "";
    return "label \"" + label->text().toStdString() + "\" " + std::to_string(size.width()) + "x" +
           std::to_string(size.height()) + ", needs " +
           std::to_string(label->sizeHint().width()) + "x" +
           std::to_string(label->wordWrap() ? label->heightForWidth(size.width())
                                            : label->sizeHint().height());
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    const QSize hint = button->sizeHint();
    const bool fits = size.width() >= hint.width() && size.height() >= hint.height();
    return fits ? ""
                : "button \"" + button->text().toStdString() + "\" " + std::to_string(size.width()) +
                      "x" + std::to_string(size.height()) + ", needs " +
                      std::to_string(hint.width()) + "x" + std::to_string(hint.height());
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // Only the height counts, since a line edit scrolls long text sideways. A height of 18 against
    // a hint of 24 is reported as "18<24".
    const bool fits = size.height() >= edit->sizeHint().height();
    return fits ? "" : "line edit " + edit->objectName().toStdString() + " " +
                           std::to_string(size.height()) + "<" +
                           std::to_string(edit->sizeHint().height());
  }
  return "";
}

}  // namespace kestrano::app::testing
