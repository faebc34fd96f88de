#pragma once
// Practice mode's portal: the local simulator (kestrano-sim) started as a child of this run on a
// free loopback port. The child ends with the program, also when the program is killed.
#include <QObject>
#include <QProcess>
#include <string>

namespace kestrano::app {

// The simulator's own account, filled in on the practice sign-in screen.
inline constexpr const char* PRACTICE_EMAIL = "member@example.com";
inline constexpr const char* PRACTICE_PASSWORD = "kestrano-demo";

class PracticeSimulator : public QObject {
  Q_OBJECT

 public:
  explicit PracticeSimulator(QObject* parent = nullptr);
  ~PracticeSimulator() override;

  // Starts the simulator and waits (at most `timeout_ms`) until it answers; false with the
  // reason in `error`.
  bool start(std::string& error, int timeout_ms = 10000);
  void stop();
  bool running() const { return process_.state() != QProcess::NotRunning; }
  qint64 pid() const { return process_.processId(); }

  // "http://127.0.0.1:<port>".
  const std::string& base_url() const { return base_url_; }
  // The portal address the sign-in starts from.
  std::string sign_in_url() const { return base_url_ + "/web/dashboard"; }
  // Back to the simulator's default scenario; false with the reason in `error`.
  bool reset_data(std::string& error);

  // The simulator beside this program (installed), or in the build tree; empty when neither.
  static std::string find_executable();

 private:
  QProcess process_;
  std::string base_url_;
  int port_ = 0;
};

}  // namespace kestrano::app
