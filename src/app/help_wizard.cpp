// The help tab, the setup wizard and the language selector.
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

#include "app/bni_app.h"
#include "app/desktop_ui.h"
#include "app/help_sections.h"
#include "app/localized_combobox.h"
#include "app/palette.h"
#include "app/scrollable_frame.h"
#include "app/widgets.h"
#include "core/logging.h"

namespace kestrano::app {
namespace {

using namespace palette;

// One page of the setup wizard, in source texts. A step with an action gets a button that leaves
// the wizard and opens the referral workspace, whatever the button's text says.
struct WizardStep {
  const char* title;
  const char* body;
  const char* action;  // nullptr: no action button
};

// The pages follow this order, and the counter and the last-page test take their total from the
// pages built, so a step can be added here without touching the navigation.
constexpr WizardStep WIZARD_STEPS[] = {
    {"👋 歡迎使用 Kestrano",
     "這個小精靈會用幾步帶你快速上手。\n\n三大主功能:\n  • 感謝函 — 完成引薦後自動謝謝引薦人\n"
     "  • 引薦單 — 一次把引薦批次送給多位會員\n  • 一對一 — 批次建立會面跟進紀錄\n\n"
     "隨時可在「📖 使用說明」分頁重新打開這個精靈。",
     nullptr},
    {"① 先抓會員清單",
     "大部分功能都需要你的分會會員清單。\n\n進入「引薦單」或「一對一」時,程式會自動幫你打開 BNI "
     "視窗、抓取會員清單並存在本機(只需抓一次,兩個功能共用)。\n\n若自動抓取失敗,畫面上都有「🔄 "
     "重新抓會員清單」按鈕可重試。",
     "現在去抓（進入引薦單）"},
    {"② 看看你的紅綠燈",
     "「🚦 紅綠燈表」會自動抓 PALMS 數據,即時算出你的 BNI 100 分燈號,並針對最弱的指標給優化建議。"
     "\n\n改任何欄位,分數都會即時更新,不必按任何計算按鈕。",
     nullptr},
};

// "thank-you" -> "ThankYou": a chapter's part of the names of its widgets.
QString camel_case(const std::string& fragment) {
  QString name;
  // Says whether the next character starts a word. It is true at first and after a hyphen, and
  // false after any other character, so "palms" becomes "Palms".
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

// Accepts nothing but a real boolean true. The type is tested first, so a flag stored as text or
// as a number counts as false and is not read as a boolean.
bool truthy(const ConfigMap& value) {
  return value.is_boolean() && value.get<bool>();
}

}  // namespace

// Builds the help page into the box layout that the parent must already have. The buttons, the
// links and the language switcher call back into this object, so it has to outlive the widgets.
void BNIApp::build_help_section_(QWidget* parent) {
  QBoxLayout* layout = box_of(parent);
  QWidget* body = make_box(parent, true, 16, 12, 10, "Surface");
  QBoxLayout* col = box_of(body);

  QWidget* head = make_box(body, false, 0, 0, 12);
  QWidget* intro = make_box(head, true, 0, 0, 4);
  box_of(intro)->addWidget(make_text(intro, "使用說明", 22, true, TEXT));
  box_of(intro)->addWidget(make_text(intro, "從快速重點開始，或開啟線上完整版查看截圖與 FAQ。", 11,
                                     false, TEXT_MUTED, 640));
  box_of(head)->addWidget(intro, 1, Qt::AlignTop);
  QWidget* side = make_box(head, true, 0, 0, 8);
  box_of(side)->addWidget(build_language_switcher_(side, "說明語言", "helpLanguageSwitcher"), 0,
                          Qt::AlignRight);
  QWidget* buttons = make_box(side, false, 0, 0, 8);
  QPushButton* reopen =
      make_button(buttons, "重新開啟設定精靈", nullptr, [this] { show_setup_wizard(true); });
  reopen->setObjectName(QStringLiteral("reopenWizardButton"));
  box_of(buttons)->addWidget(reopen);
  QPushButton* full = make_button(buttons, "在瀏覽器看完整版", "Big", [this] { open_help_page(); });
  full->setObjectName(QStringLiteral("openFullHelpButton"));
  box_of(buttons)->addWidget(full);
  box_of(side)->addWidget(buttons);
  box_of(head)->addWidget(side, 0, Qt::AlignTop);
  col->addWidget(head);

  col->addWidget(make_text(
      body, "以下是本機快速重點,完整步驟、截圖、FAQ、更新紀錄請點右上「在瀏覽器看完整版」。", 11,
      false, TEXT_MUTED, 920));

  // The chooser's rows and the cards below come from two passes over the same table; their equal
  // order is what lets a row number pick the card.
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
    // Limited to the card by its object name, since the labels inside are QFrames too and would
    // otherwise get the same background and border.
    card->setStyleSheet(QStringLiteral("QFrame#helpCard { background: %1; border: 1px solid %2; }")
                            .arg(SURFACE, BORDER));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(14, 10, 14, 10);
    QWidget* title_row = make_box(card, false);
    box_of(title_row)->addWidget(make_text(title_row, section.title, 14, true, TEXT));
    box_of(title_row)->addStretch(1);
    const std::string fragment = section.fragment;
    auto* online = new LinkButton(title_row, "開線上版 ↗", BLUE, 10,
                                 [this, fragment] { open_help_page(fragment); });
    online->setObjectName(QStringLiteral("helpOnlineLink") + camel_case(fragment));
    box_of(title_row)->addWidget(online);
    card_layout->addWidget(title_row);
    // The body has a fixed two places, and the unused ones are null and skipped.
    for (const char* paragraph : section.body) {
      if (paragraph != nullptr)
        card_layout->addWidget(make_text(card, paragraph, 12, false, TEXT, 900));
    }
    card_layout->addStretch(1);
    stack->addWidget(card);
  }
  // The row number alone picks the card, so translated titles make no difference; -1, when nothing
  // is chosen, becomes 0.
  chooser->on_change = [chooser, stack](const std::string&) {
    stack->setCurrentIndex(std::max(0, chooser->currentIndex()));
  };
  stack->setCurrentIndex(0);
  col->addWidget(stack);
  col->addStretch(1);
  layout->addWidget(body, 1);
}

QDialog* BNIApp::setup_wizard() const { return wizard_; }

// Without force, a wizard already marked as done is not shown again; with force, as from the help
// page's button, the mark is ignored. The window is built with its pages in a stack and one shared
// row of buttons, and is then opened with show(), so the caller goes on while the wizard is still
// open.
void BNIApp::show_setup_wizard(bool force) {
  if (!force && truthy(store.user_get("wizard_done", false))) return;
  // A second request while the wizard is open brings it to the front, keeping the step the member
  // has reached.
  if (wizard_) {
    wizard_->raise();
    return;
  }
  auto* wizard = new QDialog(root);
  wizard->setObjectName(QStringLiteral("setupWizard"));
  wizard_ = wizard;
  // Closing the window also deletes it, together with the pages, the buttons and the callbacks
  // connected to them.
  wizard->setAttribute(Qt::WA_DeleteOnClose);
  set_title(wizard, "設定小精靈");
  wizard->resize(640, 520);
  wizard->setMinimumSize(540, 460);
  // Modal together with show(): the other windows take no input, yet no nested event loop is
  // started here.
  wizard->setModal(true);
  auto* layout = new QVBoxLayout(wizard);
  layout->setContentsMargins(24, 16, 24, 16);
  layout->setSpacing(12);
  QWidget* top = make_box(wizard, false);
  box_of(top)->addStretch(1);
  box_of(top)->addWidget(build_language_switcher_(top));
  layout->addWidget(top);

  // Long translations scroll instead of running under the buttons.
  auto* step_scroll =
      new ScrollableFrame(wizard, {.max_width = 0, .horizontal = false, .fit_to_view = false});
  auto* scroll_layout = new QVBoxLayout(step_scroll->content());
  scroll_layout->setContentsMargins(0, 0, 8, 0);
  set_role(step_scroll->content(), "Surface");
  set_role(step_scroll->canvas(), "Surface");
  auto* steps = new QStackedWidget(step_scroll->content());
  steps->setObjectName(QStringLiteral("wizardSteps"));
  scroll_layout->addWidget(steps);
  for (const WizardStep& step : WIZARD_STEPS) {
    QWidget* page = make_box(steps, true, 0, 0, 12);
    page->setObjectName(QStringLiteral("wizardStep"));
    QLabel* title = make_text(page, step.title, 20, true, BRAND, 580);
    title->setObjectName(QStringLiteral("wizardStepTitle"));
    box_of(page)->addWidget(title);
    box_of(page)->addWidget(make_text(page, step.body, 14, false, TEXT, 580));
    if (step.action != nullptr) {
      // Looked up once, while the page is built, and kept by the button's callback. The entry must
      // therefore stay in workspace_openers as long as the wizard is open.
      const auto referral = workspace_openers.find("referral");
      const bool available = referral != workspace_openers.end() && referral->second;
      QPushButton* action = make_button(page, step.action, "Big", [this, wizard, referral] {
        // The wizard closes first because a modal window would keep input from the workspace that
        // opens next. Delete-on-close puts the deletion off until control is back in the event
        // loop, so the captured values still hold for the second call.
        finish_wizard_(wizard);
        referral->second();
      });
      action->setObjectName(QStringLiteral("wizardFetchMembersButton"));
      // Without a referral opener the iterator has nothing to call, and the disabled button is
      // what keeps the callback from using it.
      action->setEnabled(available);
      box_of(page)->addWidget(action, 0, Qt::AlignLeft);
    }
    box_of(page)->addStretch(1);
    steps->addWidget(page);
  }
  layout->addWidget(step_scroll, 1);

  QWidget* bar = make_box(wizard, false, 0, 0, 8);
  QLabel* counter = make_text(bar, "", 11, false, TEXT_MUTED);
  counter->setObjectName(QStringLiteral("wizardStepCounter"));
  box_of(bar)->addWidget(counter);
  box_of(bar)->addStretch(1);
  QPushButton* skip = make_button(bar, "略過", nullptr, [this, wizard] { finish_wizard_(wizard); });
  skip->setObjectName(QStringLiteral("wizardSkipButton"));
  box_of(bar)->addWidget(skip);
  // Back and next are made with empty handlers because show_step, which they need, has to capture
  // both buttons and so can only be written after them. Their clicks are connected below.
  QPushButton* back = make_button(bar, "◀ 上一步", nullptr, {});
  back->setObjectName(QStringLiteral("wizardBackButton"));
  QPushButton* next = make_button(bar, "下一步 ▶", nullptr, {});
  next->setObjectName(QStringLiteral("wizardNextButton"));
  box_of(bar)->addWidget(back);
  box_of(bar)->addWidget(next);
  layout->addWidget(bar);

  const int total = steps->count();
  // Brings everything that depends on the step up to date in one place. Of three steps, index 0
  // shows "1 / 3" and hides the back button, while index 2 shows "3 / 3" and turns next into the
  // finish button. The pointers are captured by value, since the copies in the click handlers
  // outlive this method.
  auto show_step = [steps, step_scroll, counter, back, next, total](int index) {
    steps->setCurrentIndex(index);
    // The pages share one scroll area, so without this a new step would open as far down as the
    // last one was scrolled.
    step_scroll->vertical_bar()->setValue(0);
    set_text(counter, "步驟 " + std::to_string(index + 1) + " / " + std::to_string(total));
    back->setVisible(index > 0);
    const bool last = index == total - 1;
    set_text(next, last ? "完成" : "下一步 ▶");
    set_role(next, last ? "Big" : "");
  };
  connect(back, &QPushButton::clicked, wizard,
          [steps, show_step] { show_step(std::max(0, steps->currentIndex() - 1)); });
  // The last page ends the wizard in the same way as the skip button; both record it as done.
  connect(next, &QPushButton::clicked, wizard, [this, wizard, steps, show_step, total] {
    if (steps->currentIndex() == total - 1) {
      finish_wizard_(wizard);
    } else {
      show_step(steps->currentIndex() + 1);
    }
  });
  // Fills the counter, which was made empty, and hides the back button before the window first
  // appears.
  show_step(0);
  wizard->show();
}

// Shared by the skip button, the last step and the action button. The flag is written before the
// window closes, and a failed write is caught and logged, so the window closes either way. Closing
// the window by its frame does not pass through here and leaves the flag as it was.
void BNIApp::finish_wizard_(QDialog* wizard) {
  try {
    store.user_set("wizard_done", true);
  } catch (const std::exception& e) {
    // The wizard then shows again at the next start, which is harmless.
    logging::get(logging::GUI)->debug("精靈完成旗標寫入失敗: {}", e.what());
  }
  // A null wizard is accepted: then just the flag is written.
  if (wizard != nullptr) wizard->close();
}

QWidget* BNIApp::build_language_switcher_(QWidget* parent, const std::string& label,
                                         const char* name) {
  QWidget* frame = make_box(parent, false, 0, 0, 8);
  QLabel* caption = make_label(frame, label);
  box_of(frame)->addWidget(caption);
  auto* combo = new QComboBox(frame);
  combo->setObjectName(QString::fromLatin1(name));
  // The combo shows a language's name; what it is for is the caption's.
  set_accessible_name(combo, label);
  // Ties the caption to the combo, so a keyboard shortcut in the caption's text would move the
  // focus there.
  caption->setBuddy(combo);
  for (std::string_view language : i18n::LANGUAGE_NAMES) combo->addItem(qs(std::string(language)));
  // The width is set by this count of characters and not by the entries, so the longest language
  // name does not stretch the row.
  combo->setMinimumContentsLength(19);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setCurrentText(qs(i18n::language_name()));
  mark_language_selector(combo);
  // textActivated is sent when the user picks an entry, not when code sets the text, so putting a
  // selector back to the current language does not come round to on_language_chosen again.
  connect(combo, &QComboBox::textActivated, this,
          [this](const QString& chosen) { on_language_chosen(utf8(chosen)); });
  box_of(frame)->addWidget(combo);
  return frame;
}

// Turns the shown name into a locale code and stops there if that language is already in use,
// which saves a write and a refresh of the windows.
void BNIApp::on_language_chosen(const std::string& display_name) {
  const std::string code = i18n::language_code_from_name(display_name);
  if (code == i18n::get_locale()) return;
  try {
    // Saved before the running locale is changed: if the write throws, set_locale has not been
    // reached, and the stored and the shown language still agree.
    i18n::persist_language(store, code);
  } catch (const std::exception& e) {
    // The language stays as it was; the selectors go back to it.
    refresh_all_windows();
    show_box(BoxKind::Error, "錯誤", e.what());
    return;
  }
  i18n::set_locale(code);
  refresh_language();
}

void BNIApp::refresh_language() {
  refresh_all_windows();
}

}  // namespace kestrano::app
