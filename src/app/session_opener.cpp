#include "app/session_opener.h"

namespace kestrano::app {

std::shared_ptr<SessionOpener> make_session_opener() {
  return nullptr;
}

}  // namespace kestrano::app
