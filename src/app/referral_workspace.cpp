/*
 * Runs the referral workspace: recipients, content and options are gathered on several tabs and
 * turned into one list of items for the batch page. The loaded settings section is the shared
 * state; changes are saved first and then copied into it, and the preset buttons are rebuilt from
 * it. Member names come from the portal through callbacks, so the workspace may be gone by the
 * time they arrive. The send buttons of both recipient tabs lead to cr_submit_batch, which checks
 * the input, asks once and starts the run.
 */
#include "app/referral_workspace.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "app/background_work.h"
#include "app/batch_run_page.h"
#include "app/cross_chapter_partners.h"
#include "app/desktop_ui.h"
#include "app/localized_combobox.h"
#include "app/member_checklist.h"
#include "app/member_frame.h"
#include "app/page_host.h"
#include "app/page_parts.h"
#include "app/palette.h"
#include "app/portal_service.h"
#include "app/preset_picker.h"
#include "app/record_editors.h"
#include "app/record_list_tab.h"
#include "app/scrollable_frame.h"
#include "app/settings.h"
#include "app/widgets.h"
#include "app/workspace_records.h"
#include "core/text.h"
#include "i18n/choices.h"
#include "i18n/presets.h"
#include "i18n/translator.h"
#include "portal/referral_form.h"

namespace kestrano::app {
namespace {

using namespace palette;
using nlohmann::json;

// cr_submit_batch looks up the combo's label in key_by_label and takes "primary" when it is not
// there, so these texts must match the labels in that table.
constexpr const char* kPrimaryLabel = "一級(內部)";
constexpr const char* kSecondaryLabel = "二級(外部)";

// A value of another type counts as missing: the string "false" gives the fallback.
bool flag_or(const ConfigMap& map, const char* key, bool fallback) {
  const auto it = map.find(key);
  return it != map.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// "{n} 位" lines of the confirmation: at most six names, then how many in all.
std::string preview_lines(const std::vector<std::string>& names) {
  // With 8 names this gives six bullet lines and a last line with n = 8, the whole count and not
  // the two left out. Six names or fewer get no count line.
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < 6; ++i) out += "\n  • " + names[i];
  if (names.size() > 6)
    out += "\n" + i18n::tr_format("  …(共 {n} 位)", {{"n", std::to_string(names.size())}});
  return out;
}

// The template text of a saved record as the preset buttons apply it: the name line, and the
// comments on the next line when there are any.
std::string template_content(const ConfigMap& tmpl) {
  // Name "Amy" with comments "Call first" gives "Amy\nCall first", the form content_in_use_ splits
  // again at the first line break.
  const std::string comments = record_text(tmpl, "comments");
  return record_text(tmpl, "referral_name") + (comments.empty() ? "" : "\n" + comments);
}

}  // namespace

ReferralWorkspace::ReferralWorkspace(PageHost& host, QWidget* parent)
    : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("referralWorkspace"));
  // Must run before the tabs are built: they take the default phone, the options and the templates
  // from the section.
  load_section_();
  // Each opening starts a new search on the cross-chapter tab.
  host_.state().cross_search.results.clear();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PageHost* h = &host_;
  layout->addWidget(build_page_header(host_, this, "提供引薦", "批次建立引薦單",
                                      "選擇會員、套用內容並確認資料後一次送出；跨分會與常用範本也集中在這裡。",
                                      [h] { h->show_dashboard(); }));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("referralTabs"));
  add_tab(tabs_, build_main_tab_(tab_page_parent(tabs_)), "批次開引薦(分會內)");
  partners_ = new CrossChapterPartners(host_, CrossChapterPartners::Mode::referral,
                                       tab_page_parent(tabs_));
  // The partner tab sends through the same function as the main tab, so ticks on both tabs go out
  // in one batch.
  connect(partners_, &CrossChapterPartners::send_requested, this, [this] { cr_submit_batch(); });
  add_tab(tabs_, partners_, "跨分會引薦");
  templates_tab_ = new RecordListTab(
      host_,
      {"templateList", "管理常用的「引薦內容」，每一筆是一組可重複使用的姓名/電話/Email/地址/評論。",
       "確定刪除「{label}」？",
       [](const ConfigMap& t) {
         const std::string label = template_label(t);
         return (label.empty() ? i18n::tr("(未命名)") : label) + "  — " +
                record_text(t, "referral_name") + " / " + record_text(t, "phone");
       },
       [](const ConfigMap& t) { return template_label(t); },
       [h](const ConfigMap* existing) { return edit_referral_template(*h, existing); },
       [h](const ConfigMap& list) { h->settings().persist_create_referral({{"templates", list}}); }},
      tab_page_parent(tabs_));
  // set_records does not emit changed, so filling the tab saves nothing and needs no guard.
  templates_tab_->set_records(section_.value("templates", ConfigMap::array()));
  // Arrives after the tab has saved its list. The section must be updated before the buttons are
  // rendered, because they are built from it.
  connect(templates_tab_, &RecordListTab::changed, this, [this] {
    section_["templates"] = templates_tab_->records();
    render_cr_preset_buttons();
  });
  add_tab(tabs_, templates_tab_, "引薦內容清單(常用)");
  layout->addWidget(tabs_, 1);
  QWidget* footer = make_box(this, false, 8, 8, 8);
  QPushButton* home = make_button(footer, "回主畫面", nullptr, [h] { h->show_dashboard(); });
  home->setObjectName(QStringLiteral("referralHomeButton"));
  box_of(footer)->addWidget(home);
  box_of(footer)->addStretch(1);
  layout->addWidget(footer);
  // The picker was created with the side tabs above; this is its first filling.
  render_cr_preset_buttons();
  QPointer<ReferralWorkspace> self(this);
  // Names may already be in the checklist at this point; the portal is asked only when there are
  // none. Both timers let the constructor return first.
  if (members_->members().empty()) {
    QTimer::singleShot(300, this, [self] {
      // After a batch with failures only the failed ones stay ticked, even on a fresh list.
      if (self) self->cr_fetch_members(self->property("autoTick").toBool());
    });
  } else {
    QTimer::singleShot(150, this, [self] {
      if (self && self->property("autoTick").toBool()) self->cr_auto_select_members();
    });
  }
  // The timers read this when they fire, not when they are set. A tick_only call right after
  // construction can therefore still switch the automatic ticking off.
  setProperty("autoTick", true);
}

void ReferralWorkspace::load_section_() {
  section_ = host_.settings().create_referral();
}

QWidget* ReferralWorkspace::build_main_tab_(QWidget* parent) {
  QWidget* tab = make_box(parent, true, 0, 0, 0);
  auto* scroll = new ScrollableFrame(tab, {.max_width = 0, .horizontal = false, .fit_to_view = true});
  auto* body = new QVBoxLayout(scroll->content());
  body->setContentsMargins(8, 8, 8, 8);
  body->addWidget(make_label(
      scroll->content(),
      "① 勾要送引薦的會員  ② 點一個引薦內容範本(或自己打)  ③ 右下「批次送出」。  💡 "
      "引薦內容寫金額(例「客戶名 NT$3500」),感謝函階段會自動帶入 TYFCB。",
      "Muted", 980));
  QWidget* columns = make_box(scroll->content(), false, 0, 0, 12);
  // Halves: the side tabs' row of names needs the room in longer languages.
  box_of(columns)->addWidget(build_members_frame_(columns), 1);
  box_of(columns)->addWidget(build_side_tabs_(columns), 1);
  body->addWidget(columns, 1);
  box_of(tab)->addWidget(scroll, 1);
  // The status and send bar is outside the scroll area, so it stays in view however long the page
  // is.
  QWidget* bar = make_box(tab, false, 8, 8, 12);
  status_ = make_text(bar, "", 11, false, TEXT_MUTED, 560);
  status_->setObjectName(QStringLiteral("referralStatus"));
  // Status texts can carry error messages from the portal; as plain text, any markup in them is
  // shown literally.
  status_->setTextFormat(Qt::PlainText);
  box_of(bar)->addWidget(status_, 1);
  QPushButton* send = make_button(bar, "批次送出引薦", "Big", [this] { cr_submit_batch(); });
  send->setObjectName(QStringLiteral("referralSendButton"));
  box_of(bar)->addWidget(send);
  box_of(tab)->addWidget(bar);
  return tab;
}

QWidget* ReferralWorkspace::build_members_frame_(QWidget* parent) {
  auto* frame = new MemberFrame(host_, parent, " 送引薦給哪些會員（可複選） ", "referralMembersGroup");
  // The checklist belongs to the frame; this pointer is good as long as the frame lives.
  members_ = &frame->checklist();
  // A refetch the member asks for passes false, so it does not run the automatic ticking.
  connect(frame, &MemberFrame::refetch_requested, this, [this] { cr_fetch_members(false); });
  return frame;
}

// The order of these tabs matters: cr_apply_preset opens index 0 (the content) and cr_submit_batch
// opens index 3 (the phone). Moving or inserting a tab means changing those numbers too.
QWidget* ReferralWorkspace::build_side_tabs_(QWidget* parent) {
  side_tabs_ = new QTabWidget(parent);
  side_tabs_->setObjectName(QStringLiteral("referralSideTabs"));
  const ConfigMap defaults = section_.value("defaults", ConfigMap::object());

  QGroupBox* content = make_group(tab_page_parent(side_tabs_), " 引薦內容說明(送出用這個,可改) ", "referralContentGroup");
  content_ = new QPlainTextEdit(content);
  content_->setObjectName(QStringLiteral("referralContentEdit"));
  set_accessible_name(content_, "引薦內容說明");
  content_->setTabChangesFocus(true);
  content_->setFixedHeight(QFontMetrics(content_->font()).lineSpacing() * 3 + 16);
  box_of(content)->addWidget(content_);
  box_of(content)->addWidget(make_label(
      content, "格式:第 1 行 = 引薦內容說明(帶到 BNI 表第一欄);第 2 行起 = 評論。", "Muted", 420));
  QPushButton* keep = make_button(content, "💾 存成常用", nullptr, [this] { cr_save_oneshot_as_template(); });
  keep->setObjectName(QStringLiteral("saveAsTemplateButton"));
  box_of(content)->addWidget(keep, 0, Qt::AlignLeft);
  box_of(content)->addStretch(1);
  add_tab(side_tabs_, content, "本次內容");

  QGroupBox* amount = make_group(tab_page_parent(side_tabs_), " 本次引薦金額(可空) ", "referralAmountGroup");
  QWidget* row = make_box(amount, false, 0, 0, 6);
  box_of(row)->addWidget(make_label(row, "NT$"));
  amount_ = new QLineEdit(row);
  amount_->setObjectName(QStringLiteral("referralAmountEdit"));
  set_accessible_name(amount_, "本次引薦金額");
  // Room for about 12 average characters: at 8 pixels each, 12 * 8 + 20 = 116 pixels.
  amount_->setMaximumWidth(QFontMetrics(amount_->font()).averageCharWidth() * 12 + 20);
  box_of(row)->addWidget(amount_);
  box_of(row)->addStretch(1);
  box_of(amount)->addWidget(row);
  box_of(amount)->addWidget(make_label(
      amount, "⚙ 填了會把數字附加到引薦內容(例『客戶名 NT$3500』),感謝函階段自動帶入。", "Muted", 420));
  box_of(amount)->addStretch(1);
  add_tab(side_tabs_, amount, "引薦金額");

  QGroupBox* presets = make_group(tab_page_parent(side_tabs_), " 引薦內容範本(點一下套用) ", "referralPresetsGroup");
  presets_ = new PresetPicker(presets);
  // The key is empty for a saved template, which is how cr_apply_preset tells it from a built-in
  // preset.
  connect(presets_, &PresetPicker::applied, this, [this](const QString& text, const QString& key) {
    cr_apply_preset(utf8(text), utf8(key));
  });
  box_of(presets)->addWidget(presets_);
  box_of(presets)->addStretch(1);
  add_tab(side_tabs_, presets, "套用範本");

  QGroupBox* phone = make_group(tab_page_parent(side_tabs_), " 預設引薦電話(必填) ", "referralPhoneGroup");
  QWidget* phone_row = make_box(phone, false, 0, 0, 6);
  phone_ = new QLineEdit(phone_row);
  phone_->setObjectName(QStringLiteral("defaultPhoneEdit"));
  set_accessible_name(phone_, "預設引薦電話");
  phone_->setText(qs(core::text::trim(record_text(defaults, "phone"))));
  // True asks for the success box; cr_submit_batch saves with false to stay quiet.
  QPushButton* save = make_button(phone_row, "儲存預設", nullptr, [this] { cr_save_default_phone(true); });
  save->setObjectName(QStringLiteral("saveDefaultPhoneButton"));
  box_of(phone_row)->addWidget(phone_, 1);
  box_of(phone_row)->addWidget(save);
  box_of(phone)->addWidget(phone_row);
  box_of(phone)->addWidget(make_label(
      phone, "BNI 引薦單要求電話。範本沒有電話時會自動套用這組號碼；每個 BNI 帳號只需設定一次。", "Muted", 420));
  box_of(phone)->addStretch(1);
  add_tab(side_tabs_, phone, "預設電話");

  QGroupBox* options = make_group(tab_page_parent(side_tabs_), " 其他選項 ", "referralOptionsGroup");
  QWidget* type_row = make_box(options, false, 0, 0, 6);
  QLabel* type_caption = make_label(type_row, "引薦類型");
  type_ = new LocalizedCombobox(type_row, {kPrimaryLabel, kSecondaryLabel});
  type_->setObjectName(QStringLiteral("referralTypeCombo"));
  set_accessible_name(type_, "引薦類型");
  type_caption->setBuddy(type_);
  const std::string type_key = record_text(defaults, "referral_type");
  // Anything but "secondary", a missing value included, selects the primary type.
  type_->set(type_key == "secondary" ? kSecondaryLabel : kPrimaryLabel);
  box_of(type_row)->addWidget(type_caption);
  box_of(type_row)->addWidget(type_);
  box_of(type_row)->addStretch(1);
  box_of(options)->addWidget(type_row);
  // Both boxes start ticked unless the saved defaults hold an explicit false.
  card_given_ = make_check(options, "發你的名片", flag_or(defaults, "card_given", true));
  card_given_->setObjectName(QStringLiteral("cardGivenCheck"));
  call_required_ = make_check(options, "告訴他們你會打電話", flag_or(defaults, "call_required", true));
  call_required_->setObjectName(QStringLiteral("callRequiredCheck"));
  box_of(options)->addWidget(card_given_);
  box_of(options)->addWidget(call_required_);
  box_of(options)->addStretch(1);
  add_tab(side_tabs_, options, "其他選項");
  return side_tabs_;
}

// `color` is put into a style sheet as it is, so it has to be a colour that style sheets
// understand, such as "#b00".
void ReferralWorkspace::cr_status(const std::string& text, const char* color) {
  if (!status_) return;
  status_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color));
  set_text(status_, text);
}

// Makes sure of the sign-in first, then runs the portal call, and handles names or an error in the
// two callbacks. With `auto_select` the members are ticked once the names are in, provided
// autoTick is still on by then.
void ReferralWorkspace::cr_fetch_members(bool auto_select) {
  cr_status("嘗試自動打開『提供引薦』modal…若打不開，請在瀏覽器手動點一下（最多 30 秒）", TEXT_MUTED);
  QPointer<ReferralWorkspace> self(this);
  PageHost* host = &host_;
  host_.portal().ensure_signed_in_then(this, [self, host, auto_select] {
    host->portal().run(
        [](portal::PortalClient& client) { return client.fetch_chapter_members("referral"); },
        self,
        [self, auto_select](std::vector<std::string> names) {
          // Reading the member list brought Chrome forward.
          self->host_.bring_window_to_front();
          if (!self) return;
          // An empty result counts as a failed read: the saved list and the names on screen stay
          // as they are.
          if (names.empty()) {
            self->cr_status("沒抓到會員清單（modal 未開，或「至」下拉沒展開）。可按「🔄 重新抓會員清單」重試。",
                            "#b00");
            return;
          }
          self->host_.settings().persist_create_referral({{"members_cache", to_config_list(names)}});
          self->section_["members_cache"] = to_config_list(names);
          // The favorites are read back from the checklist and passed in with the new names, so a
          // refetch does not drop them.
          self->members_->set_members(names, self->members_->favorites());
          // autoTick is read again here because tick_only may have been called while the names
          // were being fetched.
          if (auto_select && self->property("autoTick").toBool()) self->cr_auto_select_members();
          self->cr_status(i18n::tr_format("✓ 已抓到並儲存 {n} 位會員", {{"n", std::to_string(names.size())}}) +
                              (auto_select ? i18n::tr("(已自動勾選)") : std::string()),
                          "#2b7a0b");
        },
        [self](const TaskError& error) {
          self->host_.bring_window_to_front();
          if (!self) return;
          self->cr_status(i18n::tr_format("✗ 抓取失敗:{e}", {{"e", error.message}}), "#b00");
        });
  });
}

void ReferralWorkspace::cr_auto_select_members() {
  members_->auto_select();
}

// Rebuilds the whole row of choices, built-in presets first and saved templates after them.
// Presets are entered with their zh_TW text; cr_apply_preset swaps in the current language by key
// when one is clicked.
void ReferralWorkspace::render_cr_preset_buttons() {
  std::vector<PresetEntry> entries;
  for (const i18n::ReferralPreset& preset : i18n::referral_presets())
    entries.push_back({preset.key, preset.zh_TW.content(), preset.key});
  for (const auto& tmpl : section_.value("templates", ConfigMap::array())) {
    const std::string label = template_label(tmpl);
    // A template with an empty label gets no button. The empty key marks the content as the
    // member's own text, which is applied without translation.
    if (!label.empty()) entries.push_back({label, template_content(tmpl), ""});
  }
  presets_->set_entries(std::move(entries));
}

// For a preset in another locale the text is looked up by key, and `content` is used when the
// lookup finds nothing. A saved template, with its empty key, is applied as given.
void ReferralWorkspace::cr_apply_preset(const std::string& content, const std::string& preset_key) {
  std::string text = content;
  if (!preset_key.empty() && i18n::get_locale() != "zh_TW")
    text = i18n::referral_preset_content(preset_key, i18n::get_locale()).value_or(content);
  // Key and text are remembered together so that refresh_language can tell an untouched preset
  // from an edited one. A saved template clears both, which keeps it out of the language change.
  generated_key_ = preset_key;
  generated_content_ = preset_key.empty() ? "" : text;
  content_->setPlainText(qs(text));
  side_tabs_->setCurrentIndex(0);
}

void ReferralWorkspace::refresh_language() {
  // An untouched preset follows the language; an edited one stays as the member left it.
  if (generated_key_.empty() || utf8(content_->toPlainText()) != generated_content_) return;
  // The member stays on the side tab they were reading.
  const int tab = side_tabs_ ? side_tabs_->currentIndex() : -1;
  // The zh_TW text goes in because cr_apply_preset expects the source text and does the
  // translating itself.
  if (const auto source = i18n::referral_preset_content(generated_key_, "zh_TW"))
    cr_apply_preset(*source, generated_key_);
  // Needed because cr_apply_preset has just switched to the content tab.
  if (side_tabs_ && tab >= 0) side_tabs_->setCurrentIndex(tab);
}

// Gives true only when the phone was saved. `show_confirmation` silences just the success box; a
// bad number or a failed save is still reported.
bool ReferralWorkspace::cr_save_default_phone(bool show_confirmation) {
  const std::string phone = core::text::trim(utf8(phone_->text()));
  if (!portal::valid_referral_phone(phone)) {
    host_.show_box(BoxKind::Warning, "電話格式錯誤",
                   "請輸入可用的預設電話（至少 6 個數字）。\n可包含國碼、空白、括號或連字號。");
    return false;
  }
  // Changes the phone in a copy of all the defaults, so the referral type and the two check boxes
  // are written back with their saved values.
  ConfigMap defaults = section_.value("defaults", ConfigMap::object());
  if (!defaults.is_object()) defaults = ConfigMap::object();
  defaults["phone"] = phone;
  try {
    host_.settings().persist_create_referral({{"defaults", defaults}});
  } catch (const std::exception& e) {
    host_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
    return false;
  }
  // Reached only after the save succeeded, so the section does not get ahead of what is stored.
  section_["defaults"] = defaults;
  if (show_confirmation) host_.show_box(BoxKind::Information, "已儲存", "預設引薦電話已儲存。");
  return true;
}

void ReferralWorkspace::cr_save_oneshot_as_template() {
  const std::string content = core::text::trim(utf8(content_->toPlainText()));
  if (content.empty()) {
    host_.show_box(BoxKind::Warning, "提醒", "請先填寫引薦內容說明");
    return;
  }
  // The first line is the name and the rest are the comments. Without a line break `cut` is npos:
  // substr then takes the whole text as the name, and the comments stay empty.
  const auto cut = content.find('\n');
  const std::string name = core::text::trim(content.substr(0, cut));
  const std::string comments =
      cut == std::string::npos ? "" : core::text::trim(content.substr(cut + 1));
  // Taken from the phone field as it stands, whether or not it was saved as the default.
  const std::string phone = core::text::trim(utf8(phone_->text()));
  if (!portal::valid_referral_phone(phone)) {
    host_.show_box(BoxKind::Warning, "引薦電話必填", "請先輸入並儲存預設引薦電話，再將內容存成常用。");
    return;
  }
  // The label is also what replace_or_append is given to match by, so two names that share their
  // first 20 characters count as the same template.
  const std::string label = first_chars(name, 20);
  const ConfigMap record = {{"label", label}, {"referral_name", name}, {"phone", phone},
                            {"email", ""},    {"address", ""},         {"comments", comments}};
  const ConfigMap templates = replace_or_append(section_.value("templates", ConfigMap::array()),
                                                record, label, template_label);
  try {
    host_.settings().persist_create_referral({{"templates", templates}});
  } catch (const std::exception& e) {
    host_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
    return;
  }
  section_["templates"] = templates;
  // set_records emits no signal, so the preset buttons have to be rendered here as well.
  templates_tab_->set_records(templates);
  render_cr_preset_buttons();
  host_.show_box(BoxKind::Information, "已儲存",
                 i18n::tr_format("已存成常用「{label}」,可在範本按鈕區直接點選。", {{"label", label}}));
}

// Typed text comes first; a saved template is looked at only when the content field is blank. When
// neither gives content, the box has been shown and the caller just stops.
std::optional<ReferralWorkspace::Content> ReferralWorkspace::content_in_use_() {
  const std::string typed = core::text::trim(utf8(content_->toPlainText()));
  if (!typed.empty()) {
    const auto cut = typed.find('\n');
    // The phone is left empty on purpose: cr_submit_batch fills an empty phone from the default
    // phone field. "Amy\nCall first" becomes referral_name "Amy" and comments "Call first".
    ConfigMap tmpl = {{"referral_name", core::text::trim(typed.substr(0, cut))},
                      {"comments", cut == std::string::npos ? "" : core::text::trim(typed.substr(cut + 1))},
                      {"phone", ""}, {"email", ""}, {"address", ""}};
    return Content{tmpl, i18n::tr("(本次自訂)"), true};
  }
  for (const auto& tmpl : section_.value("templates", ConfigMap::array()))
    if (!template_choice_.empty() && template_label(tmpl) == template_choice_)
      return Content{tmpl, template_choice_, false};
  host_.show_box(BoxKind::Warning, "提醒", "請先選一個引薦範本,或在「本次自訂引薦內容」直接輸入內容。");
  return std::nullopt;
}

// Commas and blanks are dropped; empty is 0 and a negative number counts as 0. Nothing (after
// its box) for a text that is not a whole number.
std::optional<long long> ReferralWorkspace::typed_amount_() {
  // "3,500" and " 3 500 " both become "3500"; "35.5" keeps its point and is refused below.
  std::string text;
  for (char c : utf8(amount_->text()))
    if (c != ',' && !core::text::is_ascii_space(c)) text += c;
  if (text.empty()) return 0;
  // One leading sign is allowed and not counted as a digit, so "+" alone fails for having no
  // digits.
  std::size_t digits_from = text[0] == '-' || text[0] == '+' ? 1 : 0;
  // The limit of 15 digits keeps the number well inside long long, so stoll below cannot overflow,
  // and the digit check means it always has something to parse.
  const bool whole = text.size() > digits_from && text.size() - digits_from <= 15 &&
                     std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits_from), text.end(),
                                 [](char c) { return c >= '0' && c <= '9'; });
  if (!whole) {
    host_.show_box(BoxKind::Warning, "金額格式錯誤",
                   i18n::tr("「本次引薦金額」") + "'" + utf8(amount_->text()) + "'" +
                       i18n::tr(" 不是整數。請只輸入數字(例 3500)。"));
    return std::nullopt;
  }
  // "-50" is read as -50 and becomes 0, which cr_submit_batch handles like an empty field.
  return std::max(0LL, std::stoll(text));
}

// Checks in order the recipients, the content, the phone and the amount. Each failing check shows
// its own box and ends the call, so at most one problem is reported at a time. No referral is sent
// before the final question is answered with Yes.
void ReferralWorkspace::cr_submit_batch() {
  // One question, one batch: the button waits for the answer.
  const DisabledWhile hold(findChild<QPushButton*>(QStringLiteral("referralSendButton")));
  const std::vector<std::string> members = members_->checked();
  const std::vector<ConfigMap> partners = partners_->checked_partners();
  // Members or partners alone are enough; with both, they go out together.
  if (members.empty() && partners.empty()) {
    host_.show_box(BoxKind::Warning, "提醒", "請先勾選至少一位會員(分會內或我的外分會夥伴)");
    return;
  }
  const std::optional<Content> content = content_in_use_();
  if (!content) return;
  const std::string default_phone = core::text::trim(utf8(phone_->text()));
  // The content's own phone wins and the default fills in only when it is blank, so the check
  // below covers whichever number will really be sent.
  std::string phone = core::text::trim(record_text(content->tmpl, "phone"));
  if (phone.empty()) phone = default_phone;
  if (!portal::valid_referral_phone(phone)) {
    host_.show_box(BoxKind::Warning, "引薦電話必填",
                   "BNI 引薦單必須填寫電話。\n\n請在「預設引薦電話」輸入至少 6 個數字，儲存後再送出。");
    // Index 3 is the phone tab as build_side_tabs_ orders them.
    side_tabs_->setCurrentIndex(3);
    phone_->setFocus();
    return;
  }
  const ConfigMap defaults = section_.value("defaults", ConfigMap::object());
  // A valid number typed but not yet saved is stored here without a confirmation. The result is
  // not needed: the batch uses `phone`, which was already read from the field.
  if (portal::valid_referral_phone(default_phone) && default_phone != record_text(defaults, "phone"))
    cr_save_default_phone(false);
  const auto type = i18n::referral_options().key_by_label.find(type_->get());
  const std::string type_key =
      type != i18n::referral_options().key_by_label.end() ? type->second : "primary";
  // Nothing means a text that is not a whole number, already reported in its box; 0 means no
  // amount and goes on.
  const std::optional<long long> amount = typed_amount_();
  if (!amount) return;
  std::string name_line = record_text(content->tmpl, "referral_name");
  std::string comments = record_text(content->tmpl, "comments");
  // With 3500 and the name "Amy", the name line becomes "Amy NT$3500" and the comments gain a note
  // with the same money text. An empty name or empty comments get no leading space. `content`
  // itself is left unchanged.
  if (*amount > 0) {
    const std::string money = "NT$" + std::to_string(*amount);
    name_line = name_line.empty() ? money : name_line + " " + money;
    comments += (comments.empty() ? "" : " ") + i18n::tr_format("(本次金額 {money})", {{"money", money}});
  }
  // Holds what all recipients share; the loops below add the recipient to it.
  json item = {{"referral_name", name_line},
               {"phone", phone},
               {"email", record_text(content->tmpl, "email")},
               {"address", record_text(content->tmpl, "address")},
               {"comments", comments},
               {"referral_type", type_key},
               {"card_given", card_given_->isChecked()},
               {"call_required", call_required_->isChecked()}};
  json items = json::array();
  std::vector<std::string> partner_lines;
  for (const std::string& member : members) {
    // push_back stores a copy, so overwriting the name in the next round leaves the earlier items
    // alone.
    item["to_member"] = member;
    item["is_cross_chapter"] = false;
    items.push_back(item);
  }
  for (const ConfigMap& partner : partners) {
    // A copy for each partner, so the cc_ fields of one do not carry over to the next.
    json cross = item;
    cross["to_member"] = record_text(partner, "name");
    cross["is_cross_chapter"] = true;
    // Each key gets the prefix: "chapter" is sent as "cc_chapter".
    for (const char* key : {"last_name", "first_name", "company", "chapter"})
      cross[std::string("cc_") + key] = record_text(partner, key);
    items.push_back(cross);
    const std::string chapter = record_text(partner, "chapter");
    partner_lines.push_back(record_text(partner, "name") + (chapter.empty() ? "" : " (" + chapter + ")"));
  }
  // For the question only: the items already carry the full text. The preview stops at 80
  // characters and gets "…" only when something was cut off.
  const std::string typed = core::text::trim(utf8(content_->toPlainText()));
  std::string content_line;
  if (content->typed)
    content_line = "\n" + i18n::tr("🚀 本次自訂內容:") + first_chars(typed, 80) +
                   (first_chars(typed, 80).size() < typed.size() ? "…" : "");
  const std::string amount_line =
      *amount > 0 ? "\n" + i18n::tr_format("💰 本次金額:NT${amount}(會嵌入引薦對象姓名 → bot 之後感謝函階段自動帶入金額)",
                                           {{"amount", std::to_string(*amount)}})
                  : "\n" + i18n::tr("💰 本次金額:未填(範本原樣送出)");
  std::string preview;
  if (!members.empty())
    preview += i18n::tr_format("分會內({n}):", {{"n", std::to_string(members.size())}}) + preview_lines(members);
  if (!partners.empty())
    preview += "\n" + i18n::tr_format("外分會夥伴({n}):", {{"n", std::to_string(partners.size())}}) +
               preview_lines(partner_lines) + "\n" +
               i18n::tr("⚠ 跨分會送出仍在 Beta:會嘗試自動透過跨分會搜尋鎖定對象 → 失敗時會顯示原因,請手動到 BNI 完成該筆。");
  // The total counts items, so 5 members and 2 partners show as 7. Chapter members and partners
  // are then listed separately, at most six names each.
  const std::string question = i18n::tr_format(
      "即將把「{tmpl_label}」送給共 {total} 位:{content_line}{amount_line}\n\n{preview}\n\n送出後無法還原,確定嗎?",
      {{"tmpl_label", content->label},
       {"total", std::to_string(items.size())},
       {"content_line", content_line},
       {"amount_line", amount_line},
       {"preview", preview}});
  // Any answer other than Yes ends here with nothing sent, and the ticks and the content stay for
  // another try.
  if (host_.show_box(BoxKind::Question, "確認批次送出", question) != BoxAnswer::Yes) return;
  cr_run_batch(items);
}

// {total} and {ok} are passed on unfilled, since the number of successes is not known here. The
// class is given as the template argument and the texts and items as values, so no pointer to this
// workspace is handed over.
void ReferralWorkspace::cr_run_batch(const json& items) {
  start_batch_page<ReferralWorkspace>(
      host_,
      {"referral", "引薦", "提供引薦", "正在批次建立（共 {total} 筆）",
       "系統會依序開啟並送出引薦；每位會員的結果會顯示在下方。",
       "切換到 dashboard，若 modal 未開請手動點「提供引薦」…（最多等 30 秒）", "回開引薦",
       "✓ 已成功送出 {ok} 筆引薦\n\n按確定回主畫面。"},
      items);
}

// Switches the automatic ticking off before setting the ticks; otherwise the pending timer, or a
// member list that arrives later, would tick others over them. Call it after construction, because
// the constructor sets autoTick to true at its end.
void ReferralWorkspace::tick_only(const std::vector<json>& items) {
  setProperty("autoTick", false);
  tick_failed_items(*members_, *partners_, items);
}

// Good for the workspace's lifetime: the checklist and the partner tab are both created in the
// constructor.
MemberChecklist& ReferralWorkspace::members() { return *members_; }

CrossChapterPartners& ReferralWorkspace::partners() { return *partners_; }

}  // namespace kestrano::app
