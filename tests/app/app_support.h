#pragma once
#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/bni_app.h"

namespace kestrano::app::testing {

// The one application object of the test run.
QApplication& qapp();

// Declared before any widget member so that the application exists first.
struct QAppGuard {
  QAppGuard() { qapp(); }
};

// Runs the event loop until `done` holds or 5 s pass; returns done().
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

void write_file(const std::filesystem::path& path, const std::string& text);
std::string read_file(const std::filesystem::path& path);

struct Box {
  BoxKind kind;
  std::string title;
  std::string message;
};

// A shell on a fresh data folder (XDG_CONFIG_HOME points into it) whose message boxes are
// recorded instead of shown.
class ShellFixture {
 public:
  explicit ShellFixture(const std::string& config_yaml = "login: {}\n",
                        std::shared_ptr<SessionOpener> opener = nullptr);
  ~ShellFixture();

  std::filesystem::path config_path() const { return config_; }
  BNIApp& shell() { return *shell_; }
  QWidget* root() { return root_.get(); }
  std::vector<Box> boxes;

 private:
  QTemporaryDir dir_;
  std::filesystem::path config_;
  std::unique_ptr<QWidget> root_;
  std::unique_ptr<BNIApp> shell_;
};

// Finds the first widget of type T under `root` whose remembered source text is `source`.
template <typename T>
T* find_by_source(QWidget* root, const std::string& source) {
  for (T* widget : root->findChildren<T*>()) {
    if (text_source(widget) == source) return widget;
  }
  return nullptr;
}

}  // namespace kestrano::app::testing
