/*
 * Shows the members as check boxes in two sections, favorites first, with a search that hides rows
 * without losing their ticks. The ticks live in checks_, keyed by name, and the widgets only
 * mirror them, so a rebuilt list keeps the choices. set_members() rebuilds the rows and then calls
 * set_search(), which has place_() lay out the matching cells and write the headers; a language
 * change takes the same last step. Selecting, clearing and reading ticks work on the whole list,
 * including rows the search hides.
 */
#include "app/member_checklist.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <set>

#include "app/desktop_ui.h"
#include "app/palette.h"
#include "app/page_parts.h"
#include "app/widgets.h"
#include "core/text.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using namespace palette;

// Expects `search` already trimmed and lower-cased, as set_search() leaves it. Only ASCII letters
// are folded; other characters must match exactly. An empty search matches every name.
bool matches(const std::string& name, const std::string& search) {
  return search.empty() ||
         core::text::ascii_lower(name).find(search) != std::string::npos;
}

}  // namespace

MemberChecklist::MemberChecklist(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("memberChecklist"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

// Rows and sections hold pointers into the body, so they are emptied before it is retired. checks_
// is left alone, which is how the ticks outlive the widgets.
void MemberChecklist::clear_widgets_() {
  rows_.clear();
  favorite_section_ = {};
  other_section_ = {};
  if (body_) retire_widget(body_);
}

void MemberChecklist::set_members(const std::vector<std::string>& members,
                                  const std::vector<std::string>& favorites) {
  members_ = members;
  favorites_ = favorites;
  std::map<std::string, bool> kept;
  // Names still in the list keep their tick, new ones start unticked and departed ones are
  // dropped. This comes before the cells are built because make_cell_() reads its starting state
  // from checks_.
  for (const std::string& name : members_) kept[name] = checks_.count(name) ? checks_[name] : false;
  checks_ = std::move(kept);
  clear_widgets_();
  body_ = make_box(this, true, 0, 0, 6);
  layout()->addWidget(body_);
  if (members_.empty()) {
    empty_hint_ = make_label(body_, "還沒有存會員清單。請按「重新抓會員清單」，從 BNI 抓一次即可（兩個工作台共用）。",
                             "Muted", 520);
    empty_hint_->setObjectName(QStringLiteral("memberListEmpty"));
    box_of(body_)->addWidget(empty_hint_);
    return;
  }
  const std::set<std::string> starred(favorites_.begin(), favorites_.end());
  for (Section* section : {&favorite_section_, &other_section_}) {
    const bool favorite = section == &favorite_section_;
    section->header = new QLabel(body_);
    section->header->setObjectName(favorite ? QStringLiteral("favoriteHeader")
                                            : QStringLiteral("memberHeader"));
    section->header->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(favorite ? "#b65" : TEXT));
    box_of(body_)->addWidget(section->header);
    auto* grid_host = new QWidget(body_);
    section->grid = new QGridLayout(grid_host);
    section->grid->setContentsMargins(0, 0, 0, 0);
    section->grid->setColumnStretch(0, 1);
    section->grid->setColumnStretch(1, 1);
    for (const std::string& name : members_) {
      // The second test skips a name listed twice: one name has one row, one cell and one tick.
      if ((starred.count(name) > 0) != favorite || rows_.count(name)) continue;
      section->names.push_back(name);
      rows_[name].cell = make_cell_(name, favorite, grid_host);
    }
    box_of(body_)->addWidget(grid_host);
    if (favorite) {
      auto* line = new QFrame(body_);
      line->setFrameShape(QFrame::HLine);
      line->setStyleSheet(QStringLiteral("color: %1;").arg(BORDER));
      section->separator = line;
      box_of(body_)->addWidget(line);
    }
  }
  no_match_ = make_label(body_, "（搜尋無符合結果）", "Muted");
  no_match_->setObjectName(QStringLiteral("memberNoMatch"));
  box_of(body_)->addWidget(no_match_);
  // The cells are in no grid until now; this call places them and applies the search that was
  // active before the rebuild.
  set_search(search_);
}

QWidget* MemberChecklist::make_cell_(const std::string& name, bool favorite, QWidget* parent) {
  auto* cell = new QWidget(parent);
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  QCheckBox* box = make_check(cell, "", checks_[name]);
  // A name is data: shown as the portal lists it, never translated.
  set_data_text(box, name);
  box->setObjectName(QStringLiteral("memberCheck_") + qs(name));
  // The name is captured by value because the lists it came from can be replaced while the box
  // exists. This handler brings the member's own clicks into checks_.
  connect(box, &QCheckBox::toggled, this, [this, name](bool on) { checks_[name] = on; });
  row->addWidget(box, 1);
  auto* star = new QPushButton(cell);
  star->setText(favorite ? QStringLiteral("★") : QStringLiteral("☆"));
  star->setObjectName(QStringLiteral("memberStar_") + qs(name));
  set_role(star, "Quiet");
  // Never squeezed below its text: the row grows to the star instead.
  star->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  star->setCursor(Qt::PointingHandCursor);
  // Only reports the click: the row keeps its star and section until set_members() is called with
  // the new favorites.
  connect(star, &QPushButton::clicked, this, [this, name] { emit favorite_toggled(qs(name)); });
  row->addWidget(star, 0);
  Row& r = rows_[name];
  r.box = box;
  r.star = star;
  r.favorite = favorite;
  // Needs the star and the favorite flag, so it follows their assignment. The cell pointer is
  // filled in by the caller.
  set_star_name_(r, name);
  return cell;
}

void MemberChecklist::set_star_name_(const Row& row, const std::string& name) const {
  if (!row.star) return;
  row.star->setAccessibleName(qs(i18n::tr(row.favorite ? "取消常用" : "設為常用") + "：" + name));
}

void MemberChecklist::place_(Section& section) {
  if (section.grid == nullptr) return;
  std::vector<std::string> wanted;
  for (const std::string& name : section.names)
    if (rows_[name].cell && matches(name, search_)) wanted.push_back(name);
  // If the same names match as before, the grid is left untouched and only the header is redone.
  // placed_once covers the first call: with no match, `wanted` equals the still empty `placed`,
  // and without the flag the cells would not be hidden.
  if (!section.placed_once || wanted != section.placed) {
    // Each cell shown inside a visible grid lays the grid out again at once: while the grid is
    // hidden the cells only change their flags, and it is laid out once when it comes back.
    // Not while a cell has the keyboard focus, which hiding would move away.
    QWidget* host = section.grid->parentWidget();
    const bool hold = host->isVisible() && !host->isAncestorOf(QApplication::focusWidget());
    if (hold) host->hide();
    int at = 0;
    for (const std::string& name : section.names) {
      Row& row = rows_[name];
      if (!row.cell) continue;
      section.grid->removeWidget(row.cell);
      if (!matches(name, search_)) {
        row.cell->hide();
        continue;
      }
      // Counting only the matches closes the gaps left by hidden rows: the fifth match has `at` 4
      // and goes to row 2, column 0.
      section.grid->addWidget(row.cell, at / 2, at % 2);
      row.cell->show();
      ++at;
    }
    section.placed = std::move(wanted);
    section.placed_once = true;
    if (hold) host->show();
  }
  const int shown = static_cast<int>(section.placed.size());
  const bool favorite = &section == &favorite_section_;
  // The second section is called "others" only while favorites are showing above it, otherwise
  // "members". The favorites are counted afresh from their names, so the title does not depend on
  // which section was placed first.
  const int favorites_shown =
      favorite ? shown : static_cast<int>(favorite_section_.grid ? std::count_if(
                                              favorite_section_.names.begin(),
                                              favorite_section_.names.end(),
                                              [this](const std::string& n) {
                                                return matches(n, search_);
                                              })
                                                                 : 0);
  const char* title = favorite ? "★ 常用（{n}）" : (favorites_shown > 0 ? "其他（{n}）" : "會員（{n}）");
  section.header->setText(qs(i18n::tr_format(title, {{"n", std::to_string(shown)}})));
  section.header->setVisible(shown > 0);
  if (section.separator) section.separator->setVisible(shown > 0);
}

void MemberChecklist::set_search(const std::string& text) {
  // Stored even when the list is empty, so the text typed now takes effect once set_members()
  // brings names.
  search_ = core::text::ascii_lower(core::text::trim(text));
  if (members_.empty()) return;
  place_(favorite_section_);
  place_(other_section_);
  if (no_match_) no_match_->setVisible(shown().empty());
}

void MemberChecklist::select_all() {
  // set_checked() writes to the map being walked, but only under keys it already has, so nothing
  // is inserted during the loop.
  for (auto& [name, on] : checks_) set_checked(name, true);
}

void MemberChecklist::clear_all() {
  for (auto& [name, on] : checks_) set_checked(name, false);
}

// Ticks the favorites, or everyone when no favorite is in the list. With members A and B,
// favorites A and Z tick A alone; a favorite Z alone ticks both.
void MemberChecklist::auto_select() {
  const std::set<std::string> starred(favorites_.begin(), favorites_.end());
  bool any_favorite = false;
  for (const std::string& name : members_) any_favorite = any_favorite || starred.count(name);
  for (const std::string& name : members_)
    set_checked(name, !any_favorite || starred.count(name) > 0);
}

void MemberChecklist::set_checked(const std::string& name, bool checked) {
  // An unknown name is ignored, so checks_ holds no name outside the current list.
  if (!checks_.count(name)) return;
  checks_[name] = checked;
  const auto row = rows_.find(name);
  // If this changes the box, its toggled handler writes the same value to checks_ again, which
  // does no harm.
  if (row != rows_.end() && row->second.box) row->second.box->setChecked(checked);
}

bool MemberChecklist::is_checked(const std::string& name) const {
  const auto it = checks_.find(name);
  return it != checks_.end() && it->second;
}

// Follows the order of the member list, not that of the sections, and gives a name listed twice
// only once.
std::vector<std::string> MemberChecklist::checked() const {
  std::vector<std::string> out;
  for (const std::string& name : members_)
    if (is_checked(name) && std::find(out.begin(), out.end(), name) == out.end())
      out.push_back(name);
  return out;
}

// Worked out from the names and the search rather than from widget visibility, so it also holds
// while the checklist itself is hidden. Favorites come first.
std::vector<std::string> MemberChecklist::shown() const {
  std::vector<std::string> out;
  for (const Section* section : {&favorite_section_, &other_section_})
    for (const std::string& name : section->names)
      if (matches(name, search_)) out.push_back(name);
  return out;
}

void MemberChecklist::refresh_language() {
  // The stars' spoken names and the headers are put together here with a name or a count, so they
  // are made again: the names in this loop, the headers through set_search().
  for (const auto& [name, row] : rows_) set_star_name_(row, name);
  set_search(search_);
}

}  // namespace kestrano::app
