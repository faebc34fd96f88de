#pragma once
// What every gallery screen needs besides the screen itself: waiting for the event loop to
// catch up, and taking pictures of windows that open over the main one.
#include <QPixmap>
#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace kestrano::app {

// Runs the event loop until `done` holds (at most 5 s), then a little longer so that what
// it queued is painted too.
void settle_until(const std::function<bool()>& done);

// `window` with `popup` drawn over it where it stands: a calendar as the member sees it.
QPixmap grab_with_popup(QWidget* window, QWidget* popup);

// Calls `open`, which runs a modal window named `name` (exec); `act` gets that window once it
// shows and must close it, or the gallery waits on it for ever.
void while_modal_open(const char* name, const std::function<void(QWidget*)>& act,
                      const std::function<void()>& open);

// How the screens of a workspace reach the gallery's files.
struct GalleryCamera {
  // Renders `widget` as `screen` in every language, switched live; `adapt` (may be empty)
  // runs after each switch, before the picture.
  std::function<void(QWidget* widget, const std::string& screen,
                     const std::function<void()>& adapt)>
      shoot;
  // The same with the picture `grab` makes.
  std::function<void(const std::function<QPixmap()>& grab, const std::string& screen)> shoot_image;
  // Saves `widget` as `screen` in `locale` as it stands.
  std::function<void(QWidget* widget, const std::string& screen, std::string_view locale)> save;
};

}  // namespace kestrano::app
