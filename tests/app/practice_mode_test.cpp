// Practice mode: the simulator as a child of the program, ended with it however it ends, and a
// data folder of its own.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>

#include "app/practice_simulator.h"
#include "app_support.h"

namespace kestrano::app {
namespace {

namespace fs = std::filesystem;

// Running: a process that ended but was not reaped yet (a zombie) does not count.
bool alive(qint64 pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string id, comm, state;
  return pid > 0 && (stat >> id >> comm >> state) && state != "Z";
}

// The children of `parent` whose program is kestrano-sim.
std::vector<qint64> simulators_of(qint64 parent) {
  std::vector<qint64> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    qint64 ppid = 0;
    if (!(stat >> pid >> comm >> state >> ppid)) continue;
    if (ppid == parent && comm == "(kestrano-sim)") out.push_back(std::stoll(pid));
  }
  return out;
}

TEST(PracticeSimulator, StartsAnswersResetsAndStops) {
  testing::qapp();
  PracticeSimulator sim;
  std::string error;
  ASSERT_TRUE(sim.start(error)) << error;
  EXPECT_NE(sim.base_url().find("http://127.0.0.1:"), std::string::npos) << sim.base_url();
  EXPECT_TRUE(sim.reset_data(error)) << error;
  const qint64 pid = sim.pid();
  sim.stop();
  EXPECT_FALSE(alive(pid));
  EXPECT_FALSE(sim.reset_data(error));
  EXPECT_FALSE(error.empty());
}

#ifdef __linux__
TEST(PracticeMode, TheProgramKilledOutrightTakesItsSimulatorWithItAndLeavesTheMembersFolder) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const fs::path root(home.path().toStdString());
  testing::write_text(root / "Kestrano-practice" / "config.yaml", "app:\n  language: en\nlogin: {}\n");
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QStringLiteral(KESTRANO_DESKTOP_EXE), {QStringLiteral("--demo")});
  ASSERT_TRUE(program.waitForStarted(10'000));
  std::vector<qint64> sims;
  ASSERT_TRUE(testing::wait_until(
      [&] { return !(sims = simulators_of(program.processId())).empty(); }, 20'000));
  // Pointed at the child for this run, in the practice folder only.
  ASSERT_TRUE(testing::wait_until(
      [&] {
        return testing::file_text(root / "Kestrano-practice" / "config.yaml").find("127.0.0.1") !=
               std::string::npos;
      },
      20'000));
  EXPECT_FALSE(fs::exists(root / "Kestrano")) << "the member's own folder is never made";

  ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
  program.waitForFinished(10'000);
  EXPECT_TRUE(testing::wait_until([&] { return !alive(sims.front()); }, 10'000))
      << "kestrano-sim " << sims.front() << " outlived the program";
}
#endif

}  // namespace
}  // namespace kestrano::app
