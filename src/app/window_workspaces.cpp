/*
 * Carries out the schedule's steps on the workspace pages through the Navigator it is given. The
 * open steps ask for a page by its key; the later steps take the page that is current then, so the
 * matching page must still be on screen when they run. Filling replaces earlier ticks instead of
 * adding to them, and sending a one-to-one batch is a step of its own after the filling.
 */
#include "app/window_workspaces.h"

#include <stdexcept>

#include "app/cross_chapter_partners.h"
#include "app/member_checklist.h"
#include "app/navigator.h"
#include "app/one_to_one_workspace.h"
#include "app/referral_workspace.h"
#include "app/thank_you_workspace.h"
#include "app/workspace_records.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

// qobject_cast gives null both when there is no page and when the page is of another type, so
// either ends in the exception.
template <typename Page>
Page& shown(Navigator& pages, const char* gone) {
  auto* page = qobject_cast<Page*>(pages.current());
  if (page == nullptr) throw std::runtime_error(i18n::tr(gone));
  return *page;
}

// Sets each member one way or the other, so old ticks are cleared. With members A, B, C and names
// B, D, only B is ticked and D is passed over without an error.
void tick_exactly(MemberChecklist& list, const std::vector<std::string>& names) {
  for (const std::string& member : list.members()) {
    const bool wanted = std::find(names.begin(), names.end(), member) != names.end();
    list.set_checked(member, wanted);
  }
}

}  // namespace

void WindowWorkspaces::open_thank_you() {
  if (auto* page = qobject_cast<ThankYouWorkspace*>(pages_.open_workspace("thank_you")))
    page->show_thank_you_submenu();
}

void WindowWorkspaces::start_thank_you_full_auto() {
  shown<ThankYouWorkspace>(pages_, "感謝函畫面已關閉").start_full_auto();
}

void WindowWorkspaces::open_referral() {
  pages_.open_workspace("referral");
}

void WindowWorkspaces::fill_referral(const std::vector<std::string>& members,
                                     const std::vector<automation::PartnerKey>& partners,
                                     const std::string& template_label) {
  auto& page = shown<ReferralWorkspace>(pages_, "引薦單畫面已關閉");
  tick_exactly(page.members(), members);
  CrossChapterPartners& cross = page.partners();
  // The loop below only ticks, so without this the partners of an earlier filling would stay
  // selected.
  cross.set_all_partners(false);
  for (const automation::PartnerKey& key : partners)
    cross.set_partner_checked(PartnerKey{key[0], key[1], key[2]}, true);
  page.set_template_choice(template_label);
}

void WindowWorkspaces::open_one_to_one() {
  pages_.open_workspace("one_to_one");
}

void WindowWorkspaces::fill_one_to_one(const std::vector<std::string>& members,
                                       const std::string& topic_label) {
  auto& page = shown<OneToOneWorkspace>(pages_, "一對一畫面已關閉");
  tick_exactly(page.members(), members);
  // An empty topic leaves the page's choice as it is, unlike fill_referral, which passes its label
  // on even when empty.
  if (!topic_label.empty()) page.set_topic_choice(topic_label);
}

void WindowWorkspaces::submit_one_to_one() {
  shown<OneToOneWorkspace>(pages_, "一對一畫面已關閉").o2o_submit_batch();
}

}  // namespace kestrano::app
