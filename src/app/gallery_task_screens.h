#pragma once
// The gallery's referral and one-to-one screens, on a fake portal session holding the
// gallery's chapter (gallery_task_fixtures).
#include "app/gallery_support.h"

namespace kestrano::testing {
class FakePortal;
}

namespace kestrano::app {

class BNIApp;

// Signs in on a fake portal, shoots both workspaces and leaves the shell signed out on the
// dashboard, its message boxes as they were.
void shoot_task_workspaces(BNIApp& shell, const GalleryCamera& camera);

// Each workspace's screens, on the session over `portal` (its search results set).
void shoot_referral_screens(BNIApp& shell, testing::FakePortal& portal,
                            const GalleryCamera& camera);
void shoot_one_to_one_screens(BNIApp& shell, const GalleryCamera& camera);

// Shared by both: the tab `index` of the QTabWidget `name` under `screen`.
void select_tab(QWidget* screen, const char* name, int index);
// Runs the search of a cross-chapter tab as a member would, and waits for its results.
void search_partners(QWidget* tab, const char* last_name);
// Scrolls the page holding the widget `name` under `screen` so that it starts at the top.
void scroll_to(QWidget* screen, const char* name);

}  // namespace kestrano::app
