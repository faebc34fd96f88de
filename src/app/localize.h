#pragma once
// Every text a screen shows goes through these calls: the text is translated into the
// current language and its source is kept on the widget, so that a language change can
// translate the live screens again in place without rebuilding them.
#include <QString>
#include <string>

class QLineEdit;
class QMessageBox;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QWidget;

namespace kestrano::app {

// Widgets that build a text themselves (painted texts, generated lists) implement this; the
// refresh walk calls it after the widget's own remembered texts are redone.
class Localizable {
 public:
  virtual ~Localizable() = default;
  virtual void refresh_language() = 0;
};

QString qs(const std::string& utf8);
std::string utf8(const QString& text);
// tr() for texts that never reach a widget through the calls below.
QString trq(const std::string& source);

// Labels, buttons, check boxes, radio buttons and group boxes.
void set_text(QWidget* widget, const std::string& source);
// Same, shown upper-cased after translation (eyebrows).
void set_text_upper(QWidget* widget, const std::string& source);
// Data (a code, an address, a relay's message): shown as given, never translated, and any
// source the widget kept before is forgotten so a language change leaves it alone.
void set_data_text(QWidget* widget, const std::string& text);
// A button whose translated text is wider than `pixels` (in its own styled font) shows it on
// several lines, broken at spaces, in every language; its accessible name stays one line.
void set_wrap_width(QWidget* button, int pixels);
// The source kept on the widget; empty when it has none.
std::string text_source(const QWidget* widget);

void set_title(QWidget* window, const std::string& source);
std::string title_source(const QWidget* window);

void set_placeholder(QLineEdit* field, const std::string& source);

// The name a screen reader speaks for a widget whose shown text does not name it (a bare
// field, a selector showing its value); it follows language changes like the shown texts.
void set_accessible_name(QWidget* widget, const std::string& source);

// Adds a tab whose label follows language changes; returns its index.
int add_tab(QTabWidget* tabs, QWidget* page, const std::string& source);

void set_heading(QTableWidget* table, int column, const std::string& source);
void set_heading(QTreeWidget* tree, int column, const std::string& source);

// Marks the combo box of a language selector: the walk shows the current language in it.
void mark_language_selector(QWidget* combo);

// Translates every remembered text under `root` again, depth first; typed values,
// selections, scroll positions and focus are left alone.
void refresh_widgets(QWidget* root);
// refresh_widgets over every top-level window of the application.
void refresh_all_windows();

// Message boxes with translated title and message. They return the button pressed.
// Question asks yes or no; QuestionCancel adds a cancel button.
enum class BoxKind { Information, Warning, Error, Question, QuestionCancel };
enum class BoxAnswer { Ok, Yes, No, Cancel };
BoxAnswer message_box(QWidget* parent, BoxKind kind, const std::string& title,
                      const std::string& message);
// The same box, built but not shown (the caller owns it); the gallery renders it.
QMessageBox* build_message_box(QWidget* parent, BoxKind kind, const std::string& title,
                               const std::string& message);

}  // namespace kestrano::app
