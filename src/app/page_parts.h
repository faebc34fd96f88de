#pragma once
// Page parts shared by every task screen: the page header, the white surface, the execution
// panel with its progress bar and log, and the drawn brand mark.
#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace kestrano::app {

class PageHost;

// A screen of its own on the page background, laid out top to bottom.
QWidget* make_page(QWidget* parent = nullptr);

// Takes a rebuilt part off the screen and deletes it once the event that got here has finished
// (a click may still be running in it). It stays in the widget tree until then, because leaving
// the tree re-styles every child; its object names are cleared so a lookup finds only the new
// part.
void retire_widget(QWidget* widget);

// Back button (when `back` is given), eyebrow, title, subtitle, an action button (when both
// its text and `action` are given) and the language selector.
QWidget* build_page_header(PageHost& host, QWidget* parent, const std::string& eyebrow,
                           const std::string& title, const std::string& subtitle = "",
                           std::function<void()> back = {}, const std::string& action_text = "",
                           std::function<void()> action = {});

struct SurfacePair {
  QWidget* outer;
  QWidget* inner;
};
// A white frame with a 1-pixel border; content goes into `inner`.
SurfacePair surface(QWidget* parent, int pad_x = 24, int pad_y = 20, const char* border = nullptr);

// The word mark and its green lamp.
QWidget* draw_brand_logo(QWidget* parent, double scale = 1.0, const char* background = nullptr,
                         bool light_text = false);

// The console look of a log view.
void style_log_widget(QPlainTextEdit* widget);

// "執行進度", the progress label and bar, and the console log of a run. Placed at the end of
// its parent's layout, taking the room left.
class ExecutionPanel : public QWidget {
  Q_OBJECT

 public:
  ExecutionPanel(QWidget* parent, int total);

  // `text` as shown: a caller translates source texts itself.
  void append_log(const std::string& text);
  // total <= 0: "無待處理項目"; otherwise the bar at current of total and "{current} / {total}".
  void update_progress(int current, int total);
  QLabel* label() const { return label_; }
  QProgressBar* bar() const { return bar_; }
  QPlainTextEdit* log() const { return log_; }

 private:
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
};

}  // namespace kestrano::app
