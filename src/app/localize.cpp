/*
 * Keeps widget texts translatable while the program runs. The setters store the untranslated
 * source on the widget as a dynamic property and show its translation; the refresh functions later
 * walk the widget trees, read those properties back and translate again. No table of widgets
 * exists, so a source disappears together with its widget. The translator's locale must be changed
 * before a refresh, since trq uses whatever language is current. Message boxes are translated
 * once, when built, and store no sources.
 */
#include "app/localize.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVariantMap>
#include <memory>

#include "i18n/translator.h"

namespace kestrano::app {
namespace {

constexpr const char* TEXT_SOURCE = "_i18n_text_source";
constexpr const char* TITLE_SOURCE = "_i18n_title_source";
constexpr const char* WRAP_WIDTH = "_i18n_wrap_width";
constexpr const char* PLACEHOLDER_SOURCE = "_i18n_placeholder_source";
constexpr const char* ACCESSIBLE_SOURCE = "_i18n_accessible_source";
constexpr const char* TAB_SOURCES = "_i18n_tab_sources";
constexpr const char* HEADING_SOURCES = "_i18n_heading_sources";
constexpr const char* LANGUAGE_SELECTOR = "_i18n_language_selector";

// The page's address in hex, e.g. 0x1f40 gives "1f40". Tab sources are keyed by page rather than
// index, so they still match after tabs are moved, inserted or removed.
QString page_key(const QWidget* page) {
  return QString::number(reinterpret_cast<quintptr>(page), 16);
}

// Buttons read "&" as a shortcut marker; a translated "Q&A" must show its ampersand.
QString escape_mnemonic(QString text) {
  return text.replace('&', "&&");
}

// Greedy: as many words on a line as fit; a word wider than the line has one to itself.
QString wrapped(QWidget* button, const QString& text, int pixels) {
  // The style sheet's font is applied on polishing; without this, an unshown button would be
  // measured in the wrong font.
  button->ensurePolished();
  const QFontMetrics metrics = button->fontMetrics();
  if (metrics.horizontalAdvance(text) <= pixels) return text;
  QStringList lines;
  QString line;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + u' ' + word;
    // With a limit of 100, a 5 pixel space and words of 60, 30 and 50: 60 + 5 + 30 = 95 fits, 95 +
    // 5 + 50 = 150 does not, so the third word starts line two. The isEmpty test keeps an overlong
    // first word from producing an empty line.
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > pixels) {
      lines << line;
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines.join(u'\n');
}

void show_text(QWidget* widget, const QString& text) {
  // Upper-cased after translation, so the stored source still matches its entry in the translator.
  const QString shown = widget->property("_i18n_upper").toBool() ? text.toUpper() : text;
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    // Under AutoText a name containing "<b>" could be drawn as markup. A label given another
    // format explicitly keeps it.
    if (label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
    label->setText(shown);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    const int wrap = button->property(WRAP_WIDTH).toInt();
    const QString lines = wrap > 0 ? wrapped(button, shown, wrap) : shown;
    // A screen reader should get the text without the line breaks. When nothing was broken the
    // name is cleared, and Qt falls back to the button's own text.
    if (wrap > 0) button->setAccessibleName(lines == shown ? QString() : shown);
    // Escaped last, so that the doubled ampersand is neither measured by wrapped() nor spoken.
    button->setText(escape_mnemonic(lines));
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    box->setTitle(shown);
  }
}

void refresh_tabs(QTabWidget* tabs) {
  const QVariantMap sources = tabs->property(TAB_SOURCES).toMap();
  for (int i = 0; i < tabs->count(); ++i) {
    auto it = sources.find(page_key(tabs->widget(i)));
    // Tabs that were not added through add_tab have no entry and keep their label.
    if (it != sources.end()) tabs->setTabText(i, escape_mnemonic(trq(utf8(it->toString()))));
  }
}

void refresh_headings(QWidget* widget) {
  const QVariantMap sources = widget->property(HEADING_SOURCES).toMap();
  for (auto it = sources.begin(); it != sources.end(); ++it) {
    const int column = it.key().toInt();
    const QString shown = trq(utf8(it->toString()));
    if (auto* table = qobject_cast<QTableWidget*>(widget)) {
      // A table has no header item for a column until one is set, hence the null check; a tree's
      // headerItem() always exists.
      if (auto* item = table->horizontalHeaderItem(column)) item->setText(shown);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
      tree->headerItem()->setText(column, shown);
    }
  }
}

void refresh_language_selector(QComboBox* combo) {
  const int index = combo->findText(qs(i18n::language_name()));
  // The current language is not in the list: the selection stays as it was.
  if (index < 0) return;
  // Handlers of the index change must not take this refresh for a choice by the user.
  QSignalBlocker block(combo);
  combo->setCurrentIndex(index);
}

// Only the widget's own dynamic properties are looked at: most widgets have none, and asking
// for a property by name first searches every property of the class.
void refresh_sources(QWidget* widget, const QList<QByteArray>& names) {
  const auto has = [&names](const char* name) {
    return names.contains(QByteArray::fromRawData(name, static_cast<qsizetype>(qstrlen(name))));
  };
  if (has(TEXT_SOURCE)) show_text(widget, trq(utf8(widget->property(TEXT_SOURCE).toString())));
  if (has(TITLE_SOURCE))
    widget->setWindowTitle(trq(utf8(widget->property(TITLE_SOURCE).toString())));
  if (auto* field = qobject_cast<QLineEdit*>(widget); field && has(PLACEHOLDER_SOURCE))
    field->setPlaceholderText(trq(utf8(field->property(PLACEHOLDER_SOURCE).toString())));
  // Must follow the text refresh: for a wrapped button show_text sets the accessible name itself,
  // and a name registered through set_accessible_name has to win.
  if (has(ACCESSIBLE_SOURCE))
    widget->setAccessibleName(trq(utf8(widget->property(ACCESSIBLE_SOURCE).toString())));
  if (auto* tabs = qobject_cast<QTabWidget*>(widget); tabs && has(TAB_SOURCES)) refresh_tabs(tabs);
  if (has(HEADING_SOURCES)) refresh_headings(widget);
  if (auto* combo = qobject_cast<QComboBox*>(widget); combo && has(LANGUAGE_SELECTOR) &&
                                                      combo->property(LANGUAGE_SELECTOR).toBool())
    refresh_language_selector(combo);
}

void refresh_one(QWidget* widget) {
  const QList<QByteArray> names = widget->dynamicPropertyNames();
  if (!names.isEmpty()) refresh_sources(widget, names);
  // Runs after the widget's stored sources are shown and before its children are visited, so
  // refresh_language can override the former and its new children are still refreshed.
  if (auto* localizable = dynamic_cast<Localizable*>(widget)) localizable->refresh_language();
}

}  // namespace

QString qs(const std::string& utf8_text) {
  return QString::fromStdString(utf8_text);
}
std::string utf8(const QString& text) {
  return text.toStdString();
}
QString trq(const std::string& source) {
  return qs(i18n::tr(source));
}

void set_text(QWidget* widget, const std::string& source) {
  widget->setProperty(TEXT_SOURCE, qs(source));
  show_text(widget, trq(source));
}

void set_data_text(QWidget* widget, const std::string& text) {
  // An invalid QVariant removes the dynamic property. Otherwise the next language switch would
  // replace the data, such as a member's name, with the old translated source.
  widget->setProperty(TEXT_SOURCE, QVariant());
  show_text(widget, qs(text));
}

void set_text_upper(QWidget* widget, const std::string& source) {
  // Set before set_text, because show_text reads it. The flag stays on the widget, so later
  // set_text and set_data_text calls are upper-cased too.
  widget->setProperty("_i18n_upper", true);
  set_text(widget, source);
}

void set_wrap_width(QWidget* button, int pixels) {
  button->setProperty(WRAP_WIDTH, pixels);
  // Text already shown from a source is wrapped again at the new width, so this may be called
  // before or after set_text. Text from set_data_text has no source and is wrapped the next time
  // it is set.
  const std::string source = text_source(button);
  if (!source.empty()) show_text(button, trq(source));
}

std::string text_source(const QWidget* widget) {
  return utf8(widget->property(TEXT_SOURCE).toString());
}

void set_title(QWidget* window, const std::string& source) {
  window->setProperty(TITLE_SOURCE, qs(source));
  window->setWindowTitle(trq(source));
}

std::string title_source(const QWidget* window) {
  return utf8(window->property(TITLE_SOURCE).toString());
}

void set_placeholder(QLineEdit* field, const std::string& source) {
  field->setProperty(PLACEHOLDER_SOURCE, qs(source));
  field->setPlaceholderText(trq(source));
}

void set_accessible_name(QWidget* widget, const std::string& source) {
  widget->setProperty(ACCESSIBLE_SOURCE, qs(source));
  widget->setAccessibleName(trq(source));
}

int add_tab(QTabWidget* tabs, QWidget* page, const std::string& source) {
  // property() returns a copy of the map, so the changed map has to be written back. Adding the
  // same page again replaces its source.
  QVariantMap sources = tabs->property(TAB_SOURCES).toMap();
  sources.insert(page_key(page), qs(source));
  tabs->setProperty(TAB_SOURCES, sources);
  return tabs->addTab(page, escape_mnemonic(trq(source)));
}

namespace {
void remember_heading(QWidget* widget, int column, const std::string& source) {
  QVariantMap sources = widget->property(HEADING_SOURCES).toMap();
  sources.insert(QString::number(column), qs(source));
  widget->setProperty(HEADING_SOURCES, sources);
}
}  // namespace

void set_heading(QTableWidget* table, int column, const std::string& source) {
  remember_heading(table, column, source);
  auto* item = table->horizontalHeaderItem(column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    table->setHorizontalHeaderItem(column, item);
  }
  item->setText(trq(source));
}

void set_heading(QTreeWidget* tree, int column, const std::string& source) {
  remember_heading(tree, column, source);
  tree->headerItem()->setText(column, trq(source));
}

void mark_language_selector(QWidget* combo) {
  combo->setProperty(LANGUAGE_SELECTOR, true);
}

// Parent first, then children, depth first. The loop walks Qt's live child list, so a child's
// refresh_language must not add or remove its own siblings.
void refresh_widgets(QWidget* root) {
  if (root == nullptr) return;
  refresh_one(root);
  for (QObject* child : root->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) refresh_widgets(widget);
  }
}

void refresh_all_windows() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Dialogs with a parent are top-level too, but they are reached as children of that parent;
    // taking them here would refresh them twice.
    if (window->parentWidget() == nullptr) refresh_widgets(window);
  }
}

// Returns the box unshown. Without a parent the caller has to delete it.
QMessageBox* build_message_box(QWidget* parent, BoxKind kind, const std::string& title,
                               const std::string& message) {
  auto* made = new QMessageBox(parent);
  QMessageBox& box = *made;
  box.setObjectName(QStringLiteral("messageBox"));
  box.setWindowTitle(trq(title));
  // Messages carry outside data (names, portal reasons, a version file's summary): never rich text.
  box.setTextFormat(Qt::PlainText);
  box.setText(trq(message));
  switch (kind) {
    case BoxKind::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case BoxKind::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case BoxKind::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case BoxKind::Question:
    case BoxKind::QuestionCancel:
      box.setIcon(QMessageBox::Question);
      break;
  }
  if (kind == BoxKind::Question || kind == BoxKind::QuestionCancel) {
    const bool cancel = kind == BoxKind::QuestionCancel;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No |
                           (cancel ? QMessageBox::Cancel : QMessageBox::NoButton));
    // button() returns null until setStandardButtons has created the button, so the labels come
    // after it.
    box.button(QMessageBox::Yes)->setText(trq("是"));
    box.button(QMessageBox::No)->setText(trq("否"));
    if (cancel) {
      box.button(QMessageBox::Cancel)->setText(trq("取消"));
      // Escape and the close button then mean Cancel. In a plain Yes/No box Qt takes the single No
      // button for this, so closing it answers No.
      box.setEscapeButton(QMessageBox::Cancel);
    }
    // A stray Return must never confirm.
    box.setDefaultButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(trq("確定"));
  }
  return made;
}

BoxAnswer message_box(QWidget* parent, BoxKind kind, const std::string& title,
                      const std::string& message) {
  // Deleted on return instead of staying with the parent, where used boxes would pile up for as
  // long as the parent lives.
  std::unique_ptr<QMessageBox> owned(build_message_box(parent, kind, title, message));
  QMessageBox& box = *owned;
  // exec() blocks in a nested event loop, so timers and other events still run while the box is
  // open.
  const int pressed = box.exec();
  if (pressed == QMessageBox::Yes) return BoxAnswer::Yes;
  if (pressed == QMessageBox::No) return BoxAnswer::No;
  return pressed == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

}  // namespace kestrano::app
