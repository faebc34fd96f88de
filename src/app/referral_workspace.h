#pragma once
// The referral workspace: the chapter's members as ticks, the referral content (typed, a
// preset or a saved template), the amount, the default phone and the options; the
// cross-chapter partners; the saved templates; and the batch that sends one slip per member.
#include <QPointer>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/localize.h"
#include "core/config_store.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace kestrano::app {

class CrossChapterPartners;
class LocalizedCombobox;
class MemberChecklist;
class PageHost;
class PresetPicker;
class RecordListTab;

class ReferralWorkspace : public QWidget, public Localizable {
  Q_OBJECT

 public:
  // Builds the workspace from the saved section (start_create_referral); a member list is
  // fetched when none is saved, and the favourites (or everyone) are ticked.
  explicit ReferralWorkspace(PageHost& host, QWidget* parent = nullptr);

  void cr_fetch_members(bool auto_select);
  void cr_auto_select_members();
  void cr_apply_preset(const std::string& content, const std::string& preset_key);
  void render_cr_preset_buttons();
  void cr_save_oneshot_as_template();
  bool cr_save_default_phone(bool show_confirmation);
  // Checks the input, builds the items, asks and runs the batch.
  void cr_submit_batch();
  void cr_run_batch(const nlohmann::json& items);
  void cr_status(const std::string& text, const char* color);

  MemberChecklist& members();
  CrossChapterPartners& partners();
  // The template a schedule chose (by label); empty for none.
  void set_template_choice(const std::string& label) { template_choice_ = label; }
  // After a batch with failures: exactly the failed members and partners are ticked.
  void tick_only(const std::vector<nlohmann::json>& items);

  void refresh_language() override;

 private:
  QWidget* build_main_tab_(QWidget* parent);
  QWidget* build_members_frame_(QWidget* parent);
  QWidget* build_side_tabs_(QWidget* parent);
  void load_section_();
  // The content in use and its label; nothing after its box.
  struct Content {
    ConfigMap tmpl;
    std::string label;
    bool typed = false;
  };
  std::optional<Content> content_in_use_();
  std::optional<long long> typed_amount_();

  PageHost& host_;
  ConfigMap section_;
  std::string template_choice_;
  // The built-in preset last applied and what it put in, while the box still holds it.
  std::string generated_key_;
  std::string generated_content_;
  QPointer<QTabWidget> tabs_;
  QPointer<QTabWidget> side_tabs_;
  QPointer<MemberChecklist> members_;
  QPointer<CrossChapterPartners> partners_;
  QPointer<RecordListTab> templates_tab_;
  QPointer<PresetPicker> presets_;
  QPointer<QPlainTextEdit> content_;
  QPointer<QLineEdit> amount_;
  QPointer<QLineEdit> phone_;
  QPointer<LocalizedCombobox> type_;
  QPointer<QCheckBox> card_given_;
  QPointer<QCheckBox> call_required_;
  QPointer<QLabel> status_;
};

}  // namespace kestrano::app
