#pragma once
#include <filesystem>

#include "core/paths.h"

namespace kestrano::remote {

inline constexpr const char* AGENT_LOCK_FILENAME = "remote_agent.lock";

// Held by a running agent loop (the desktop's or the command line's): two loops on one data
// folder share one device token and would run two jobs at once.
class AgentLock {
 public:
  // Throws RemoteAgentError "這台電腦已有另一個遠端代理在執行" when another loop holds it.
  explicit AgentLock(const std::filesystem::path& data_dir = user_data_dir());
  ~AgentLock();
  AgentLock(const AgentLock&) = delete;
  AgentLock& operator=(const AgentLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace kestrano::remote
