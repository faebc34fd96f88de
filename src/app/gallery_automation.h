#pragma once
// The gallery's automation screens: the background mode page, the schedule list, a schedule's
// details, its editor for each task and the schedule guide.
#include "app/gallery_support.h"

namespace kestrano::app {

class BNIApp;

// Before any screen is built: a background mode without a notification area (the tray switch
// reads the same everywhere), with the start-at-log-in item on and no sleep lock, and the
// schedule clock held on a Sunday morning no entry of the gallery is due in, so that the clock
// never starts a task and the next runs shown are always the same.
void prepare_gallery_automation(BNIApp& shell);

// Writes the gallery's four schedules and shoots the screens; leaves the dashboard shown.
void shoot_automation_screens(BNIApp& shell, const GalleryCamera& camera);

}  // namespace kestrano::app
