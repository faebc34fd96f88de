/*
 * Gives the application its look and builds small widgets that share it. configure_desktop_style
 * chooses a font family, sets the style and palette, and installs one style sheet, made by writing
 * the palette colours and then the font into the SHEET template. Many rules in that sheet select
 * on a widget's "role" property, so set_role is the link between widget code and the sheet;
 * make_card relies on it, while the check box builders attach sheets of their own. Separately,
 * install_clipboard_bindings puts one event filter on the application to handle the clipboard keys
 * in text fields. Both setup functions need a live QApplication.
 */
#include "app/desktop_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/localize.h"
#include "app/palette.h"

// The images compiled into the library (drop-down arrow); must be declared outside any namespace.
static void init_app_resources() {
  // When resources sit in a static library the linker can drop their initialiser because nothing
  // refers to it; this call is that reference, and without it the arrow image named in the sheet
  // might not be found.
  Q_INIT_RESOURCE(images);
}

namespace kestrano::app {

using namespace palette;

// On Windows and macOS the family is returned without checking that it is installed. Elsewhere the
// font database is asked first, so the QApplication must already exist.
QString platform_font() {
#if defined(Q_OS_WIN)
  return QStringLiteral("Microsoft JhengHei UI");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("PingFang TC");
#else
  const QString cjk = QStringLiteral("Noto Sans CJK TC");
  // Without the CJK family the desktop's own font is used, which leaves Chinese glyphs to the
  // system's font fallback.
  if (QFontDatabase::families().contains(cjk)) return cjk;
  return QApplication::font().family();
#endif
}

// The fixed-width counterpart of platform_font; outside Windows and macOS it takes whatever
// monospaced font the desktop is set to.
QString console_font() {
#if defined(Q_OS_WIN)
  return QStringLiteral("Consolas");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("Menlo");
#else
  return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
#endif
}

namespace {

// "%1"-style substitution of palette names keeps the sheet readable as CSS.
QString fill(QString sheet) {
  // Order matters, because replacement is plain text matching: a name that begins with another
  // name must come before it. If $SURFACE ran first, "$SURFACE_SUBTLE" would turn into the surface
  // colour followed by "_SUBTLE", and that declaration would be invalid. $FONT is left out on
  // purpose of this table, since build_style_sheet fills it in.
  const std::pair<const char*, const char*> names[] = {
      {"$APP_BG", APP_BG},
      {"$SURFACE_SUBTLE", SURFACE_SUBTLE},
      {"$SURFACE_ACTIVE", SURFACE_ACTIVE},
      {"$SURFACE", SURFACE},
      {"$TEXT_MUTED", TEXT_MUTED},
      {"$TEXT_SOFT", TEXT_SOFT},
      {"$TEXT", TEXT},
      {"$BORDER_STRONG", BORDER_STRONG},
      {"$BORDER", BORDER},
      {"$NAVY_HOVER", NAVY_HOVER},
      {"$NAVY", NAVY},
      {"$BRAND_HOVER", BRAND_HOVER},
      {"$BRAND", BRAND},
      {"$BLUE_SOFT", BLUE_SOFT},
      {"$BLUE", BLUE},
      {"$GREEN_HOVER", GREEN_HOVER},
      {"$GREEN_SOFT", GREEN_SOFT},
      {"$GREEN", GREEN},
      {"$AMBER", AMBER},
      {"$ERROR", ERROR},
      {"$FIELD_BG", FIELD_BG},
  };
  for (const auto& [name, colour] : names) sheet.replace(QLatin1String(name), colour);
  return sheet;
}

// A placeholder used here needs an entry in fill's table, or it stays in the sheet as literal
// text. Between rules of equal weight the later one wins: a plain button that is both focused and
// hovered gets the $NAVY border of :hover, not the $BLUE one of :focus. Keep that in mind when
// moving rules.
const char* const SHEET = R"(
QWidget { color: $TEXT; font-family: "$FONT"; font-size: 14pt; }
QMainWindow, QDialog, QWidget#root { background: $APP_BG; }
QFrame[role="App"], QWidget[role="App"] { background: $APP_BG; }
QFrame[role="Surface"], QWidget[role="Surface"] { background: $SURFACE; }
QFrame[role="Subtle"], QWidget[role="Subtle"] { background: $SURFACE_SUBTLE; }
QFrame[role="Card"] { background: $SURFACE; border: 1px solid $BORDER; }
QFrame[role="Card"] > QWidget { border: none; }
QLabel { background: transparent; color: $TEXT; }
QLabel[role="App"] { background: $APP_BG; }
QLabel[role="Title"] { font-weight: bold; font-size: 26pt; }
QLabel[role="PageTitle"] { font-weight: bold; font-size: 24pt; }
QLabel[role="Heading"] { font-weight: bold; font-size: 18pt; }
QLabel[role="CardTitle"] { font-weight: bold; font-size: 20pt; }
QLabel[role="Subtitle"] { color: $TEXT_MUTED; font-size: 13pt; }
QLabel[role="Muted"] { color: $TEXT_MUTED; font-size: 12pt; }
QLabel[role="Eyebrow"] { color: $BRAND; font-weight: bold; font-size: 11pt; }
QLabel[role="Success"] { color: $GREEN; font-weight: bold; font-size: 12pt; }
QLabel[role="Warning"] { color: $AMBER; font-weight: bold; font-size: 12pt; }
QLabel[role="Error"] { color: $ERROR; font-weight: bold; font-size: 12pt; }
QLabel[role="Link"] { color: $BLUE; text-decoration: underline; }
QLineEdit, QSpinBox, QDateEdit {
  padding: 9px 11px; background: $FIELD_BG; color: $TEXT;
  border: 1px solid $BORDER_STRONG; selection-background-color: $BLUE_SOFT;
  selection-color: $NAVY;
}
QLineEdit:read-only { background: $SURFACE_SUBTLE; }
QLineEdit:disabled, QSpinBox:disabled { background: $SURFACE_ACTIVE; }
QLineEdit:focus, QSpinBox:focus { border-color: $BLUE; }
QLineEdit[invalid="true"] { border-color: $ERROR; }
QComboBox {
  padding: 8px 10px; background: $FIELD_BG; color: $TEXT; border: 1px solid $BORDER_STRONG;
}
QComboBox:disabled { background: $SURFACE_ACTIVE; }
QComboBox:focus { border-color: $BLUE; }
QComboBox::drop-down { border: none; width: 28px; subcontrol-position: center right; }
QComboBox::down-arrow { image: url(:/kestrano/arrow-down.xpm); width: 12px; height: 7px; }
QComboBox QAbstractItemView {
  background: $FIELD_BG; color: $TEXT; selection-background-color: $BLUE_SOFT;
  selection-color: $NAVY; border: 1px solid $BORDER_STRONG;
}
QCheckBox, QRadioButton { color: $TEXT; background: transparent; font-size: 13pt; padding: 4px 2px; }
QCheckBox::indicator, QRadioButton::indicator { width: 20px; height: 20px; }
QPushButton {
  font-weight: bold; font-size: 14pt; padding: 10px 16px; border: 1px solid $BORDER_STRONG;
  color: $NAVY; background: $SURFACE;
}
QPushButton:focus { border-color: $BLUE; }
QPushButton:hover { background: $SURFACE_ACTIVE; border-color: $NAVY; }
QPushButton:pressed { background: #E5EBF2; }
QPushButton:disabled { background: $SURFACE_SUBTLE; color: $TEXT_SOFT; }
QPushButton[role="Big"] {
  font-size: 15pt; padding: 13px 22px; border: none; color: $SURFACE; background: $NAVY;
}
QPushButton[role="Big"]:hover, QPushButton[role="Big"]:pressed { background: $NAVY_HOVER; }
QPushButton[role="Big"]:disabled { background: $BORDER_STRONG; color: $SURFACE; }
QPushButton[role="Brand"] {
  padding: 11px 18px; border: none; color: $SURFACE; background: $BRAND;
}
QPushButton[role="Brand"]:hover, QPushButton[role="Brand"]:pressed { background: $BRAND_HOVER; }
QPushButton[role="Success"] {
  padding: 11px 18px; border: none; color: $SURFACE; background: $GREEN;
}
QPushButton[role="Success"]:hover { background: $GREEN_HOVER; }
QPushButton[role="Brand"]:disabled, QPushButton[role="Success"]:disabled {
  background: $BORDER_STRONG; color: $SURFACE;
}
QPushButton[role="Quiet"] {
  font-size: 13pt; padding: 8px 12px; border: 1px solid $BORDER; color: $NAVY;
  background: $SURFACE_SUBTLE;
}
QPushButton[role="Quiet"]:focus { border-color: $BLUE; }
QPushButton[role="Quiet"]:hover { background: $SURFACE_ACTIVE; border-color: $BORDER_STRONG; }
QPushButton[role="Quiet"]:disabled { color: $TEXT_SOFT; border-color: $BORDER; background: $SURFACE_SUBTLE; }
QTabWidget::pane { border: none; background: $APP_BG; }
QTabWidget, QTabBar { background: $APP_BG; }
QTabBar { qproperty-drawBase: 0; }
QTabBar::tab {
  font-weight: bold; font-size: 13pt; padding: 12px 20px; margin: 0; border: none;
  color: $TEXT_MUTED; background: $APP_BG;
}
QTabBar::tab:selected { color: $NAVY; background: $SURFACE; }
QTabBar::tab:hover:!selected { color: $NAVY; background: $SURFACE_ACTIVE; }
QGroupBox {
  background: $SURFACE; border: 1px solid $BORDER; margin-top: 22px; padding-top: 8px;
}
QGroupBox::title {
  subcontrol-origin: margin; left: 10px; padding: 2px 6px; color: $NAVY;
  background: $SURFACE; font-weight: bold; font-size: 13pt;
}
QProgressBar {
  background: $SURFACE_ACTIVE; border: 1px solid $SURFACE_ACTIVE; min-height: 10px;
  max-height: 10px;
}
QProgressBar::chunk { background: $GREEN; }
QTableView, QTreeView, QListView {
  color: $TEXT; background: $SURFACE; border: 1px solid $BORDER;
  selection-background-color: $BLUE_SOFT; selection-color: $NAVY;
}
QHeaderView::section {
  color: $NAVY; background: $SURFACE_SUBTLE; font-weight: bold; font-size: 12pt;
  padding: 8px 8px; border: none; border-bottom: 1px solid $BORDER;
}
QScrollArea { border: none; background: $APP_BG; }
QToolTip { color: $TEXT; background: $SURFACE; border: 1px solid $BORDER_STRONG; }
)";

// Covers what is drawn from the palette and not from the sheet. The pairs repeat the sheet's
// choices, such as NAVY text on BLUE_SOFT for selections, so a colour changed in one place should
// be changed in the other.
QPalette app_palette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(APP_BG));
  p.setColor(QPalette::WindowText, QColor(TEXT));
  p.setColor(QPalette::Base, QColor(FIELD_BG));
  p.setColor(QPalette::AlternateBase, QColor(SURFACE_SUBTLE));
  p.setColor(QPalette::Text, QColor(TEXT));
  p.setColor(QPalette::Button, QColor(SURFACE));
  p.setColor(QPalette::ButtonText, QColor(NAVY));
  p.setColor(QPalette::Highlight, QColor(BLUE_SOFT));
  p.setColor(QPalette::HighlightedText, QColor(NAVY));
  p.setColor(QPalette::Link, QColor(BLUE));
  return p;
}

}  // namespace

// The family goes in after the colours, so the colour replacement can't touch the font name. It
// lands between double quotes in the sheet and so must not contain any itself.
QString build_style_sheet(const QString& family) {
  QString sheet = fill(QString::fromUtf8(SHEET));
  return sheet.replace(QLatin1String("$FONT"), family);
}

void configure_desktop_style(QApplication& app) {
  // Must run before the sheet is used, because the combo box rule loads its arrow by resource
  // path.
  init_app_resources();
  const QString family = platform_font();
  QFont font(family);
  // The same 14pt as the sheet's base QWidget rule; change both together, or text that takes its
  // size from the application font will differ from styled text.
  font.setPointSize(14);
  QApplication::setFont(font);
  // The factory returns null for a style it doesn't know, and then the current style stays.
  // Otherwise QApplication takes ownership of the new one.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
    QApplication::setStyle(fusion);
  }
  QApplication::setPalette(app_palette());
  // The sheet is laid over the style, so its rules win over Fusion and the palette wherever they
  // set the same thing.
  app.setStyleSheet(build_style_sheet(family));
}

// Qt doesn't match property selectors again when a property changes. Unpolishing and polishing the
// widget makes the style look up its rules anew; without that pair, a role changed after the
// widget was first shown would keep its old look.
void set_role(QWidget* widget, const char* role) {
  widget->setProperty("role", QString::fromLatin1(role));
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

// Gives an empty string for a widget that never had a role, since an unset property converts to
// one.
QString role_of(const QWidget* widget) {
  return widget->property("role").toString();
}

// Two nested widgets: the outer frame carries the border and the inner one the padding. Callers
// put their content into the inner widget's existing vertical layout and place the outer one. With
// a null grid nothing is placed, and row and column are ignored.
Card make_card(QWidget* parent, QGridLayout* grid, int row, int column) {
  auto* outer = new QFrame(parent);
  set_role(outer, "Card");
  auto* outer_layout = new QVBoxLayout(outer);
  // One pixel on each side keeps the inner panel from covering the frame's 1px border.
  outer_layout->setContentsMargins(1, 1, 1, 1);
  auto* inner = new QWidget(outer);
  set_role(inner, "Surface");
  // Asks Qt to paint the Surface background from the sheet for this bare QWidget, which has no
  // painting code of its own.
  inner->setAttribute(Qt::WA_StyledBackground, true);
  auto* inner_layout = new QVBoxLayout(inner);
  inner_layout->setContentsMargins(20, 18, 20, 18);
  outer_layout->addWidget(inner);
  if (grid != nullptr) grid->addWidget(outer, row, column);
  return {outer, inner};
}

// An empty colour or background in the overrides means the palette's TEXT or SURFACE. The state is
// set before the caller can connect anything, so the initial value triggers no handler of theirs.
QCheckBox* make_check(QWidget* parent, const std::string& text, bool checked,
                      const CheckOverrides& overrides) {
  auto* box = new QCheckBox(parent);
  set_text(box, text);
  box->setChecked(checked);
  // The box takes focus from the Tab key but not from a click, so clicking it leaves the focus
  // where it was.
  box->setFocusPolicy(Qt::TabFocus);
  const QString color = overrides.color.isEmpty() ? QString(TEXT) : overrides.color;
  const QString background =
      overrides.background.isEmpty() ? QString(SURFACE) : overrides.background;
  // A sheet on the widget itself outranks the application's, so these values replace the general
  // QCheckBox rule. The first arg call fills %1 and %2 together; the next fills the lowest marker
  // left, %3.
  box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; background: %2; font-size: %3pt; "
                                    "padding: 1px 2px; border: none; }"
                                    "QCheckBox::indicator { width: 22px; height: 22px; }")
                         .arg(color, background)
                         .arg(overrides.point_size));
  return box;
}

namespace {

// The text of a wrapping check box: a click on it is a click on the box.
class CheckLabel : public QLabel {
 public:
  CheckLabel(QWidget* parent, QCheckBox* box) : QLabel(parent), box_(box) {}

 protected:
  // Acts on release, and only inside the label, so pressing and then dragging off cancels as it
  // does on a button. click() toggles the box and emits its usual signals, so handlers can't tell
  // the two apart. A disabled box ignores the click.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && box_ &&
        box_->isEnabled())
      box_->click();
    QLabel::mouseReleaseEvent(event);
  }

 private:
  // The box is a sibling, not a child, and may be destroyed first; the pointer then becomes null
  // and clicks do nothing.
  QPointer<QCheckBox> box_;
};

}  // namespace

// QCheckBox doesn't wrap its text, so the tick and the words are separate widgets in one row. The
// caller places the row, reads the state from the box and changes the words through the label.
WrappingCheck make_wrapping_check(QWidget* parent, const std::string& text, bool checked,
                                  const CheckOverrides& overrides) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  QCheckBox* box = make_check(row, "", checked, overrides);
  // The box has no text of its own, so a screen reader needs the name given here. It isn't tied to
  // the label: code that changes the label's text later must update this name too.
  set_accessible_name(box, text);
  auto* label = new CheckLabel(row, box);
  label->setWordWrap(true);
  label->setBuddy(box);
  const QString color = overrides.color.isEmpty() ? QString(TEXT) : overrides.color;
  // The top padding lines the first line up with the tick.
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2pt; padding-top: 1px; }")
                           .arg(color)
                           .arg(overrides.point_size));
  set_text(label, text);
  // Keeps the tick beside the first line when the text wraps over several; by default it would be
  // centred against the whole block.
  layout->addWidget(box, 0, Qt::AlignTop);
  layout->addWidget(label, 1);
  return {row, box, label};
}

namespace {

// Handles the clipboard keys itself so that they behave the same in every field; the
// modifier is Command on macOS, which Qt reports as ControlModifier there.
class ClipboardShortcuts : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Installed on the application, so it sees events before their targets do. Returning true ends
  // the delivery, which keeps the field from handling the same key a second time; false lets the
  // event go on as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift and the keypad flag are ignored, other modifiers are not: Ctrl+Shift+V pastes, while
    // Ctrl+Alt+V leaves two flags, fails the comparison and passes through. This also spares AltGr
    // characters, which Windows reports as Ctrl+Alt.
    const auto mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods != Qt::ControlModifier) return false;
    return dispatch(watched, key->key());
  }

 private:
  // A template because the field classes have these methods under the same names but no common
  // base that declares them.
  template <typename Field>
  static bool act(Field* field, int key) {
    switch (key) {
      case Qt::Key_V:
        field->paste();
        return true;
      case Qt::Key_C:
        field->copy();
        return true;
      case Qt::Key_X:
        field->cut();
        return true;
      case Qt::Key_A:
        field->selectAll();
        return true;
      default:
        return false;
    }
  }

  // Returns false for a target that isn't one of the three text classes, so buttons, tables and
  // the like keep their own handling of these keys.
  static bool dispatch(QObject* watched, int key) {
    if (auto* line = qobject_cast<QLineEdit*>(watched)) {
      // Everything selected with the cursor at the end.
      if (key == Qt::Key_A) {
        line->setSelection(0, static_cast<int>(line->text().size()));
        return true;
      }
      return act(line, key);
    }
    // QPlainTextEdit doesn't derive from QTextEdit, so each needs its own cast.
    if (auto* text = qobject_cast<QPlainTextEdit*>(watched)) return act(text, key);
    if (auto* rich = qobject_cast<QTextEdit*>(watched)) return act(rich, key);
    return false;
  }
};

}  // namespace

void install_clipboard_bindings(QApplication& app) {
  // The mark is kept on the application object and not in a static variable, so a repeated call
  // does nothing, yet a new QApplication in the same process gets its own filter.
  if (app.property("_clipboard_bindings").toBool()) return;
  app.setProperty("_clipboard_bindings", true);
  // The application is the filter's parent and deletes it.
  app.installEventFilter(new ClipboardShortcuts(&app));
}

}  // namespace kestrano::app
