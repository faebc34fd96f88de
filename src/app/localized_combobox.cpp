/*
 * Keeps a drop-down's value as source text while its entries show in the current language. The
 * setters lead to refresh_language(), which rebuilds the entries from values_ and shows source_
 * again; a pick or typed text goes the other way through take_shown_text(), which maps the label
 * back to its value and calls on_change. The syncing_ flag keeps a rebuild from being taken for a
 * choice.
 */
#include "app/localized_combobox.h"

#include <QLineEdit>
#include <algorithm>

#include "i18n/translator.h"

namespace kestrano::app {

LocalizedCombobox::LocalizedCombobox(QWidget* parent, std::vector<std::string> values,
                                     std::vector<std::string> untranslated_values, int width)
    : QComboBox(parent),
      values_(std::move(values)),
      untranslated_(untranslated_values.begin(), untranslated_values.end()),
      min_width_(width) {
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  connect(this, &QComboBox::textActivated, this,
          [this](const QString& shown) { take_shown_text(shown); });
  connect(this, &QComboBox::editTextChanged, this, [this](const QString& shown) {
    if (isEditable()) take_shown_text(shown);
  });
  if (!values_.empty()) source_ = values_.front();
  refresh_language();
}

std::string LocalizedCombobox::label_of(const std::string& value) const {
  if (untranslated_.count(value) > 0) return value;
  // A value that is itself a translation is led back to its source first, so text stored in one
  // language still shows in another.
  if (std::optional<std::string> source = i18n::source_of_translation(value))
    return i18n::tr(*source);
  return i18n::tr(value);
}

void LocalizedCombobox::refresh_language() {
  syncing_ = true;
  clear();
  int longest = 0;
  for (const std::string& value : values_) {
    const QString label = qs(label_of(value));
    longest = std::max(longest, static_cast<int>(label.size()));
    addItem(label);
  }
  // The longest label sets the width, within limits: with a minimum of 20, a longest label of 8
  // gives 20, 30 gives 30 and 60 gives 42.
  setMinimumContentsLength(std::min(42, std::max(min_width_, longest)));
  const QString shown = qs(label_of(source_));
  const int index = findText(shown);
  if (isEditable()) {
    setEditText(shown);
  } else {
    setCurrentIndex(index);
  }
  syncing_ = false;
}

void LocalizedCombobox::set(const std::string& value) {
  source_ = value;
  if (!syncing_) refresh_language();
}

void LocalizedCombobox::set_values(std::vector<std::string> values) {
  values_ = std::move(values);
  refresh_language();
}

void LocalizedCombobox::set_untranslated_values(std::vector<std::string> values) {
  untranslated_ = std::set<std::string>(values.begin(), values.end());
  refresh_language();
}

void LocalizedCombobox::take_shown_text(const QString& shown) {
  if (syncing_) return;
  const std::string text = utf8(shown);
  // Text that matches no label becomes the value as typed; of two values with the same label the
  // first wins.
  std::string source = text;
  for (const std::string& value : values_) {
    if (label_of(value) == text) {
      source = value;
      break;
    }
  }
  syncing_ = true;
  source_ = source;
  syncing_ = false;
  if (on_change) on_change(source_);
}

}  // namespace kestrano::app
