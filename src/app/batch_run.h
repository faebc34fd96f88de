#pragma once
// One run of portal work shown on its own execution panel: the worker posts its log lines and
// progress there, and closing the window asks about it and stops it before its next item.
#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "i18n/translator.h"

class QPushButton;
class QWidget;

namespace kestrano::app {

class ExecutionPanel;

struct BatchRun {
  // GUI thread only.
  QPointer<ExecutionPanel> panel;
  QPointer<QWidget> page;
  QPointer<QPushButton> back;
  bool finished = false;
  // Shared with the worker.
  std::atomic<bool> stop{false};  // read between items only, never inside one
  std::atomic<int> done{0};
  std::atomic<int> total{0};

  // Translated and written on the GUI thread, in the order posted; safe from any thread.
  static void log(const std::shared_ptr<BatchRun>& run, std::string source_template,
                  i18n::FormatArgs args = {});
  static void progress(const std::shared_ptr<BatchRun>& run, int current, int total);
  // GUI thread: a line as shown.
  void append(const std::string& text);

  // Names of the items still without a result, in run order.
  void set_unresolved(std::vector<std::string> names);
  void resolve_first();
  std::vector<std::string> unresolved();

 private:
  std::mutex mutex_;
  std::vector<std::string> unresolved_;
};

}  // namespace kestrano::app
