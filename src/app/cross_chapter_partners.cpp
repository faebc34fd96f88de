/*
 * Shows the search for members of other chapters, its results and the partners saved from them,
 * for either the referral or the one-to-one workspace. The search texts and results live in the
 * host's shared state, so a page built later starts from the last search; the saved partners are
 * loaded from the settings into this widget and written back after each add or removal. Ticks are
 * kept in maps by partner key, apart from the checkboxes, because both lists are torn down and
 * rebuilt on change. The page sends nothing itself: its send button emits a signal, and
 * checked_partners() tells which partners are ticked.
 */
#include "app/cross_chapter_partners.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <set>

#include "app/background_work.h"
#include "app/desktop_ui.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/portal_service.h"
#include "app/scrollable_frame.h"
#include "app/settings.h"
#include "app/page_parts.h"
#include "app/widgets.h"
#include "core/logging.h"
#include "core/text.h"
#include "i18n/translator.h"
#include "portal/one_to_one_utils.h"

namespace kestrano::app {
namespace {

using namespace palette;

// Shown by cr_cross_search() when there is no signed-in session and the portal service cannot sign
// in without the user.
constexpr const char* kNoBrowser = "尚未開瀏覽器連線。請回主畫面按「開連線 / 登入」。";

// Empties a rebuilt area (a click may still be running in one of its widgets).
void clear_area(QWidget* area) {
  // takeAt() hands over the layout item but not the widget it holds, so the two are disposed of
  // separately: the widget through retire_widget(), the item by delete. Taking index 0 until it
  // yields null empties the layout without tracking a count that shrinks.
  QLayout* layout = area->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) retire_widget(widget);
    delete item;
  }
}

// For texts that come from the portal, such as names and companies. They go through
// set_data_text() rather than the path for translated captions. A null color leaves the label's
// inherited style untouched.
QLabel* data_label(QWidget* parent, const std::string& text, const char* color = nullptr) {
  auto* label = new QLabel(parent);
  set_data_text(label, text);
  if (color != nullptr) label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color));
  return label;
}

// Trimmed so that " A " and "A" fall into one group in render_partners(). A chapter of blanks
// becomes empty, which the callers test for.
std::string chapter_of(const ConfigMap& partner) {
  return core::text::trim(record_text(partner, "chapter"));
}

}  // namespace

// The order matters: partners_ is filled and both list areas are created before the two render
// calls at the end, which draw into those areas. The mode is fixed for the widget's lifetime and
// selects the captions, the meeting box, the remove buttons and the grouping.
CrossChapterPartners::CrossChapterPartners(PageHost& host, Mode mode, QWidget* parent)
    : QWidget(parent), host_(host), mode_(mode) {
  setObjectName(mode == Mode::referral ? QStringLiteral("crossReferralTab")
                                       : QStringLiteral("crossOneToOneTab"));
  // The stored list may hold repeats. They are dropped here because ticks and removal work by key,
  // so two entries with one key could not be told apart.
  partners_ = unique_partners(host_.settings().create_referral().value(
      "cross_chapter_partners", ConfigMap::array()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new ScrollableFrame(this, {.max_width = 0, .horizontal = true, .fit_to_view = false});
  auto* body = new QVBoxLayout(scroll->content());
  body->setContentsMargins(8, 8, 8, 8);
  body->setSpacing(8);
  QWidget* content = scroll->content();
  const bool referral = mode_ == Mode::referral;
  body->addWidget(make_text(content, referral ? "跨分會引薦" : "跨分會一對一", 16, true, TEXT));
  body->addWidget(make_label(
      content,
      referral ? "查找其他分會的會員,像分會內會員一樣批次開引薦單。"
               : "查找其他分會的會員、存成「我的外分會夥伴」,再像分會內會員一樣勾選批次建立一對一會面紀錄。",
      "Muted", 900));
  if (referral) {
    body->addWidget(make_label(
        content,
        "跨分會引薦:在 BNI「提供引薦」→「提交」後出現的跨分會查找對話。下方填好 姓 / 名 / "
        "公司,按『查找』→ 勾選 → 加入「我的外分會夥伴」(★),之後就能像分會內會員一樣勾選批次送出。",
        "Muted", 900));
  } else {
    // Built in one-to-one mode only. In referral mode location_ and topic_ stay null, and the
    // accessors near the end of the class test for that.
    build_meeting_details_(content);
  }
  build_search_(content);
  QGroupBox* results = make_group(content, referral ? " 查找結果(勾 ★ 加入「我的外分會夥伴」) "
                                               : " 查找結果(按「加入 ★」存進我的外分會夥伴) ",
                             "crossResultsGroup");
  results_area_ = make_box(results, true, 0, 0, 4);
  box_of(results)->addWidget(results_area_);
  body->addWidget(results);
  QGroupBox* saved = make_group(content, referral
                                        ? " 我的外分會夥伴(★ 收藏。勾選後同樣會被「批次送出」帶出) "
                                        : " 我的外分會夥伴(勾選後與分會內會員一起批次送出一對一) ",
                           "crossPartnersGroup");
  partners_area_ = make_box(saved, true, 0, 0, 4);
  box_of(saved)->addWidget(partners_area_);
  body->addWidget(saved);
  body->addStretch(1);
  layout->addWidget(scroll, 1);
  // The send bar goes into the outer layout, below the scroll area, so it stays in view however
  // long the lists grow. It needs the layout created at the top of this constructor.
  build_send_bar_();
  render_cross_search_results();
  render_partners();
}

// Creates the place and topic inputs. Their texts are handed out as typed by location() and
// topic(); the defaults named in the hint are not filled in here, so a caller receives an empty
// string for an empty input.
void CrossChapterPartners::build_meeting_details_(QWidget* parent) {
  QGroupBox* box = make_group(parent, " 會面內容 ", "crossMeetingGroup");
  QWidget* row = make_box(box, false, 0, 0, 8);
  QLabel* caption = make_label(row, "地點");
  box_of(row)->addWidget(caption);
  location_ = new QComboBox(row);
  location_->setObjectName(QStringLiteral("crossLocationCombo"));
  location_->setEditable(true);
  set_accessible_name(location_, "地點");
  caption->setBuddy(location_);
  box_of(row)->addWidget(location_, 1);
  box_of(box)->addWidget(row);
  QLabel* topic_caption = make_label(box, "談話主題");
  box_of(box)->addWidget(topic_caption);
  topic_ = new QPlainTextEdit(box);
  topic_->setObjectName(QStringLiteral("crossTopicEdit"));
  set_accessible_name(topic_, "談話主題");
  // Without this, Tab would insert a tab character in the text box and keyboard users could not
  // leave it with that key.
  topic_->setTabChangesFocus(true);
  // Room for four lines plus 16 pixels for frame and margins: a line spacing of 15 gives 15 * 4 +
  // 16 = 76 pixels. It follows the font, so a larger font still shows four lines.
  topic_->setFixedHeight(QFontMetrics(topic_->font()).lineSpacing() * 4 + 16);
  box_of(box)->addWidget(topic_);
  box_of(box)->addWidget(make_label(
      box, "留空會自動填入：地點「雙方約定地點」；談話主題「交流彼此業務、合作機會與引薦需求」。",
      "Muted", 900));
  box_of(parent)->addWidget(box);
}

// Fills the three inputs from the shared search state, so texts searched for earlier reappear when
// the page is built again or the other mode's page is created.
void CrossChapterPartners::build_search_(QWidget* parent) {
  const bool referral = mode_ == Mode::referral;
  QGroupBox* box = make_group(parent, referral ? " 跨分會搜尋(新增到名單) "
                                          : " 跨分會搜尋(直接在這裡找外分會夥伴) ",
                         "crossSearchGroup");
  QWidget* row = make_box(box, false, 0, 0, 8);
  const CrossSearchState& state = host_.state().cross_search;
  // Makes one caption and input pair and returns the input for the member that cr_cross_search()
  // reads. It captures locals by reference and is called only within this method; the Return
  // handler captures just `this`, because it runs after those locals are gone.
  auto entry = [&](const char* caption, const char* name, int chars, const std::string& text) {
    QLabel* label = make_label(row, caption);
    box_of(row)->addWidget(label);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(QString::fromLatin1(name));
    set_accessible_name(edit, caption);
    label->setBuddy(edit);
    // The width is counted in average characters plus 16 pixels: at 8 pixels a character, the 10
    // characters for "姓" give 96 pixels. It is a minimum, so the layout may still widen the input.
    edit->setMinimumWidth(QFontMetrics(edit->font()).averageCharWidth() * chars + 16);
    edit->setText(qs(text));
    // Return runs the search, as "查找" does.
    connect(edit, &QLineEdit::returnPressed, this, [this] { cr_cross_search(); });
    box_of(row)->addWidget(edit);
    return edit;
  };
  last_name_ = entry("姓", "crossLastNameEdit", 10, state.last_name);
  first_name_ = entry("名", "crossFirstNameEdit", 14, state.first_name);
  company_ = entry("公司", "crossCompanyEdit", 18, state.company);
  QPushButton* search = make_button(row, "查找", nullptr, [this] { cr_cross_search(); });
  search->setObjectName(QStringLiteral("crossSearchButton"));
  box_of(row)->addWidget(search);
  box_of(row)->addStretch(1);
  box_of(box)->addWidget(row);
  const std::string hint =
      "⚠ BNI 網頁的「姓 / 名」欄位標示是反的(底層會自動對調),你照「姓 / 名」直覺填即可。任一欄空白就忽略該條件。";
  box_of(box)->addWidget(make_label(
      box, referral ? hint : hint + "查找需先在主畫面登入 BNI。", "Muted", 900));
  box_of(parent)->addWidget(box);
}

void CrossChapterPartners::build_send_bar_() {
  const bool referral = mode_ == Mode::referral;
  QWidget* bar = make_box(this, false, 8, 8, 12);
  QLabel* hint = make_text(
      bar,
      referral ? "（會用「批次開引薦」分頁的引薦內容 / 預設值 / 本次金額;金額會自動嵌入並於感謝函階段帶入）"
               : "跨分會使用本頁地點與談話主題；日期沿用「批次一對一」。兩邊勾選的對象會一起送出。",
      10, false, "#0a7a3a", 620);
  box_of(bar)->addWidget(hint, 1);
  // Only emits the signal. Whoever is connected reads checked_partners() and, in one-to-one mode,
  // the meeting details.
  QPushButton* send = make_button(bar, referral ? "把勾選的外分會夥伴批次送出" : "批次送出跨分會一對一",
                                  "Big", [this] { emit send_requested(); });
  send->setObjectName(QStringLiteral("crossSendButton"));
  box_of(bar)->addWidget(send);
  layout()->addWidget(bar);
}

// Stores the trimmed texts, checks them, makes sure there is a session and then runs the search
// through the portal service. The answer arrives later in one of the two last callbacks, so
// nothing after the call may rely on results.
void CrossChapterPartners::cr_cross_search() {
  CrossSearchState& state = host_.state().cross_search;
  // The state is written before the checks, so the texts are remembered even when the search is
  // refused for want of input or a session.
  state.last_name = core::text::trim(utf8(last_name_->text()));
  state.first_name = core::text::trim(utf8(first_name_->text()));
  state.company = core::text::trim(utf8(company_->text()));
  // One filled input is enough, since an empty one is simply no condition. Inputs of blanks only
  // count as empty after trimming, so they cannot start a search without conditions.
  if (state.last_name.empty() && state.first_name.empty() && state.company.empty()) {
    host_.show_box(BoxKind::Warning, "缺欄位", "至少填一個搜尋條件(姓/名/公司)");
    return;
  }
  PortalService& portal = host_.portal();
  // Refused only if both ways fail: no session now and no unattended sign-in. If the second is
  // possible, ensure_signed_in_then() below takes care of it first.
  if (!portal.signed_in() && !portal.can_sign_in_alone()) {
    host_.show_box(BoxKind::Error, "跨分會搜尋", kNoBrowser);
    return;
  }
  // Copies for the task. The shared state can change while the search is under way, for instance
  // when another search is started, and the task must keep the texts it was started with.
  const std::string last = state.last_name, first = state.first_name, company = state.company;
  // The host is captured by itself because reaching host_ would go through this widget, which may
  // be closed before the answer comes. The host therefore has to outlive the search; the widget
  // need not, and is held by a QPointer.
  PageHost* host = &host_;
  QPointer<CrossChapterPartners> self(this);
  portal.ensure_signed_in_then(this, [self, host, last, first, company] {
    host->portal().run(
        [last, first, company](portal::PortalClient& client) {
          try {
            // The form is "referral" in one-to-one mode too; the mode changes what the page shows,
            // not how it searches.
            return client.search_cross_chapter_members(last, first, company, "referral");
          } catch (const std::exception& e) {
            // Adds the translated prefix while the cause is still at hand, so the error box names
            // the step as well as the reason: a cause "timeout" reads "搜尋失敗:timeout".
            throw std::runtime_error(i18n::tr("搜尋失敗:") + e.what());
          }
        },
        self,
        [self, host](std::vector<portal::CrossChapterResult> results) {
          // Stored before the test for the widget, so results of a page closed meanwhile are still
          // there for the next page that is built.
          host->state().cross_search.results = std::move(results);
          // Searching the portal brought Chrome forward.
          host->bring_window_to_front();
          // Past this point the widget is used, and it may have been destroyed while the search
          // ran.
          if (!self) return;
          self->render_cross_search_results();
          if (host->state().cross_search.results.empty())
            host->show_box(BoxKind::Information, "跨分會搜尋", "查無符合條件的會員");
        },
        [host](const TaskError& error) {
          host->bring_window_to_front();
          host->show_box(BoxKind::Error, "跨分會搜尋", error.message);
        });
  });
}

// Rebuilds the result rows from the shared state. Each redraw starts with no row ticked; unlike
// the saved partners, result ticks are not carried over, because a new search may bring other
// people.
void CrossChapterPartners::render_cross_search_results() {
  if (!results_area_) return;
  clear_area(results_area_);
  result_ticks_.clear();
  const auto& results = host_.state().cross_search.results;
  if (results.empty()) {
    box_of(results_area_)->addWidget(make_label(
        results_area_, "(尚無查找結果。填 姓 / 名 / 公司 任一欄,按「查找」)", "Muted"));
    return;
  }
  auto* rows = new QWidget(results_area_);
  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(0, 0, 0, 0);
  for (std::size_t i = 0; i < results.size(); ++i) {
    const portal::CrossChapterResult& result = results[i];
    const ConfigMap record = partner_record(result);
    const PartnerKey key = cross_partner_key(record);
    const int r = static_cast<int>(i);
    QCheckBox* tick = make_check(rows, "", false);
    tick->setObjectName(QStringLiteral("crossResultCheck_%1").arg(r));
    tick->setAccessibleName(qs(result.name.empty() ? "(?)" : result.name));
    // The handler stores the tick under the partner's key, not the row number, so
    // cr_cross_save_checked() can look it up without reading the checkboxes.
    connect(tick, &QCheckBox::toggled, this, [this, key](bool on) { result_ticks_[key] = on; });
    result_ticks_[key] = false;
    grid->addWidget(tick, r, 0);
    grid->addWidget(data_label(rows, result.name.empty() ? "(?)" : result.name), r, 1);
    grid->addWidget(data_label(rows, result.company, "#555"), r, 2);
    grid->addWidget(data_label(rows, result.chapter, "#888"), r, 3);
    // The result is captured by value: the vector it comes from is replaced by the next search or
    // emptied by "清除查找結果", while a click on this button may still be running.
    QPushButton* add = make_button(rows, "加入 ★", "Quiet", [this, result] { cr_cross_save_one(result); });
    add->setObjectName(QStringLiteral("crossAddButton_%1").arg(r));
    grid->addWidget(add, r, 4);
  }
  // Column 5 holds nothing. Giving it the stretch keeps columns 0 to 4 packed at the left instead
  // of spreading over the width.
  grid->setColumnStretch(5, 1);
  box_of(results_area_)->addWidget(rows);
  QWidget* buttons = make_box(results_area_, false, 0, 4, 8);
  QPushButton* all = make_button(buttons, "把勾選的全部加入 ★ 我的外分會夥伴", nullptr,
                                 [this] { cr_cross_save_checked(); });
  all->setObjectName(QStringLiteral("crossAddCheckedButton"));
  QPushButton* clear = make_button(buttons, "清除查找結果", "Quiet", [this] { cr_cross_clear_search(); });
  clear->setObjectName(QStringLiteral("crossClearResultsButton"));
  box_of(buttons)->addWidget(all);
  box_of(buttons)->addWidget(clear);
  box_of(buttons)->addStretch(1);
  box_of(results_area_)->addWidget(buttons);
}

// Writes the whole list, not the change. A failed write is reported here and not passed on, so
// partners_ keeps the change in memory and the caller goes on.
void CrossChapterPartners::save_partners_() {
  ConfigMap list = ConfigMap::array();
  for (const ConfigMap& partner : partners_) list.push_back(partner);
  try {
    host_.settings().persist_create_referral({{"cross_chapter_partners", list}});
  } catch (const std::exception& e) {
    host_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
  }
}

// Adds one result unless a saved partner has the same key. Comparing keys rather than whole
// records means that a difference in a field outside the key does not produce a second entry.
void CrossChapterPartners::cr_cross_save_one(const portal::CrossChapterResult& result) {
  const ConfigMap record = partner_record(result);
  const PartnerKey key = cross_partner_key(record);
  for (const ConfigMap& partner : partners_) {
    if (cross_partner_key(partner) == key) {
      host_.show_box(BoxKind::Information, "已存在",
                     i18n::tr_format("{name} 已在外分會夥伴名單", {{"name", result.name}}));
      return;
    }
  }
  partners_.push_back(record);
  save_partners_();
  render_partners();
  // The company is put in brackets only when there is one, so the message never shows an empty
  // "()".
  const std::string company = result.company.empty() ? "" : "(" + result.company + ")";
  const std::string chapter = result.chapter.empty() ? i18n::tr("其他分會") : result.chapter;
  host_.show_box(BoxKind::Information, "✓ 加入成功",
                 i18n::tr_format("已加入「我的外分會夥伴」:\n\n  {name} {company}\n  分會:{chapter}\n\n"
                                 "目前清單共 {n} 位,已依分會分組顯示。",
                                 {{"name", result.name},
                                  {"company", company},
                                  {"chapter", chapter},
                                  {"n", std::to_string(partners_.size())}}));
}

// Adds the ticked results in one go, with a single write and redraw at the end. With three ticked
// and one of them already saved, two are added and the message says 2.
void CrossChapterPartners::cr_cross_save_checked() {
  std::set<PartnerKey> saved;
  for (const ConfigMap& partner : partners_) saved.insert(cross_partner_key(partner));
  int added = 0;
  for (const portal::CrossChapterResult& result : host_.state().cross_search.results) {
    const ConfigMap record = partner_record(result);
    const PartnerKey key = cross_partner_key(record);
    // insert() both tests and records the key: it reports false for a saved partner and for a
    // second result with the key of one just added. Unticked results are skipped before it, so
    // their keys are not recorded.
    if (!result_ticks_[key] || !saved.insert(key).second) continue;
    partners_.push_back(record);
    ++added;
  }
  if (added == 0) {
    host_.show_box(BoxKind::Information, "加入", "沒有勾選任何項目,或都已存在");
    return;
  }
  save_partners_();
  render_partners();
  host_.show_box(BoxKind::Information, "加入成功",
                 i18n::tr_format("新增 {added} 位外分會夥伴", {{"added", std::to_string(added)}}));
}

// Drops the results for any page built later as well, as they are shared. The search texts stay.
void CrossChapterPartners::cr_cross_clear_search() {
  host_.state().cross_search.results.clear();
  render_cross_search_results();
}

void CrossChapterPartners::cr_cross_remove(const ConfigMap& partner) {
  const std::string question = i18n::tr_format("從外分會夥伴名單移除 {name}?",
                                               {{"name", record_text(partner, "name")}});
  // Any answer other than Yes, closing the box included, leaves the list alone.
  if (host_.show_box(BoxKind::Question, "移除", question) != BoxAnswer::Yes) return;
  // Computed before erasing, because `partner` may refer to an element of partners_ that
  // partners() handed out. After the erase the reference must not be used.
  const PartnerKey key = cross_partner_key(partner);
  std::erase_if(partners_, [&key](const ConfigMap& p) { return cross_partner_key(p) == key; });
  // The tick goes with the partner, so adding the same person again later starts unticked.
  partner_ticks_.erase(key);
  save_partners_();
  render_partners();
}

// Builds one entry of the saved list. render_partners() has already given each key a tick entry,
// so the lookups here find the kept value rather than creating one.
QWidget* CrossChapterPartners::partner_cell_(const ConfigMap& partner, QWidget* parent) {
  const PartnerKey key = cross_partner_key(partner);
  auto* cell = new QWidget(parent);
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(0, 0, 0, 0);
  const std::string name = record_text(partner, "name");
  // In referral mode the chapter already stands in the group header, so the company is shown. The
  // one-to-one list has no groups and shows the chapter instead: "name / chapter", or the name
  // alone when that is empty.
  const std::string extra = mode_ == Mode::referral ? record_text(partner, "company")
                                                    : chapter_of(partner);
  QCheckBox* box = make_check(cell, "", partner_ticks_[key]);
  set_data_text(box, extra.empty() ? name : name + " / " + extra);
  box->setObjectName(QStringLiteral("partnerCheck_") + qs(name + "|" + chapter_of(partner)));
  // Connected after the box got its initial state, so restoring a tick does not run the handler.
  connect(box, &QCheckBox::toggled, this, [this, key](bool on) { partner_ticks_[key] = on; });
  row->addWidget(box, 1);
  if (mode_ == Mode::referral) {
    QPushButton* remove = make_button(cell, "✕", "Quiet", [this, partner] { cr_cross_remove(partner); });
    remove->setObjectName(QStringLiteral("partnerRemove_") + qs(name + "|" + chapter_of(partner)));
    remove->setAccessibleName(qs(i18n::tr("移除") + "：" + name));
    row->addWidget(remove);
  }
  return cell;
}

// Rebuilds the saved list and reconciles the ticks with partners_. Call it after changing either;
// the widgets do not follow the maps by themselves.
void CrossChapterPartners::render_partners() {
  if (!partners_area_) return;
  clear_area(partners_area_);
  // A fresh map keeps the ticks of partners still present, starts new ones unticked and drops keys
  // that are gone. partner_ticks_ thus has exactly the keys of partners_, which
  // set_partner_checked() and set_all_partners() rely on.
  std::map<PartnerKey, bool> kept;
  for (const ConfigMap& partner : partners_) {
    const PartnerKey key = cross_partner_key(partner);
    kept[key] = partner_ticks_.count(key) ? partner_ticks_[key] : false;
  }
  partner_ticks_ = std::move(kept);
  const bool referral = mode_ == Mode::referral;
  if (partners_.empty()) {
    box_of(partners_area_)->addWidget(make_label(
        partners_area_,
        referral ? "(目前沒有外分會夥伴。從上方「查找結果」勾選後加入)"
                 : "(目前沒有外分會夥伴。上方填 姓 / 名 / 公司 按「查找」,再按「加入 ★」即可;也可以到「引薦單 → 跨分會引薦」新增)",
        "Muted", 900));
    return;
  }
  // Grouped in both modes, though only referral mode draws the groups. Partners without a chapter
  // share one translated group name, so they are counted as one chapter in the summary.
  std::map<std::string, std::vector<ConfigMap>> groups;
  for (const ConfigMap& partner : partners_) {
    const std::string chapter = chapter_of(partner);
    groups[chapter.empty() ? i18n::tr("(未填分會)") : chapter].push_back(partner);
  }
  QWidget* top = make_box(partners_area_, false, 0, 0, 8);
  const std::string count = std::to_string(partners_.size());
  QLabel* summary = new QLabel(top);
  summary->setText(qs(referral ? i18n::tr_format("共 {n} 位 · 分 {g} 個分會",
                                                 {{"n", count}, {"g", std::to_string(groups.size())}})
                               : i18n::tr_format("共 {n} 位外分會夥伴", {{"n", count}})));
  summary->setObjectName(QStringLiteral("partnerSummary"));
  box_of(top)->addWidget(summary);
  QPushButton* all = make_button(top, "全選", "Quiet", [this] { set_all_partners(true); });
  all->setObjectName(QStringLiteral("partnerSelectAllButton"));
  QPushButton* none = make_button(top, "清除", "Quiet", [this] { set_all_partners(false); });
  none->setObjectName(QStringLiteral("partnerClearButton"));
  box_of(top)->addWidget(all);
  box_of(top)->addWidget(none);
  box_of(top)->addStretch(1);
  box_of(partners_area_)->addWidget(top);
  // Lays a list out in two equal columns, filled row by row: index 3 lands in row 1, column 1, and
  // index 4 in row 2, column 0.
  auto grid_of = [this](const std::vector<ConfigMap>& list) {
    auto* host = new QWidget(partners_area_);
    auto* grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (std::size_t i = 0; i < list.size(); ++i)
      grid->addWidget(partner_cell_(list[i], host), static_cast<int>(i / 2), static_cast<int>(i % 2));
    box_of(partners_area_)->addWidget(host);
  };
  if (!referral) {
    grid_of(partners_);
    return;
  }
  // Copied from the map to a vector because a map can only be ordered by its key. Larger groups
  // come first and equal sizes go by name: A with 1, B with 3 and C with 3 are drawn as B, C, A.
  std::vector<std::pair<std::string, std::vector<ConfigMap>>> ordered(groups.begin(), groups.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return a.second.size() != b.second.size() ? a.second.size() > b.second.size() : a.first < b.first;
  });
  for (auto& [chapter, list] : ordered) {
    std::stable_sort(list.begin(), list.end(), [](const ConfigMap& a, const ConfigMap& b) {
      return record_text(a, "name") < record_text(b, "name");
    });
    auto* header = new QLabel(partners_area_);
    header->setStyleSheet(QStringLiteral("QLabel { color: #cc0000; font-weight: bold; }"));
    header->setTextFormat(Qt::PlainText);
    header->setText(qs(i18n::tr_format("📍 {ch}({n} 位)", {{"ch", chapter}, {"n", std::to_string(list.size())}})));
    box_of(partners_area_)->addWidget(header);
    auto* line = new QFrame(partners_area_);
    line->setFrameShape(QFrame::HLine);
    box_of(partners_area_)->addWidget(line);
    grid_of(list);
  }
}

// The result follows the order of partners_, not the order drawn in groups. It uses find() because
// operator[] would insert into the map and is not allowed in a const method.
std::vector<ConfigMap> CrossChapterPartners::checked_partners() const {
  std::vector<ConfigMap> out;
  for (const ConfigMap& partner : partners_) {
    const auto it = partner_ticks_.find(cross_partner_key(partner));
    if (it != partner_ticks_.end() && it->second) out.push_back(partner);
  }
  return out;
}

// A key that belongs to no saved partner is ignored, so the map gains no entry without a partner
// behind it.
void CrossChapterPartners::set_partner_checked(const PartnerKey& key, bool checked) {
  if (!partner_ticks_.count(key)) return;
  partner_ticks_[key] = checked;
  render_partners();
}

// Changes the map and redraws, rather than toggling the checkboxes one by one.
void CrossChapterPartners::set_all_partners(bool checked) {
  for (auto& [key, on] : partner_ticks_) on = checked;
  render_partners();
}

std::string CrossChapterPartners::location() const {
  return location_ ? utf8(location_->currentText()) : "";
}

std::string CrossChapterPartners::topic() const {
  return topic_ ? utf8(topic_->toPlainText()) : "";
}

void CrossChapterPartners::set_meeting_details(const std::string& location,
                                               const std::string& topic) {
  if (location_) location_->setEditText(qs(location));
  if (topic_) topic_->setPlainText(qs(topic));
}

// clear() and the first addItem() both change the text of an editable combo box. The typed text is
// saved before and put back last, so a refreshed list does not overwrite what the user entered,
// even if that text is not in the list.
void CrossChapterPartners::set_locations(const std::vector<std::string>& locations) {
  if (!location_) return;
  const QString typed = location_->currentText();
  location_->clear();
  for (const std::string& location : locations) location_->addItem(qs(location));
  location_->setEditText(typed);
}

// Lists whose texts carry counts are drawn again in the new language; ticks stay.
void CrossChapterPartners::refresh_language() {
  render_partners();
}

}  // namespace kestrano::app
