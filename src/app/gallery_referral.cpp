// The referral workspace's screens: the main tab, the presets, the cross-chapter tab with a
// search done, the saved templates and their editor, and a batch caught half-way.
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/bni_app.h"
#include "app/cross_chapter_partners.h"
#include "app/gallery_task_fixtures.h"
#include "app/gallery_task_screens.h"
#include "app/localize.h"
#include "app/member_checklist.h"
#include "app/navigator.h"
#include "app/portal_service.h"
#include "app/preset_picker.h"
#include "app/record_list_tab.h"
#include "app/referral_workspace.h"
#include "i18n/presets.h"
#include "i18n/translator.h"
#include "portal/cross_chapter_match.h"
#include "support/fake_portal.h"

namespace kestrano::app {
namespace {

using nlohmann::json;

constexpr int kContentTab = 0;
constexpr int kPresetsTab = 2;

ReferralWorkspace* open_referral(BNIApp& shell) {
  shell.pages().open_workspace("referral");
  auto* workspace = qobject_cast<ReferralWorkspace*>(shell.pages().current());
  // Past its start-up ticking of the favourites.
  QElapsedTimer opened;
  opened.start();
  settle_until([&] { return opened.elapsed() > 300; });
  return workspace;
}

// The favourites ticked by the workspace itself, two more by hand, and a preset applied.
void fill_main_tab(ReferralWorkspace& workspace) {
  const auto members = gallery::chapter_members();
  workspace.members().set_checked(members[1], true);
  workspace.members().set_checked(members[6], true);
  const i18n::ReferralPreset& preset = i18n::referral_presets().front();
  workspace.cr_apply_preset(preset.zh_TW.content(), preset.key);
}

// Holds the batch when it reaches item `hold_at` (from 1), so that the run is caught
// half-way; the second and fourth items fail as the portal refuses them.
class HeldBatch {
 public:
  explicit HeldBatch(int hold_at) : hold_at_(hold_at) {}

  portal::BatchItemResult answer(const json& item) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int position = ++seen_;
    if (position == hold_at_) {
      waiting_ = true;
      gate_.wait(lock, [this] { return released_; });
      waiting_ = false;
    }
    const std::string member = portal::item_text(item, "to_member");
    if (position == 2)
      return {item, false, "選擇『至』會員失敗：'" + member + "' 可能不在分會會員清單"};
    if (position == 4) return {item, false, "本筆已按過送出，不再重按；請先在 BNI 核對"};
    return {item, true, ""};
  }
  bool waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    gate_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable gate_;
  int hold_at_;
  int seen_ = 0;
  bool waiting_ = false;
  bool released_ = false;
};

// Log lines are translated as they are written, so each language gets its own run.
void shoot_run(BNIApp& shell, testing::FakePortal& portal, const GalleryCamera& camera) {
  for (std::string_view locale : i18n::SUPPORTED_LOCALES) {
    i18n::set_locale(locale);
    refresh_all_windows();
    auto held = std::make_shared<HeldBatch>(6);
    {
      auto lock = portal.lock();
      portal.batch_item = [held](const std::string&, const json& item) {
        return held->answer(item);
      };
    }
    ReferralWorkspace* workspace = open_referral(shell);
    workspace->members().clear_all();
    const auto members = gallery::chapter_members();
    for (std::size_t i = 0; i < 9; ++i) workspace->members().set_checked(members[i], true);
    fill_main_tab(*workspace);
    workspace->cr_submit_batch();
    settle_until([&] { return held->waiting(); });
    camera.save(shell.host().window(), "referral-run", locale);
    held->release();
    settle_until([&] { return !shell.portal().busy(); });
  }
  {
    auto lock = portal.lock();
    portal.batch_item = nullptr;
  }
  i18n::set_locale("zh_TW");
  refresh_all_windows();
}

}  // namespace

void shoot_referral_screens(BNIApp& shell, testing::FakePortal& portal,
                            const GalleryCamera& camera) {
  QWidget* window = shell.host().window();
  ReferralWorkspace* workspace = open_referral(shell);
  // The presets before one is applied: applying one brings its content tab forward. The
  // second page holds built-in presets and saved templates.
  select_tab(workspace, "referralSideTabs", kPresetsTab);
  if (auto* presets = workspace->findChild<PresetPicker*>(QStringLiteral("presetPicker")))
    presets->set_page(1);
  camera.shoot(window, "referral-presets", {});
  fill_main_tab(*workspace);
  select_tab(workspace, "referralSideTabs", kContentTab);
  camera.shoot(window, "referral-main", {});

  select_tab(workspace, "referralTabs", 1);
  search_partners(&workspace->partners(), "陳");
  if (auto* tick = workspace->findChild<QCheckBox*>(QStringLiteral("crossResultCheck_1")))
    tick->setChecked(true);
  workspace->partners().set_partner_checked({"高詩婷 Stella Kao", "晨光牙醫診所", "信義分會"},
                                            true);
  workspace->partners().set_partner_checked(
      {"羅文彬 Ben Lo", "竹科綠能科技股份有限公司", "新竹竹科分會"}, true);
  camera.shoot(window, "referral-cross",
               [workspace] { scroll_to(workspace, "crossResultsGroup"); });

  select_tab(workspace, "referralTabs", 2);
  auto* templates = workspace->findChild<RecordListTab*>(QStringLiteral("templateListTab"));
  if (auto* list = workspace->findChild<QListWidget*>(QStringLiteral("templateListView")))
    list->setCurrentRow(1);
  camera.shoot(window, "referral-templates", {});
  if (templates != nullptr)
    while_modal_open(
        "templateEditor",
        [&](QWidget* editor) {
          camera.shoot(editor, "referral-template-editor", {});
          if (auto* dialog = qobject_cast<QDialog*>(editor)) dialog->reject();
        },
        [templates] { templates->edit_selected(); });

  shoot_run(shell, portal, camera);
}

}  // namespace kestrano::app
