#pragma once
#include <optional>
#include <stdexcept>
#include <string>

namespace kestrano::remote {

// An error of the remote-control subsystem; the message is meant for the member.
class RemoteAgentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An error with a short machine-readable code (reported to the relay, shown in brackets) and
// the HTTP status when one was involved.
class RemoteAPIError : public RemoteAgentError {
 public:
  RemoteAPIError(std::string code, const std::string& message,
                 std::optional<int> status = std::nullopt)
      : RemoteAgentError(message), code_(std::move(code)), status_(status) {}
  const std::string& code() const { return code_; }
  std::optional<int> status() const { return status_; }

 private:
  std::string code_;
  std::optional<int> status_;
};

}  // namespace kestrano::remote
