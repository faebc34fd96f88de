#pragma once
#include <memory>

#include "app/portal_session.h"

namespace kestrano::app {

// The sign-in used by the program; null while no portal automation is built in.
std::shared_ptr<SessionOpener> make_session_opener();

}  // namespace kestrano::app
