// The help tab of the dashboard: the local quick guide by chapter and the links to the full
// guide online.
#include "app/help_tab.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include "app/desktop_ui.h"
#include "app/help_sections.h"
#include "app/language_switcher.h"
#include "app/localized_combobox.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/widgets.h"

namespace kestrano::app {
namespace {

using namespace palette;

// "thank-you" -> "ThankYou": a chapter's part of the names of its widgets.
QString camel_case(const std::string& fragment) {
  QString name;
  // True at the start so that the first letter is raised too. A hyphen is dropped and sets it
  // again, so "one-on-one" becomes "OneOnOne" and "faq" becomes "Faq"; an empty fragment gives an
  // empty name.
  bool upper = true;
  for (char c : fragment) {
    if (c == '-') {
      upper = true;
      continue;
    }
    name += upper ? QChar::fromLatin1(c).toUpper() : QChar::fromLatin1(c);
    upper = false;
  }
  return name;
}

}  // namespace

HelpTab::HelpTab(PageHost& host, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("helpSection"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget* body = make_box(this, true, 16, 12, 10, "Surface");
  // The button and link callbacks keep this pointer after the constructor has returned, so the
  // host has to outlive the tab.
  PageHost* h = &host;
  QBoxLayout* col = box_of(body);

  QWidget* head = make_box(body, false, 0, 0, 12);
  QWidget* intro = make_box(head, true, 0, 0, 4);
  box_of(intro)->addWidget(make_text(intro, "使用說明", 22, true, TEXT));
  box_of(intro)->addWidget(make_text(intro, "從快速重點開始，或開啟線上完整版查看截圖與 FAQ。", 11,
                                     false, TEXT_MUTED, 640));
  // The stretch of 1 gives the introduction the spare width, which keeps the language switcher and
  // the buttons at the right edge.
  box_of(head)->addWidget(intro, 1, Qt::AlignTop);
  QWidget* side = make_box(head, true, 0, 0, 8);
  box_of(side)->addWidget(new LanguageSwitcher(host, side, "說明語言", "helpLanguageSwitcher"), 0,
                          Qt::AlignRight);
  QWidget* buttons = make_box(side, false, 0, 0, 8);
  QPushButton* reopen =
      make_button(buttons, "重新開啟設定精靈", nullptr, [h] { h->show_setup_wizard(true); });
  reopen->setObjectName(QStringLiteral("reopenWizardButton"));
  box_of(buttons)->addWidget(reopen);
  QPushButton* full = make_button(buttons, "在瀏覽器看完整版", "Big", [h] { h->open_help_page(""); });
  full->setObjectName(QStringLiteral("openFullHelpButton"));
  box_of(buttons)->addWidget(full);
  box_of(side)->addWidget(buttons);
  box_of(head)->addWidget(side, 0, Qt::AlignTop);
  col->addWidget(head);

  col->addWidget(make_text(
      body, "以下是本機快速重點,完整步驟、截圖、FAQ、更新紀錄請點右上「在瀏覽器看完整版」。", 11,
      false, TEXT_MUTED, 920));

  // Titles are taken in table order, and the loop further down adds the cards in the same order,
  // so row 2 of the chooser belongs to card 2 of the stack. Leaving a section out of one loop
  // alone would shift the chapters after it.
  std::vector<std::string> titles;
  for (const HelpSection& section : HELP_SECTIONS) titles.emplace_back(section.title);
  auto* chooser = new LocalizedCombobox(body, titles);
  chooser->setObjectName(QStringLiteral("helpChapterCombo"));
  set_accessible_name(chooser, "說明章節");
  col->addWidget(chooser, 0, Qt::AlignLeft);

  auto* stack = new QStackedWidget(body);
  stack->setObjectName(QStringLiteral("helpChapters"));
  for (const HelpSection& section : HELP_SECTIONS) {
    QFrame* card = new QFrame(stack);
    card->setObjectName(QStringLiteral("helpCard"));
    // The rule names the card's object because QLabel is a QFrame as well: a rule for plain QFrame
    // would also put the border round the labels inside the card.
    card->setStyleSheet(QStringLiteral("QFrame#helpCard { background: %1; border: 1px solid %2; }")
                            .arg(SURFACE, BORDER));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(14, 10, 14, 10);
    QWidget* title_row = make_box(card, false);
    box_of(title_row)->addWidget(make_text(title_row, section.title, 14, true, TEXT));
    box_of(title_row)->addStretch(1);
    // Copied into a string that the link's callback captures by value, so the callback does not
    // depend on this loop's variable.
    const std::string fragment = section.fragment;
    auto* online = new LinkButton(title_row, "開線上版 ↗", BLUE, 10,
                                 [h, fragment] { h->open_help_page(fragment); });
    online->setObjectName(QStringLiteral("helpOnlineLink") + camel_case(fragment));
    box_of(title_row)->addWidget(online);
    card_layout->addWidget(title_row);
    for (const char* paragraph : section.body) {
      // A chapter with a single paragraph has null in its second place, which must not reach
      // make_text.
      if (paragraph != nullptr)
        card_layout->addWidget(make_text(card, paragraph, 12, false, TEXT, 900));
    }
    // The stack takes its size from the largest card, so shorter chapters have height to spare;
    // the stretch collects it below the text.
    card_layout->addStretch(1);
    stack->addWidget(card);
  }
  // Goes by the chosen row and ignores the text it is given, so the display language has no part
  // in it. A combo with nothing chosen reports -1, which is raised to 0 and shows the first
  // chapter.
  chooser->on_change = [chooser, stack](const std::string&) {
    stack->setCurrentIndex(std::max(0, chooser->currentIndex()));
  };
  stack->setCurrentIndex(0);
  col->addWidget(stack);
  col->addStretch(1);
  layout->addWidget(body, 1);
}

}  // namespace kestrano::app
