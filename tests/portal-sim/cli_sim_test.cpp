// The stand-alone simulator as a separate process: first line is the address, SIGTERM stops it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim_http.h"

extern char** environ;

namespace kestrano::sim::test {
namespace {

// kestrano-sim, and its alias kestrano-cli sim.
TEST(CliSimTest, PrintsItsAddressServesTheSignInPageAndStopsOnSigterm) {
  const std::vector<std::vector<std::string>> commands = {
      {KESTRANO_SIM_PATH, "--port", "0"}, {KESTRANO_CLI_PATH, "sim", "--port", "0"}};
  // The loop copies each command because argv below needs writable char pointers into its strings,
  // and the copy must outlive the spawn call.
  for (auto command : commands) {
    SCOPED_TRACE(command[0]);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe. Its inherited read end is closed, so only this
    // process reads it.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, command[0].c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* stream = ::fdopen(out[0], "r");
    char line[256] = {};
    // This blocks until the child prints a line. A child that exits first gives end of file and a
    // null result, because the parent has already closed its own write end.
    ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
    std::string base(line);
    base.erase(base.find_last_not_of("\r\n") + 1);
    // rfind limited to position 0 is a prefix test, so the port is what follows the last colon.
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
    int port_number = std::stoi(base.substr(base.rfind(':') + 1));
    EXPECT_GT(port_number, 0);

    httplib::Client c("127.0.0.1", port_number);
    auto res = c.Get("/web/dashboard");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("type=\"password\""), std::string::npos);
    EXPECT_FALSE(sign_in(c).empty());

    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A process ended by SIGTERM's default action would not count as exited, so this proves the
    // signal was handled and led to a normal exit.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::fclose(stream);
  }
}

}  // namespace
}  // namespace kestrano::sim::test
