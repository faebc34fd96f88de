// The set-up wizard.
#include "app/setup_wizard.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <algorithm>

#include "app/desktop_ui.h"
#include "app/language_switcher.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/scrollable_frame.h"
#include "app/settings.h"
#include "app/widgets.h"
#include "core/logging.h"

namespace kestrano::app {
namespace {

using namespace palette;

// The texts are string literals and are also the source texts given to the label and button
// helpers.
struct WizardStep {
  const char* title;
  const char* body;
  const char* action;  // nullptr: no action button
};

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

}  // namespace

SetupWizard::SetupWizard(PageHost& host, QWidget* parent) : QDialog(parent), host_(host) {
  SetupWizard* wizard = this;
  setObjectName(QStringLiteral("setupWizard"));
  // The dialog deletes itself once closed, so it must be created with new and no caller may keep
  // using it after finish().
  setAttribute(Qt::WA_DeleteOnClose);
  set_title(wizard, "設定小精靈");
  wizard->resize(640, 520);
  wizard->setMinimumSize(540, 460);
  wizard->setModal(true);
  auto* layout = new QVBoxLayout(wizard);
  layout->setContentsMargins(24, 16, 24, 16);
  layout->setSpacing(12);
  QWidget* top = make_box(wizard, false);
  box_of(top)->addStretch(1);
  box_of(top)->addWidget(new LanguageSwitcher(host_, top));
  layout->addWidget(top);

  // Long translations scroll instead of running under the buttons.
  auto* step_scroll =
      new ScrollableFrame(wizard, {.max_width = 0, .horizontal = false, .fit_to_view = false});
  auto* scroll_layout = new QVBoxLayout(step_scroll->content());
  scroll_layout->setContentsMargins(0, 0, 8, 0);
  set_role(step_scroll->content(), "Surface");
  set_role(step_scroll->canvas(), "Surface");
  // The stack's size hint covers its largest page, so the content keeps about the same height from
  // step to step.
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
      // Asked once while the page is built: without a referral workspace the button stays visible
      // but disabled.
      const bool available = host_.has_workspace("referral");
      PageHost* shell = &host_;
      // The host is captured as its own pointer, so opening the workspace after finish() reads no
      // member of the dialog that has just closed. Finishing comes first because the dialog is
      // modal and would block the workspace.
      QPushButton* action = make_button(page, step.action, "Big", [this, shell] {
        finish();
        shell->open_workspace("referral");
      });
      action->setObjectName(QStringLiteral("wizardFetchMembersButton"));
      action->setEnabled(available);
      box_of(page)->addWidget(action, 0, Qt::AlignLeft);
    }
    // Takes up the spare height, so a short step stays at the top of the page.
    box_of(page)->addStretch(1);
    steps->addWidget(page);
  }
  // The stretch gives spare height to the steps and leaves the language row and the button bar at
  // their own size.
  layout->addWidget(step_scroll, 1);

  QWidget* bar = make_box(wizard, false, 0, 0, 8);
  QLabel* counter = make_text(bar, "", 11, false, TEXT_MUTED);
  counter->setObjectName(QStringLiteral("wizardStepCounter"));
  box_of(bar)->addWidget(counter);
  box_of(bar)->addStretch(1);
  QPushButton* skip = make_button(bar, "略過", nullptr, [this] { finish(); });
  skip->setObjectName(QStringLiteral("wizardSkipButton"));
  box_of(bar)->addWidget(skip);
  // Created without a handler: what it does depends on show_step, which needs both buttons to
  // exist first. The connections follow below.
  QPushButton* back = make_button(bar, "◀ 上一步", nullptr, {});
  back->setObjectName(QStringLiteral("wizardBackButton"));
  QPushButton* next = make_button(bar, "下一步 ▶", nullptr, {});
  next->setObjectName(QStringLiteral("wizardNextButton"));
  box_of(bar)->addWidget(back);
  box_of(bar)->addWidget(next);
  layout->addWidget(bar);

  const int total = steps->count();
  // The one place that changes the step, so page, counter and buttons stay in agreement. It
  // captures pointers and the total by value because the connections outlive this constructor.
  auto show_step = [steps, step_scroll, counter, back, next, total](int index) {
    steps->setCurrentIndex(index);
    // The steps share one scroll frame; without the reset a new step would open as far down as the
    // last one was left.
    step_scroll->vertical_bar()->setValue(0);
    // The index starts at 0 and the counter at 1: index 1 of three pages shows "步驟 2 / 3".
    set_text(counter, "步驟 " + std::to_string(index + 1) + " / " + std::to_string(total));
    back->setVisible(index > 0);
    const bool last = index == total - 1;
    set_text(next, last ? "完成" : "下一步 ▶");
    // The role is reset on the other steps too, so going back from the last one removes the
    // emphasis.
    set_role(next, last ? "Big" : "");
  };
  connect(back, &QPushButton::clicked, wizard,
          [steps, show_step] { show_step(std::max(0, steps->currentIndex() - 1)); });
  connect(next, &QPushButton::clicked, wizard, [this, steps, show_step, total] {
    // The last step ends here, which also keeps the index passed below within the stack.
    if (steps->currentIndex() == total - 1) {
      finish();
    } else {
      show_step(steps->currentIndex() + 1);
    }
  });
  // Sets the first counter text and hides the back button, which the code above leaves undone.
  show_step(0);
}


// The common exit for the skip button, the last step and the step's action. The flag is written
// before closing, and a failed write is logged without keeping the dialog open.
void SetupWizard::finish() {
  try {
    host_.settings().set_wizard_done();
  } catch (const std::exception& e) {
    // The wizard then shows again at the next start, which is harmless.
    logging::get(logging::GUI)->debug("精靈完成旗標寫入失敗: {}", e.what());
  }
  close();
}

}  // namespace kestrano::app
