#pragma once
// Small builders the screens share: every text given here is a source text.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <string>

class QBoxLayout;
class QHBoxLayout;
class QGroupBox;
class QTabWidget;
class QVBoxLayout;

namespace kestrano::app {

// A label in a named style; `wrap` > 0 wraps it at that many pixels (the adaptive wrapping
// may narrow it to the space available, never widen it).
QLabel* make_label(QWidget* parent, const std::string& source, const char* role = nullptr,
                   int wrap = 0);
// Explicit font and colour for the one-off texts of the branded screens.
QLabel* make_text(QWidget* parent, const std::string& source, int point_size, bool bold,
                  const char* color, int wrap = 0);

QPushButton* make_button(QWidget* parent, const std::string& source, const char* role,
                         std::function<void()> on_click);

// Disables a button until the scope ends (one question, one batch); a button deleted meanwhile
// is left alone.
class DisabledWhile {
 public:
  explicit DisabledWhile(QPushButton* button) : button_(button) {
    if (button_) button_->setEnabled(false);
  }
  ~DisabledWhile() {
    if (button_) button_->setEnabled(true);
  }
  DisabledWhile(const DisabledWhile&) = delete;
  DisabledWhile& operator=(const DisabledWhile&) = delete;

 private:
  QPointer<QPushButton> button_;
};

// A framed section with a vertical layout whose first item is its heading, a wrapped bold
// label (`name` + "Title"): unlike a group box title it never makes the page wider than the
// window in a longer language.
QGroupBox* make_group(QWidget* parent, const std::string& title, const char* name);
// Where a tab page is built: the tab widget's own page stack, so that adding the page to it moves
// nothing (a styled tree moved to a new parent is re-styled widget by widget).
QWidget* tab_page_parent(QTabWidget* tabs);
// That heading alone, for a section that builds its own box.
QLabel* make_heading(QWidget* box, const std::string& title, const char* box_name);

// A button drawn as an underlined coloured text: Tab reaches it, Space or Return presses it,
// and screen readers announce it as a button named by its text.
class LinkButton : public QPushButton {
 public:
  LinkButton(QWidget* parent, const std::string& source, const char* color, int point_size,
             std::function<void()> on_click);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A plain container with a box layout and the given margins.
QWidget* make_box(QWidget* parent, bool vertical, int margin_x = 0, int margin_y = 0,
                  int spacing = 0, const char* role = nullptr);
QBoxLayout* box_of(QWidget* box);

// The wrap width a label was built with (0: not wrapped).
int starting_wrap_length(const QLabel* label);

}  // namespace kestrano::app
