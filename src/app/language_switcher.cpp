/*
 * Puts a caption beside a drop-down filled from i18n::LANGUAGE_NAMES and passes the picked name to
 * PageHost::choose_language.
 */
#include "app/language_switcher.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>

#include "app/localize.h"
#include "app/page_host.h"
#include "app/widgets.h"
#include "i18n/translator.h"

namespace kestrano::app {

LanguageSwitcher::LanguageSwitcher(PageHost& host, QWidget* parent, const std::string& caption,
                                   const char* name)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  QLabel* label = make_label(this, caption);
  row->addWidget(label);
  auto* combo = new QComboBox(this);
  combo->setObjectName(QString::fromLatin1(name));
  set_accessible_name(combo, caption);
  label->setBuddy(combo);
  for (std::string_view language : i18n::LANGUAGE_NAMES) combo->addItem(qs(std::string(language)));
  combo->setMinimumContentsLength(19);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setCurrentText(qs(i18n::language_name()));
  // Lets refresh_widgets reselect the current language here after a switch made elsewhere.
  mark_language_selector(combo);
  // textActivated fires for a user's pick only, so setting the text above does not call
  // choose_language. The lambda keeps a reference, so host must outlive this widget.
  connect(combo, &QComboBox::textActivated, this,
          [&host](const QString& chosen) { host.choose_language(utf8(chosen)); });
  row->addWidget(combo);
}

}  // namespace kestrano::app
