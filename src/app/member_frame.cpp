/*
 * Builds the group box in which members are picked and keeps its favourites saved. The constructor
 * wires the buttons and the search field to one checklist and fills it from names cached in the
 * settings; a wish to refetch is only signalled to the owner. A pressed star travels from the
 * checklist to the settings and back into the checklist. A separate function turns failed batch
 * items into ticks again, for chapter members and cross-chapter partners alike.
 */
#include "app/member_frame.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/cross_chapter_partners.h"
#include "app/desktop_ui.h"
#include "app/localize.h"
#include "app/member_checklist.h"
#include "app/page_host.h"
#include "app/settings.h"
#include "app/widgets.h"
#include "app/workspace_records.h"
#include "portal/cross_chapter_match.h"

namespace kestrano::app {

MemberFrame::MemberFrame(PageHost& host, QWidget* parent, const std::string& title,
                         const char* name)
    : QGroupBox(parent), host_(host) {
  setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(make_heading(this, title, name));

  list_ = new MemberChecklist(this);
  MemberChecklist* list = list_;
  QWidget* buttons = make_box(this, false, 0, 0, 8);
  QPushButton* all = make_button(buttons, "全選", "Quiet", [list] { list->select_all(); });
  all->setObjectName(QStringLiteral("memberSelectAllButton"));
  QPushButton* none = make_button(buttons, "清除", "Quiet", [list] { list->clear_all(); });
  none->setObjectName(QStringLiteral("memberClearButton"));
  QPushButton* fetch =
      make_button(buttons, "重新抓會員清單", "Quiet", [this] { emit refetch_requested(); });
  fetch->setObjectName(QStringLiteral("memberRefetchButton"));
  set_wrap_width(fetch, 170);
  box_of(buttons)->addWidget(all);
  box_of(buttons)->addWidget(none);
  box_of(buttons)->addStretch(1);
  box_of(buttons)->addWidget(fetch);
  layout->addWidget(buttons);

  QWidget* search_row = make_box(this, false, 0, 0, 8);
  QLabel* caption = make_label(search_row, "搜尋");
  auto* search = new QLineEdit(search_row);
  search->setObjectName(QStringLiteral("memberSearchEdit"));
  set_accessible_name(search, "搜尋");
  caption->setBuddy(search);
  // The checklist is the context object, so the connection ends with it and the captured pointer
  // is not used after that.
  connect(search, &QLineEdit::textChanged, list,
          [list](const QString& text) { list->set_search(utf8(text)); });
  box_of(search_row)->addWidget(caption);
  box_of(search_row)->addWidget(search, 1);
  layout->addWidget(search_row);

  // Missing keys fall back to empty arrays, which give a checklist without rows.
  const ConfigMap section = host_.settings().create_referral();
  list_->set_members(text_list(section.value("members_cache", ConfigMap::array())),
                     text_list(section.value("favorites", ConfigMap::array())));
  connect(list_, &MemberChecklist::favorite_toggled, this, &MemberFrame::toggle_favorite_);
  layout->addWidget(list_);
  layout->addStretch(1);
}

std::vector<std::string> MemberFrame::favorites() const { return list_->favorites(); }

// Works on a copy and adds or removes the name: with A and B stored, a star on B leaves A, and a
// star on C gives A, B, C.
void MemberFrame::toggle_favorite_(const QString& name) {
  std::vector<std::string> favorites = list_->favorites();
  const std::string member = utf8(name);
  const auto it = std::find(favorites.begin(), favorites.end(), member);
  if (it != favorites.end())
    favorites.erase(it);
  else
    favorites.push_back(member);
  // Saved before the list is rebuilt, so a failed write leaves the checklist on the old
  // favourites.
  try {
    host_.settings().persist_create_referral({{"favorites", to_config_list(favorites)}});
  } catch (const std::exception& e) {
    host_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
    return;
  }
  list_->set_members(list_->members(), favorites);
}

// Both lists are emptied first, so earlier ticks do not mix in. Two failed items for one person
// just set the same tick twice.
void tick_failed_items(MemberChecklist& members, CrossChapterPartners& partners,
                       const std::vector<nlohmann::json>& items) {
  members.clear_all();
  partners.set_all_partners(false);
  for (const nlohmann::json& item : items) {
    const std::string name = portal::item_text(item, "to_member");
    if (!portal::item_flag(item, "is_cross_chapter", false)) {
      members.set_checked(name, true);
      continue;
    }
    partners.set_partner_checked(
        {name, portal::item_text(item, "cc_company"), portal::item_text(item, "cc_chapter")}, true);
  }
}

}  // namespace kestrano::app
