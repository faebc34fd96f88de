/*
 * Turns ticked people, a topic, a place and dates into a batch of one-to-one records. The topic
 * choice fills place, outline and tips from a saved topic or a built-in preset, and the user may
 * edit place and outline afterwards. Chapter members and cross-chapter partners are ticked on
 * separate tabs, yet both send requests lead to one submit path that checks the input, builds the
 * items, asks once and starts the batch page. Topics and places are kept in the settings, with a
 * copy held here for the widgets.
 */
#include "app/one_to_one_workspace.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <set>
#include <stdexcept>

#include "app/background_work.h"
#include "app/batch_run_page.h"
#include "app/cross_chapter_partners.h"
#include "app/date_field.h"
#include "app/desktop_ui.h"
#include "app/localized_combobox.h"
#include "app/member_checklist.h"
#include "app/member_frame.h"
#include "app/page_host.h"
#include "app/page_parts.h"
#include "app/palette.h"
#include "app/portal_service.h"
#include "app/record_editors.h"
#include "app/record_list_tab.h"
#include "app/scrollable_frame.h"
#include "app/settings.h"
#include "app/widgets.h"
#include "app/workspace_records.h"
#include "core/text.h"
#include "i18n/presets.h"
#include "i18n/translator.h"
#include "portal/one_to_one_utils.h"

namespace kestrano::app {
namespace {

using namespace palette;
using nlohmann::json;

// Lists at most 8 names to keep the question short. Each name starts with a line break, and the
// closing line gives the full count, not the remainder: 10 names give 8 bullets and then the
// number 10.
std::string preview_lines(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < 8; ++i) out += "\n  • " + names[i];
  if (names.size() > 8)
    out += "\n" + i18n::tr_format("  …(共 {n} 位)", {{"n", std::to_string(names.size())}});
  return out;
}

}  // namespace

OneToOneWorkspace::OneToOneWorkspace(PageHost& host, QWidget* parent)
    : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("oneToOneWorkspace"));
  const ConfigMap section = host_.settings().one2one();
  // Both lists must be loaded before the main tab is built: build_side_tabs_ fills its choices
  // from them.
  topics_ = section.value("topics", ConfigMap::array());
  locations_ = section.value("locations", ConfigMap::array());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PageHost* h = &host_;
  layout->addWidget(build_page_header(host_, this, "關係經營", "批次建立一對一紀錄",
                                      "從會員清單選擇對象，套用活動主題、地點與大綱，再一次完成後續追蹤。",
                                      [h] { h->show_dashboard(); }));
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("oneToOneTabs"));
  add_tab(tabs, build_main_tab_(tab_page_parent(tabs)), "批次一對一(分會內)");
  partners_ = new CrossChapterPartners(host_, CrossChapterPartners::Mode::one_to_one,
                                       tab_page_parent(tabs));
  // Both send requests take the same path, so either one submits the ticks of both tabs.
  connect(partners_, &CrossChapterPartners::send_requested, this, [this] { o2o_submit_batch(); });
  // The partner tab starts with details derived from the main tab's fields, so build_main_tab_
  // must have created location_ and outline_ by now.
  const json cross = portal::cross_chapter_meeting_details(utf8(location_->currentText()),
                                                          utf8(outline_->toPlainText()));
  partners_->set_locations(text_list(locations_));
  partners_->set_meeting_details(cross["location"].get<std::string>(), cross["topic"].get<std::string>());
  add_tab(tabs, partners_, "跨分會一對一");
  topics_tab_ = new RecordListTab(
      host_,
      {"topicList", "管理「主題內容」,每筆是一組可重複使用的地點 + 談話主題。", "確定刪除「{label}」?",
       [](const ConfigMap& t) {
         const std::string label = topic_label(t);
         return i18n::tr_format("{label}  — 地點:{loc} / {topic}",
                                {{"label", label.empty() ? i18n::tr("(未命名)") : label},
                                 {"loc", record_text(t, "location")},
                                 {"topic", first_chars(record_text(t, "topic"), 30)}});
       },
       [](const ConfigMap& t) { return topic_label(t); },
       [this](const ConfigMap* existing) {
         // locations_ is read when the editor opens, so places remembered in the meantime are
         // offered. Without a returned record no place is stored.
         auto record = edit_one2one_topic(host_, existing, text_list(locations_));
         if (record) o2o_remember_location(record_text(*record, "location"));
         return record;
       },
       [h](const ConfigMap& list) { h->settings().persist_one2one({{"topics", list}}); }},
      tab_page_parent(tabs));
  topics_tab_->set_records(topics_);
  // The tab works on its own records; taking them back here keeps topics_ and the topic choice in
  // step after an edit.
  connect(topics_tab_, &RecordListTab::changed, this, [this] {
    topics_ = topics_tab_->records();
    refresh_topic_choices_();
  });
  add_tab(tabs, topics_tab_, "主題內容清單(常用套餐)");
  layout->addWidget(tabs, 1);
  QWidget* footer = make_box(this, false, 8, 8, 8);
  QPushButton* home = make_button(footer, "回主畫面", nullptr, [h] { h->show_dashboard(); });
  home->setObjectName(QStringLiteral("oneToOneHomeButton"));
  box_of(footer)->addWidget(home);
  box_of(footer)->addStretch(1);
  layout->addWidget(footer);
  // With no cached members the list is fetched without a click. The timer can fire only once
  // control is back in the event loop, after the constructor has finished, and `this` as its
  // context cancels it if the workspace goes within the 300 ms.
  if (members_->members().empty()) {
    QPointer<OneToOneWorkspace> self(this);
    QTimer::singleShot(300, this, [self] {
      if (self) self->o2o_fetch_members();
    });
  }
}

QWidget* OneToOneWorkspace::build_main_tab_(QWidget* parent) {
  QWidget* tab = make_box(parent, true, 0, 0, 0);
  auto* scroll = new ScrollableFrame(tab, {.max_width = 0, .horizontal = false, .fit_to_view = true});
  auto* body = new QVBoxLayout(scroll->content());
  body->setContentsMargins(8, 8, 8, 8);
  body->addWidget(make_label(scroll->content(),
                             "① 勾要一對一的會員  ② 選活動主題(自動帶入地點/大綱,可改)  ③ 按右下「批次送出」。",
                             "Muted", 980));
  QWidget* columns = make_box(scroll->content(), false, 0, 0, 12);
  // Halves: the side tabs' row of names needs the room in longer languages.
  box_of(columns)->addWidget(build_members_frame_(columns), 1);
  box_of(columns)->addWidget(build_side_tabs_(columns), 1);
  body->addWidget(columns, 1);
  QWidget* hint = make_box(scroll->content(), false, 12, 8, 8, nullptr);
  hint->setObjectName(QStringLiteral("crossHintBar"));
  hint->setAttribute(Qt::WA_StyledBackground, true);
  hint->setStyleSheet(QStringLiteral("QWidget#crossHintBar { background: %1; }").arg(BLUE_SOFT));
  box_of(hint)->addWidget(make_label(
      hint, "要跟其他分會的會員一對一？請到上方「跨分會一對一」分頁查找並勾選外分會夥伴。", nullptr, 900));
  body->addWidget(hint);
  box_of(tab)->addWidget(scroll, 1);
  // The bar sits below the scroll area, not in it, so the status and the send button stay in view
  // while the form scrolls.
  QWidget* bar = make_box(tab, false, 8, 8, 12);
  status_label_ = make_text(bar, "", 11, false, TEXT_MUTED, 560);
  status_label_->setObjectName(QStringLiteral("oneToOneStatus"));
  box_of(bar)->addWidget(status_label_, 1);
  QPushButton* send = make_button(bar, "批次送出一對一", "Big", [this] { o2o_submit_batch(); });
  // o2o_submit_batch finds the button by this name to disable it, so the two strings must stay
  // equal.
  send->setObjectName(QStringLiteral("oneToOneSendButton"));
  box_of(bar)->addWidget(send);
  box_of(tab)->addWidget(bar);
  return tab;
}

QWidget* OneToOneWorkspace::build_members_frame_(QWidget* parent) {
  auto* frame = new MemberFrame(host_, parent, " 要跟哪些會員一對一(可複選) ", "oneToOneMembersGroup");
  members_ = &frame->checklist();
  connect(frame, &MemberFrame::refetch_requested, this, [this] { o2o_fetch_members(); });
  return frame;
}

// Creates all the fields first and fills them last, because applying a topic writes to the place,
// outline and tips widgets, which sit on different tabs.
QWidget* OneToOneWorkspace::build_side_tabs_(QWidget* parent) {
  side_tabs_ = new QTabWidget(parent);
  side_tabs_->setObjectName(QStringLiteral("oneToOneSideTabs"));

  QGroupBox* topic = make_group(tab_page_parent(side_tabs_), " 活動主題(單選即帶入下方欄位) ", "topicChoiceGroup");
  topic_choice_ = new LocalizedCombobox(topic);
  topic_choice_->setObjectName(QStringLiteral("topicChoiceCombo"));
  set_accessible_name(topic_choice_, "活動主題");
  // A new choice overwrites place and outline, the member's edits included.
  topic_choice_->on_change = [this](const std::string&) { o2o_apply_topic_choice(); };
  box_of(topic)->addWidget(topic_choice_);
  box_of(topic)->addWidget(make_label(
      topic, "內建分類範本 + 你存的常用套餐;選了會自動帶入地點與大綱,可再修改。", "Muted", 420));
  box_of(topic)->addStretch(1);
  add_tab(side_tabs_, topic, "活動主題");

  QGroupBox* place = make_group(tab_page_parent(side_tabs_), " 地點 ", "locationGroup");
  location_ = new QComboBox(place);
  location_->setObjectName(QStringLiteral("locationCombo"));
  location_->setEditable(true);
  set_accessible_name(location_, "地點");
  box_of(place)->addWidget(location_);
  box_of(place)->addWidget(make_label(place, "可直接打字,送出後會記住,下次直接下拉選。", "Muted", 420));
  box_of(place)->addStretch(1);
  add_tab(side_tabs_, place, "地點");

  QGroupBox* date = make_group(tab_page_parent(side_tabs_), " 日期（DD/MM/YYYY，可多選） ", "dateGroup");
  dates_ = new DateField(date, 14, true);
  dates_->setObjectName(QStringLiteral("oneToOneDateField"));
  box_of(date)->addWidget(dates_);
  box_of(date)->addWidget(make_label(date, "可在月曆點選多天；每位對象都會在每個日期建立一筆", "Muted", 420));
  box_of(date)->addStretch(1);
  add_tab(side_tabs_, date, "日期");

  QGroupBox* outline = make_group(tab_page_parent(side_tabs_), " 談話主題 / 大綱 ", "outlineGroup");
  outline_ = new QPlainTextEdit(outline);
  outline_->setObjectName(QStringLiteral("outlineEdit"));
  set_accessible_name(outline_, "談話主題 / 大綱");
  outline_->setTabChangesFocus(true);
  // Room for three lines of text plus 16 pixels: a line spacing of 18 gives 3 × 18 + 16 = 70.
  outline_->setFixedHeight(QFontMetrics(outline_->font()).lineSpacing() * 3 + 16);
  box_of(outline)->addWidget(outline_);
  QPushButton* keep = make_button(outline, "💾 存成常用套餐", nullptr, [this] { o2o_save_current_as_topic(); });
  keep->setObjectName(QStringLiteral("saveAsTopicButton"));
  box_of(outline)->addWidget(keep, 0, Qt::AlignLeft);
  box_of(outline)->addStretch(1);
  add_tab(side_tabs_, outline, "大綱與常用套餐");

  QWidget* tips = make_box(tab_page_parent(side_tabs_), true, 8, 8, 4);
  tips_label_ = make_text(tips, "", 12, false, "#0a5a8a", 420);
  tips_label_->setObjectName(QStringLiteral("tipsLabel"));
  tips_label_->setTextFormat(Qt::PlainText);
  box_of(tips)->addWidget(tips_label_);
  box_of(tips)->addStretch(1);
  add_tab(side_tabs_, tips, "席間提示");

  // partners_ is not created yet, so refresh_locations_ leaves it out and the constructor passes
  // it the places later. The choices must be filled before one is applied.
  refresh_locations_();
  refresh_topic_choices_();
  o2o_apply_topic_choice();
  return side_tabs_;
}

// The colour is set with each message, so the red of an error does not stay on for the next one.
void OneToOneWorkspace::status_(const std::string& text, const char* color) {
  if (!status_label_) return;
  status_label_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color));
  set_text(status_label_, text);
}

// Clearing an editable combo box also empties its text, and the first item added to it becomes
// current. The typed text is therefore read before and put back after, so remembering a place does
// not change what the member is writing.
void OneToOneWorkspace::refresh_locations_() {
  const QString typed = location_->currentText();
  location_->clear();
  for (const std::string& known : text_list(locations_)) location_->addItem(qs(known));
  location_->setEditText(typed);
  if (partners_) partners_->set_locations(text_list(locations_));
}

// Saved topics first (the member's own labels, untranslated), then the built-in categories;
// a saved topic named like a category shadows it.
void OneToOneWorkspace::refresh_topic_choices_() {
  std::vector<std::string> values, own;
  std::set<std::string> seen;
  for (const auto& topic : topics_) {
    const std::string label = topic_label(topic);
    // Unnamed and repeated labels are left out. Saved labels A, A and presets A, B give the
    // choices A, B, with only A marked as untranslated.
    if (label.empty() || !seen.insert(label).second) continue;
    values.push_back(label);
    own.push_back(label);
  }
  for (const i18n::TopicPreset& preset : i18n::one2one_presets())
    if (seen.insert(preset.category).second) values.push_back(preset.category);
  // The present choice is read before the values are replaced and set again if still on offer;
  // otherwise the first value takes over.
  const std::string chosen = topic_choice_->get();
  topic_choice_->set_untranslated_values(own);
  topic_choice_->set_values(values);
  topic_choice_->set(!chosen.empty() && seen.count(chosen) ? chosen
                                                           : (values.empty() ? "" : values.front()));
}

// tips_ keeps the bare text without the prefix: it is what gets saved with a topic, and
// refresh_language can put a newly translated prefix in front of it.
void OneToOneWorkspace::set_tips_(const std::string& tips) {
  tips_ = tips;
  // Data after a translated prefix: set as shown, so the language walk leaves it alone.
  set_data_text(tips_label_, tips.empty() ? "" : i18n::tr("💡 席間可聊:") + tips);
}

// Saved topics are searched before the presets, so a saved one wins over a category of the same
// name. With no match in either, place, outline and tips are emptied.
void OneToOneWorkspace::o2o_apply_topic_choice() {
  const std::string choice = core::text::trim(topic_choice_->get());
  std::string location, outline, tips;
  // Set again only for a preset. Left empty, it tells refresh_language that there are no preset
  // texts to translate.
  generated_category_.clear();
  bool found = false;
  for (const auto& topic : topics_) {
    if (topic_label(topic) != choice) continue;
    location = record_text(topic, "location");
    outline = record_text(topic, "topic");
    tips = record_text(topic, "tips");
    found = true;
    break;
  }
  if (!found) {
    if (const auto preset = i18n::localized_o2o_preset(choice, i18n::get_locale())) {
      location = preset->location;
      outline = preset->outline;
      tips = preset->tips;
      generated_category_ = choice;
    }
  }
  // Remembered as filled in, so refresh_language can tell whether the member has edited the fields
  // since.
  generated_location_ = location;
  generated_outline_ = outline;
  location_->setEditText(qs(location));
  outline_->setPlainText(qs(outline));
  set_tips_(tips);
}

// Only a preset has texts in other languages; for a saved topic just the tips prefix is redone.
void OneToOneWorkspace::refresh_language() {
  if (generated_category_.empty()) {
    set_tips_(tips_);
    return;
  }
  const auto preset = i18n::localized_o2o_preset(generated_category_, i18n::get_locale());
  if (!preset) return;
  // Only what the member left untouched changes language; the tips always do.
  if (utf8(location_->currentText()) == generated_location_) location_->setEditText(qs(preset->location));
  if (utf8(outline_->toPlainText()) == generated_outline_) outline_->setPlainText(qs(preset->outline));
  set_tips_(preset->tips);
  // Updated even for a field that was left alone, so the next comparison is against the latest
  // language. With an edited place and an untouched outline, only the outline was replaced above.
  generated_location_ = preset->location;
  generated_outline_ = preset->outline;
}

void OneToOneWorkspace::set_topic_choice(const std::string& label) {
  topic_choice_->set(label);
  o2o_apply_topic_choice();
}

void OneToOneWorkspace::set_dates(const std::string& text) {
  dates_->set_text(text);
}

// An unchanged list is not written. A failed write returns before locations_ is touched, so the
// drop-down goes on offering the places it had.
void OneToOneWorkspace::o2o_remember_location(const std::string& location) {
  const ConfigMap updated = with_location(locations_, location);
  if (updated == locations_) return;
  try {
    host_.settings().persist_one2one({{"locations", updated}});
  } catch (const std::exception& e) {
    host_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
    return;
  }
  locations_ = updated;
  refresh_locations_();
}

void OneToOneWorkspace::o2o_save_current_as_topic() {
  const std::string outline = core::text::trim(utf8(outline_->toPlainText()));
  if (outline.empty()) {
    host_.show_box(BoxKind::Warning, "提醒", "請先選或填寫談話主題/大綱");
    return;
  }
  // The chosen topic's label is reused, so saving under a built-in category makes a topic that
  // shadows it. Without a choice, the start of the outline becomes the label.
  std::string label = core::text::trim(topic_choice_->get());
  if (label.empty()) label = first_chars(outline, 20);
  const std::string location = core::text::trim(utf8(location_->currentText()));
  const ConfigMap record = {{"label", label}, {"location", location}, {"topic", outline}, {"tips", tips_}};
  const ConfigMap topics = replace_or_append(topics_, record, label, topic_label);
  try {
    host_.settings().persist_one2one({{"topics", topics}});
  } catch (const std::exception& e) {
    host_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
    return;
  }
  // Reached only after a successful write; topics_, the topic tab and the choice are then brought
  // up to date together. The place comes last, with a write and an error box of its own.
  topics_ = topics;
  topics_tab_->set_records(topics_);
  refresh_topic_choices_();
  o2o_remember_location(location);
  host_.show_box(BoxKind::Information, "已儲存",
                 i18n::tr_format("已存成常用套餐「{label}」,下次可直接在活動主題下拉選。", {{"label", label}}));
}

// The fetch is handed to ensure_signed_in_then as its continuation, and the names or the error
// come back through a callback. The status set here stands until one of them replaces it.
void OneToOneWorkspace::o2o_fetch_members() {
  status_("抓會員清單中…可能需要你在瀏覽器手動點「一對一」", TEXT_MUTED);
  QPointer<OneToOneWorkspace> self(this);
  PageHost* host = &host_;
  host_.portal().ensure_signed_in_then(this, [self, host] {
    host->portal().run(
        [](portal::PortalClient& client) { return client.fetch_chapter_members("one_to_one"); },
        self,
        [self](std::vector<std::string> names) {
          // Reading the member list brought Chrome forward.
          self->host_.bring_window_to_front();
          if (!self) return;
          // An empty result counts as a failed fetch, so the cached names and the present list are
          // kept instead of being wiped.
          if (names.empty()) {
            self->status_("沒抓到會員清單(modal 未開,或「會面」下拉沒展開)。可按「🔄 重新抓會員清單」重試。", "#b00");
            return;
          }
          // Stored in the referral section, where the MemberFrame constructor reads it, so a
          // workspace built later with that frame can start from these names.
          self->host_.settings().persist_create_referral({{"members_cache", to_config_list(names)}});
          self->members_->set_members(names, self->members_->favorites());
          self->status_(i18n::tr_format("✓ 已抓到並儲存 {n} 位會員", {{"n", std::to_string(names.size())}}),
                        "#2b7a0b");
        },
        [self](const TaskError& error) {
          self->host_.bring_window_to_front();
          if (!self) return;
          self->status_(i18n::tr_format("✗ 抓取失敗:{e}", {{"e", error.message}}), "#b00");
        });
  });
}

// Checks first, asks second and sends last; an early return leaves the ticks as they are. Places
// are remembered before the dates are parsed and the question is asked, so they stay stored even
// if the user then says no.
void OneToOneWorkspace::o2o_submit_batch() {
  // One question, one batch: the button waits for the answer.
  const DisabledWhile hold(findChild<QPushButton*>(QStringLiteral("oneToOneSendButton")));
  const std::vector<std::string> members = members_->checked();
  const std::vector<ConfigMap> partners = partners_->checked_partners();
  if (members.empty() && partners.empty()) {
    host_.show_box(BoxKind::Warning, "提醒", "請先勾選至少一位會員(分會內或外分會)");
    return;
  }
  const std::string label = core::text::trim(topic_choice_->get());
  const std::string location = core::text::trim(utf8(location_->currentText()));
  const std::string outline = core::text::trim(utf8(outline_->toPlainText()));
  // The main outline is required only when chapter members are ticked; partners carry the topic of
  // their own tab.
  if (!members.empty() && outline.empty()) {
    host_.show_box(BoxKind::Warning, "提醒", "請先選一個活動主題或填寫談話主題/大綱");
    return;
  }
  o2o_remember_location(location);
  std::string cross_location, cross_topic;
  if (!partners.empty()) {
    // The resulting values go back into the partner tab, so the form shows the same place and
    // topic that the items and the question use.
    const json details = portal::cross_chapter_meeting_details(partners_->location(), partners_->topic());
    cross_location = details["location"].get<std::string>();
    cross_topic = details["topic"].get<std::string>();
    partners_->set_meeting_details(cross_location, cross_topic);
    o2o_remember_location(cross_location);
  }
  std::vector<std::string> dates;
  try {
    // A bad date arrives as invalid_argument, whose text is shown to the user; no item has been
    // built yet.
    dates = portal::parse_one_to_one_dates(dates_->text());
  } catch (const std::invalid_argument& e) {
    host_.show_box(BoxKind::Warning, "日期錯誤", e.what());
    return;
  }
  json base = json::array();
  std::vector<std::string> partner_lines;
  for (const std::string& member : members)
    base.push_back({{"to_member", member}, {"location", location}, {"topic", outline}});
  // is_cross_chapter sets these entries apart from chapter members; tick_failed_items reads it,
  // together with cc_company and cc_chapter, to find the partner's tick again.
  for (const ConfigMap& partner : partners) {
    base.push_back({{"to_member", record_text(partner, "name")},
                    {"location", cross_location},
                    {"topic", cross_topic},
                    {"is_cross_chapter", true},
                    {"cc_chapter", record_text(partner, "chapter")},
                    {"cc_company", record_text(partner, "company")},
                    {"cc_last_name", record_text(partner, "last_name")},
                    {"cc_first_name", record_text(partner, "first_name")}});
    const std::string chapter = record_text(partner, "chapter");
    partner_lines.push_back(record_text(partner, "name") + (chapter.empty() ? "" : " (" + chapter + ")"));
  }
  // One record for each person on each date, as the hint on the date tab says: 3 members and 1
  // partner on 2 dates make 8. The total shown is counted from this result.
  const json items = portal::expand_one_to_one_items(base, dates);
  const std::string people = std::to_string(members.size() + partners.size());
  const std::string total = std::to_string(items.size());
  const std::string summary =
      dates.size() > 1 ? i18n::tr_format("{people_total} 位 × {n} 個日期 = {total} 筆",
                                         {{"people_total", people}, {"n", std::to_string(dates.size())}, {"total", total}})
                       : i18n::tr_format("{people_total} 位，共 {total} 筆", {{"people_total", people}, {"total", total}});
  std::string preview;
  if (!members.empty())
    preview += i18n::tr_format("分會內({n}):", {{"n", std::to_string(members.size())}}) + preview_lines(members);
  if (!partners.empty())
    preview += "\n" + i18n::tr_format("外分會夥伴({n}):", {{"n", std::to_string(partners.size())}}) +
               preview_lines(partner_lines) + "\n" + i18n::tr("系統會在一對一表單中直接執行跨分會查找與選取。") +
               "\n" + i18n::tr("跨分會地點：") + cross_location + "\n" + i18n::tr("跨分會談話主題：") + cross_topic;
  std::string shown_dates;
  // An empty date stands for today and is shown that way in the preview.
  for (const std::string& date : dates)
    shown_dates += (shown_dates.empty() ? "" : "、") + (date.empty() ? i18n::tr("今天") : date);
  preview += "\n" + i18n::tr_format("日期({n}): ", {{"n", std::to_string(dates.size())}}) + shown_dates;
  const std::string question = i18n::tr_format(
      "即將建立「{tmpl_label}」一對一：{count_summary}\n\n{preview}\n\n送出後無法還原,確定嗎?",
      {{"tmpl_label", label}, {"count_summary", summary}, {"preview", preview}});
  if (host_.show_box(BoxKind::Question, "確認批次送出", question) != BoxAnswer::Yes) return;
  o2o_run_batch(items);
}

// Starts without a question; o2o_submit_batch asks before it calls this. The texts are passed on
// with {total} and {ok} still in them.
void OneToOneWorkspace::o2o_run_batch(const json& items) {
  start_batch_page<OneToOneWorkspace>(
      host_,
      {"one_to_one", "一對一", "關係經營", "正在建立一對一（共 {total} 筆）",
       "系統會依序填入會面資料；每位會員的結果會顯示在下方。",
       "切到 dashboard,若 modal 未開請手動點「一對一」…(最多等 30 秒)", "回一對一",
       "✓ 已成功送出 {ok} 筆一對一會面\n\n按確定回主畫面。"},
      items);
}

// Replaces the present ticks on both tabs; topic, place and dates are not touched.
void OneToOneWorkspace::tick_only(const std::vector<json>& items) {
  tick_failed_items(*members_, *partners_, items);
}

MemberChecklist& OneToOneWorkspace::members() { return *members_; }

CrossChapterPartners& OneToOneWorkspace::partners() { return *partners_; }

}  // namespace kestrano::app
