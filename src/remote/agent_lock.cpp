#include "remote/agent_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "core/logging.h"
#include "remote/errors.h"

namespace kestrano::remote {

AgentLock::AgentLock(const std::filesystem::path& data_dir) {
  const std::filesystem::path file = data_dir / AGENT_LOCK_FILENAME;
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    logging::get(logging::REMOTE)->warn("cannot open the agent lock: errno {}", errno);
    throw RemoteAgentError("無法建立遠端代理鎖定檔");
  }
  // flock belongs to the open file, so a second loop in this same process is refused too.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
    throw RemoteAgentError("這台電腦已有另一個遠端代理在執行");
  }
}

AgentLock::~AgentLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kestrano::remote
