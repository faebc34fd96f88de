#pragma once
#include <QString>
#include <string>
#include <utility>

class QApplication;
class QCheckBox;
class QFrame;
class QGridLayout;
class QLabel;
class QWidget;

namespace kestrano::app {

// The interface font family: "Microsoft JhengHei UI" on Windows, "PingFang TC" on macOS; on
// Linux "Noto Sans CJK TC" when installed (the generic fallback picks Japanese glyph forms for
// Chinese), else the toolkit's default family.
QString platform_font();

// Monospaced family of the console log.
QString console_font();

// The whole application style sheet, generated from the palette for one font family.
QString build_style_sheet(const QString& family);

// Fonts, the plain colourable theme and the named styles for the whole application.
void configure_desktop_style(QApplication& app);
inline void apply_senior_friendly_style(QApplication& app) {
  configure_desktop_style(app);
}

// Gives a widget one of the named styles ("Big", "Quiet", "Muted", "Surface", ...). The style
// sheet selects on this property, so a widget may change its role after it is shown.
void set_role(QWidget* widget, const char* role);
QString role_of(const QWidget* widget);

struct Card {
  QFrame* outer;
  QWidget* inner;
};
// White card with a 1-pixel border; content goes into `inner` (padding 20 x 18). Placed in
// `grid` at (row, column) when a grid is given, otherwise the caller places `outer`.
Card make_card(QWidget* parent, QGridLayout* grid = nullptr, int row = 0, int column = 0);

struct CheckOverrides {
  int point_size = 13;
  QString color;       // default TEXT
  QString background;  // default SURFACE
};
// The large check box with the native tick; `text` is a source text (translated).
QCheckBox* make_check(QWidget* parent, const std::string& text, bool checked,
                      const CheckOverrides& overrides = {});

// The same box with its text as a word-wrapping label beside it: a long text wraps at the
// window's narrowest instead of being cut. Clicking the text toggles the box, which keeps the
// text as its spoken name.
struct WrappingCheck {
  QWidget* row;
  QCheckBox* box;
  QLabel* label;
};
WrappingCheck make_wrapping_check(QWidget* parent, const std::string& text, bool checked,
                                  const CheckOverrides& overrides = {});

// Ctrl (Command on macOS) + V/C/X/A, with or without Shift, for every line and text field of
// the application; each handled key press stops there so nothing happens twice.
void install_clipboard_bindings(QApplication& app);

}  // namespace kestrano::app
