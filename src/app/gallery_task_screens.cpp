/*
 * Sets up a signed-in shell for the referral and one-to-one pictures and puts it back afterwards.
 * shoot_task_workspaces stores the fixtures before it takes the settings snapshot for the fake
 * client, then hands over to a function for each workspace. The helpers above it drive a screen
 * through the object names of its widgets.
 */
#include "app/gallery_task_screens.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include "app/bni_app.h"
#include "app/cross_chapter_partners.h"
#include "app/gallery_task_fixtures.h"
#include "app/localize.h"
#include "app/navigator.h"
#include "app/portal_service.h"
#include "app/scrollable_frame.h"
#include "app/settings.h"
#include "support/fake_portal.h"

namespace kestrano::app {

void select_tab(QWidget* screen, const char* name, int index) {
  if (auto* tabs = screen->findChild<QTabWidget*>(QString::fromLatin1(name)))
    tabs->setCurrentIndex(index);
}

void search_partners(QWidget* tab, const char* last_name) {
  auto* partners = qobject_cast<CrossChapterPartners*>(tab);
  auto* surname = tab->findChild<QLineEdit*>(QStringLiteral("crossLastNameEdit"));
  if (partners == nullptr || surname == nullptr) return;
  surname->setText(qs(last_name));
  partners->cr_cross_search();
  // The button numbered 0 serves as the sign that results have arrived. settle_until has a limit,
  // so a search that finds nothing still returns.
  settle_until([tab] {
    return tab->findChild<QPushButton*>(QStringLiteral("crossAddButton_0")) != nullptr;
  });
}

void scroll_to(QWidget* screen, const char* name) {
  QWidget* target = screen->findChild<QWidget*>(QString::fromLatin1(name));
  // Climbs from the target to the nearest scrollable frame. An unknown name leaves target null, so
  // the loop is skipped and nothing scrolls.
  for (QWidget* w = target; w != nullptr; w = w->parentWidget()) {
    auto* page = dynamic_cast<ScrollableFrame*>(w);
    if (page == nullptr) continue;
    page->vertical_bar()->setValue(target->mapTo(page->content(), QPoint(0, 0)).y());
    return;
  }
}

void shoot_task_workspaces(BNIApp& shell, const GalleryCamera& camera) {
  gallery::store_task_fixtures(shell.settings());
  testing::FakePortal portal;
  portal.cross_chapter_results = gallery::cross_search_results();
  // Questions are answered yes and notes taken as read: nobody is there to press a button.
  const auto boxes = shell.seams().show_box;
  shell.seams().show_box = [](BoxKind kind, const std::string&, const std::string&) {
    return kind == BoxKind::Question || kind == BoxKind::QuestionCancel ? BoxAnswer::Yes
                                                                        : BoxAnswer::Ok;
  };
  shell.portal().adopt(portal.make_client(shell.settings().snapshot()));
  shoot_referral_screens(shell, portal, camera);
  shoot_one_to_one_screens(shell, camera);
  // The client goes before the portal it reports to.
  shell.portal().sign_out();
  // The fake portal is a local of this function, so work still running has to end before it is
  // destroyed.
  settle_until([&] { return !shell.portal().busy(); });
  shell.seams().show_box = boxes;
  shell.pages().show_dashboard();
}

}  // namespace kestrano::app
