#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bni_app.h"
#include "app/navigator.h"
#include "app/portal_service.h"
#include "app/settings.h"
#include "portal/portal_bot.h"
#include "support/fake_portal.h"
#include "support/files.h"

namespace kestrano::app::testing {

// The one application object of the test run.
QApplication& qapp();

// Declared before any widget member so that the application exists first.
struct QAppGuard {
  QAppGuard() { qapp(); }
};

// Runs the event loop until `done` holds or 5 s pass; returns done().
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

// Runs `work` on the signed-in portal bot through the portal lane, as every worker that drives
// the bot must (a timer of the shell may start its own task at any moment), and waits for it.
// Returns the error text, "" when `work` ran; "no portal client session" without one.
std::string on_portal_lane(BNIApp& shell, std::function<void(portal::PortalBot&)> work,
                           int timeout_ms = 60000);

// What of a text widget's text (label, button, line edit) its laid-out size cuts off; empty
// when all of it shows.
std::string cut_off(QWidget* widget);
// The same once the widget's layout has followed a change: a loaded machine lays a changed text
// out later, so a cut is given up to 2 s to go before it is reported.
std::string settled_cut_off(QWidget* widget);

// Keys as a member presses them: each goes to whichever widget has the focus at that moment,
// and the events it queues (an editor commits its value after its own key press) run after it.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void type_text(const QString& text);

// Cuts the bounded page waits of the portal work started while it lives: browser.wait_limit in
// the shell's settings and in its config.yaml, since a sign-in as another member reads the file
// again. For a test that waits for a page that never comes.
class ScopedWaitLimit {
 public:
  ScopedWaitLimit(Settings& settings, double seconds) : settings_(settings) {
    set([seconds](ConfigMap& config) { config["browser"]["wait_limit"] = seconds; });
  }
  ~ScopedWaitLimit() {
    set([](ConfigMap& config) {
      if (config.contains("browser") && config["browser"].is_object())
        config["browser"].erase("wait_limit");
    });
  }
  ScopedWaitLimit(const ScopedWaitLimit&) = delete;
  ScopedWaitLimit& operator=(const ScopedWaitLimit&) = delete;

 private:
  void set(const std::function<void(ConfigMap&)>& change) {
    change(settings_.store().config());
    settings_.store().update_file(change);
  }
  Settings& settings_;
};

using kestrano::testing::file_text;
using kestrano::testing::write_text;

struct Box {
  BoxKind kind;
  std::string title;
  std::string message;
};

using kestrano::testing::FakePortal;
using kestrano::testing::FakePortalClient;

// Sign-ins over `fake`: each makes a FakePortalClient on the shell's settings.
PortalService::ClientFactory fake_clients(const std::shared_ptr<FakePortal>& fake);

// A shell on a fresh data folder (XDG_CONFIG_HOME points into it) whose message boxes are
// recorded instead of shown (answered with `answer` when they ask).
class ShellFixture {
 public:
  explicit ShellFixture(const std::string& config_yaml = "login: {}\n",
                        PortalService::ClientFactory factory = nullptr,
                        BNIAppOptions options = {.check_updates_at_start = false});
  ShellFixture(const std::string& config_yaml, const std::shared_ptr<FakePortal>& fake)
      : ShellFixture(config_yaml, fake_clients(fake)) {}
  ~ShellFixture();

  std::filesystem::path config_path() const { return config_; }
  // Closes the shell and its window and starts a new one on the same data folder, as a
  // restart of the program would.
  void restart();
  BNIApp& shell() { return *shell_; }
  PageHost& host() { return shell_->host(); }
  PortalService& portal() { return shell_->portal(); }
  Settings& settings() { return shell_->settings(); }
  Navigator& pages() { return shell_->pages(); }
  QWidget* root() { return root_.get(); }
  // Signs in without a browser: a client over `fake` becomes the session.
  std::shared_ptr<FakePortalClient> sign_in(FakePortal& fake);
  // The current screen as a T; null when it is another one.
  template <typename T>
  T* screen() {
    return qobject_cast<T*>(shell_->pages().current());
  }
  std::vector<Box> boxes;
  BoxAnswer answer = BoxAnswer::Ok;

  // The widget of type T called `name` in `window` (default: the main window) as it stands
  // now: a screen taken down for the next one lingers hidden until deleted and is skipped,
  // and so are other windows. Null when there is none; a second one is a test failure.
  template <typename T>
  T* named(const char* name, QWidget* window = nullptr) {
    if (window == nullptr) window = root();
    T* found = nullptr;
    for (T* widget : window->findChildren<T*>(QString::fromUtf8(name))) {
      if (widget->window() != window || in_replaced_screen(widget)) continue;
      if (found != nullptr) ADD_FAILURE() << "two widgets named " << name;
      if (found == nullptr) found = widget;
    }
    return found;
  }

 private:
  QTemporaryDir dir_;
  // Put back afterwards: Qt may create the folder later, inside a removed temporary folder.
  std::optional<std::string> previous_xdg_;
  std::filesystem::path config_;
  PortalService::ClientFactory factory_;
  BNIAppOptions options_;
  std::unique_ptr<QWidget> root_;
  std::unique_ptr<BNIApp> shell_;

  bool in_replaced_screen(const QWidget* widget) const;
  void start_shell();
};

}  // namespace kestrano::app::testing
