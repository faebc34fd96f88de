#pragma once
// The real window of the browser tests: one shell on the portal simulator, signed in once
// through its own sign-in screen and shared by every test of the executable. What reaches the
// portal is read back from the simulator's record log.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/localize.h"
#include "app_support.h"
#include "i18n/translator.h"
#include "portal/portal_bot.h"
#include "support/portal_world.h"

namespace kestrano::app::browser_test {

using nlohmann::json;
using testing::ShellFixture;
using testing::wait_until;

// One simulator and one Chromium for the executable (an inline variable: installed once,
// whichever test file is linked first).
inline kestrano::testing::PortalWorld& world = kestrano::testing::PortalWorld::install();

inline constexpr int kSignInTimeoutMs = 120000;
inline constexpr int kRunTimeoutMs = 240000;

// The program's log of every shell in this executable (logging is set up once per process).
inline std::filesystem::path orvale_log() {
  return world.home() / "orvale.log";
}

inline std::string config_for(const sim::SimServer& sim) {
  // No status filter: rows with business but without an amount are pending too.
  return "login:\n  base_url: \"" + sim.sign_in_url() +
         "\"\nbrowser:\n  headless: true\n  wait_time: 2\n  pace_scale: 0.1\n"
         "logging:\n  log_file: \"" +
         orvale_log().string() + "\"\nreferral_status_filter: false\n";
}

inline std::vector<json> records_of(const sim::SimServer& sim, const std::string& kind) {
  std::vector<json> out;
  for (const json& r : sim.records())
    if (r["kind"] == kind) out.push_back(r);
  return out;
}

inline int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++n;
  return n;
}

inline std::string file_size_tail(const std::filesystem::path& path, std::uintmax_t from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::uintmax_t size_of(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// One shell window on the simulator, signed in through its own sign-in screen. Questions are
// answered with `answer`; every box is recorded, with the run log as it stood when the box
// came (a run that ends well leaves its page for the dashboard right after its box).
class Window {
 public:
  explicit Window(sim::SimServer& sim)
      : sim_(sim),
        fixture_(std::make_unique<ShellFixture>(config_for(sim), portal_client_factory())) {
    shell().seams().show_box = [this](BoxKind kind, const std::string& title,
                                      const std::string& message) {
      fixture_->boxes.push_back({kind, title, message});
      logs_at_boxes_.push_back(log_text());
      return kind == BoxKind::Question ? answer : BoxAnswer::Ok;
    };
    fixture_->root()->resize(1280, 860);
    fixture_->root()->show();
  }
  ~Window() {
    if (fixture_) shell().shutdown();
  }

  BoxAnswer answer = BoxAnswer::Yes;
  BNIApp& shell() { return fixture_->shell(); }
  QWidget* root() { return fixture_->root(); }
  std::vector<testing::Box>& boxes() { return fixture_->boxes; }
  void clear_boxes() {
    boxes().clear();
    logs_at_boxes_.clear();
  }
  template <typename T>
  T* named(const char* name, QWidget* window = nullptr) {
    return fixture_->named<T>(name, window);
  }
  template <typename T>
  T* named(const std::string& name, QWidget* window = nullptr) {
    return fixture_->named<T>(name.c_str(), window);
  }

  // Empty when the dashboard came up, else why not.
  std::string sign_in() {
    type_into(named<QLineEdit>("emailEdit"), kestrano::testing::SIM_EMAIL);
    type_into(named<QLineEdit>("passwordEdit"), kestrano::testing::SIM_PASSWORD);
    QPointer<QPushButton> login = named<QPushButton>("loginButton");
    QTest::mouseClick(login, Qt::LeftButton);
    wait_until([&] { return named<QTabWidget>("mainTabs") || (login && login->isEnabled()); },
               kSignInTimeoutMs);
    if (named<QTabWidget>("mainTabs") && shell().portal().signed_in()) return "";
    return "no dashboard: " + text_source(named<QLabel>("loginStatus"));
  }

  // The portal back to `scenario`, the browser off the tracking sheet (a sheet left open
  // would still show the rows of the scenario before), the dashboard on screen.
  void fresh_start(const json& scenario) {
    ASSERT_TRUE(wait_until([&] { return idle(); }, kRunTimeoutMs)) << "a portal task still runs";
    sim_.reset(scenario);
    ASSERT_EQ(testing::on_portal_lane(shell(),
                                      [&](portal::PortalBot& bot) {
                                        bot.session().driver()->navigate(sim_.sign_in_url());
                                      }),
              "");
    shell().pages().show_dashboard();
    clear_boxes();
    log_from_ = size_of(orvale_log());
  }
  bool idle() { return !shell().portal().busy() && shell().tasks().active_count() == 0; }

  // Presses a button or ticks a box by keyboard once it is laid out.
  void click(const std::string& name) {
    QAbstractButton* button = nullptr;
    // Laid out too: a click lands at the button's centre.
    wait_until([&] {
      return (button = named<QAbstractButton>(name)) && button->isVisible() &&
             !button->rect().isEmpty() && button->window()->isVisible();
    });
    ASSERT_NE(button, nullptr) << name;
    wait_until([] { return false; }, 50);
    ASSERT_TRUE(button->isEnabled()) << name;
    // By keyboard: a mouse click goes to whatever the window shows at that point, and the
    // button may sit below the part of the page scrolled into view.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
  }
  // The tab of `tabs` that holds the page called `page` (or the index-th), chosen on its tab bar.
  void show_tab(const char* tabs, const char* page) {
    auto* widget = named<QTabWidget>(tabs);
    ASSERT_NE(widget, nullptr) << tabs;
    const int index = widget->indexOf(named<QWidget>(page));
    ASSERT_GE(index, 0) << page;
    show_tab(tabs, index);
  }
  void show_tab(const char* tabs, int index) {
    auto* widget = named<QTabWidget>(tabs);
    ASSERT_NE(widget, nullptr) << tabs;
    QTest::mouseClick(widget->tabBar(), Qt::LeftButton, {},
                      widget->tabBar()->tabRect(index).center());
    ASSERT_EQ(widget->currentIndex(), index) << tabs;
  }
  void open_thank_you() {
    click("openThankYouButton");
    ASSERT_TRUE(wait_until([&] { return named<QPushButton>("fullAutoButton") != nullptr; }));
  }
  std::string log_text() {
    auto* log = named<QPlainTextEdit>("logView");
    return log ? utf8(log->toPlainText()) : "";
  }
  // The run log when the last box titled `title` came; empty when none came.
  std::string log_at_box(const std::string& title) {
    for (std::size_t i = boxes().size(); i-- > 0;)
      if (boxes()[i].title == title) return logs_at_boxes_[i];
    return "";
  }
  bool has_box(const std::string& title) {
    for (const auto& box : boxes())
      if (box.title == title) return true;
    return false;
  }
  std::string box_message(const std::string& title) {
    for (const auto& box : boxes())
      if (box.title == title) return box.message;
    return "";
  }
  // Waits for the three buttons at the end of a run.
  bool run_ended() {
    return wait_until([&] { return named<QWidget>("runEndButtons") != nullptr; }, kRunTimeoutMs);
  }
  // Where the window stands, for failure messages.
  std::string state() {
    std::string out = "page: " + text_source(named<QLabel>("pageTitle")) +
                      "; lane busy: " + std::to_string(shell().portal().busy()) +
                      "; tasks: " + std::to_string(shell().tasks().active_count()) + "; boxes:";
    for (const auto& box : boxes()) out += " [" + box.title + ": " + box.message + "]";
    return out + "\nlog:\n" + log_text();
  }
  std::string progress_text() {
    auto* label = named<QLabel>("progressLabel");
    return label ? utf8(label->text()) : "";
  }
  // What this window's runs wrote to orvale.log since fresh_start().
  std::string program_log() { return file_size_tail(orvale_log(), log_from_); }

  static void type_into(QLineEdit* field, const char* text) {
    field->setFocus();
    QTest::keyClicks(field, QString::fromUtf8(text));
  }

 private:
  sim::SimServer& sim_;
  std::unique_ptr<ShellFixture> fixture_;
  std::vector<std::string> logs_at_boxes_;
  std::uintmax_t log_from_ = 0;
};

// One window signed in once for the whole suite, whichever file its tests are in.
class SignedInWindow : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  void SetUp() override {
    if (window_ == nullptr) {
      window_ = new Window(sim);
      const std::string failed = window_->sign_in();
      if (!failed.empty()) {
        delete window_;
        window_ = nullptr;
        FAIL() << failed;
      }
    }
    window_->answer = BoxAnswer::Yes;
  }
  void TearDown() override {
    // A test that switched the language leaves the next one in the source language.
    if (i18n::get_locale() != "zh_TW") {
      i18n::set_locale("zh_TW");
      refresh_all_windows();
    }
  }
  Window& w() { return *window_; }

  sim::SimServer& sim = world.sim();
  static inline Window* window_ = nullptr;
};

}  // namespace kestrano::app::browser_test
