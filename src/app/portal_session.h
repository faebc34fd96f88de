#pragma once
// The shell's view of a signed-in portal session, kept behind a small interface so that the
// sign-in screen can be driven without a browser.
#include <memory>
#include <string>

#include "core/config_store.h"

namespace kestrano::app {

class PortalSession {
 public:
  virtual ~PortalSession() = default;
  // Closes the browser; may throw, callers ignore the failure.
  virtual void close() = 0;
};

// The outcome of one sign-in attempt. On failure `session` is null and `stage` says where it
// stopped ("browser", "login", or anything else).
struct SignInResult {
  std::shared_ptr<PortalSession> session;
  std::string stage;
  std::string browser_error;
};

class SessionOpener {
 public:
  virtual ~SessionOpener() = default;
  // Runs on a worker thread: signs in a new portal client on a copy of `config`.
  virtual SignInResult sign_in(ConfigMap& config, const std::string& email,
                               const std::string& password) = 0;
};

// The member-facing text of a failed sign-in.
std::string sign_in_error_text(const SignInResult& result);

}  // namespace kestrano::app
