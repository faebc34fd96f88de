#pragma once
#include <QWidget>
#include <optional>

class QScrollBar;

namespace kestrano::app {

// Scroll units for one wheel event: nullopt when the delta is 0 (the event goes on to other
// handlers). One notch is 120; trackpad deltas scroll single units (vertically up to 3).
std::optional<int> wheel_units(int delta, bool horizontal);

// Where the inner frame goes inside a canvas W wide.
struct ContentColumn {
  int x;
  int width;
};
ContentColumn place_content_column(int canvas_width, int natural_width, int max_width,
                                   bool horizontal);

// A page container: an inner content frame on a canvas with a vertical scroll bar (and a
// horizontal one when asked). Content is at most `max_width` wide, centred in wider windows;
// with fit-to-view it is as tall as the visible area unless it needs more.
class ScrollableFrame : public QWidget {
 public:
  struct Options {
    int max_width = 0;  // 0: no maximum
    bool horizontal = false;
    bool fit_to_view = false;
  };

  explicit ScrollableFrame(QWidget* parent = nullptr);
  ScrollableFrame(QWidget* parent, Options options);
  ~ScrollableFrame() override;

  QWidget* content() const { return content_; }
  QWidget* canvas() const { return canvas_; }
  QScrollBar* vertical_bar() const { return vbar_; }
  QScrollBar* horizontal_bar() const { return hbar_; }
  const Options& options() const { return options_; }

  // Scrolls by wheel-rule units; returns false when nothing was scrolled.
  bool scroll_units(int units, bool horizontal);
  // Lays the content out for the canvas's current size.
  void relayout();
  // Scrolls the least that shows `widget` (inside the content) whole, or its top when it is
  // taller than the view; does nothing for widgets elsewhere.
  void reveal(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attach_wheel();
  void detach_wheel();
  bool handle_wheel(QEvent* event);
  void position_content();
  void on_focus_changed(QWidget* now);

  Options options_;
  QWidget* canvas_ = nullptr;
  QWidget* content_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  bool wheel_attached_ = false;
  bool laying_out_ = false;
};

}  // namespace kestrano::app
