#pragma once
// Background operation's operating-system side: the run started by the start-at-log-in item,
// keeping the computer awake, and the start-at-log-in item itself. Every form is plain text and
// process work, built and tested on every platform; `platform_*` picks this system's form.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrano::automation {

// BNI_BACKGROUND is "1": this run was started by the start-at-log-in item.
bool is_launched_in_background();

class SleepInhibitor {
 public:
  virtual ~SleepInhibitor() = default;
  // True only while the computer is really kept awake.
  virtual bool start() = 0;
  virtual bool stop() = 0;
  virtual bool is_active() const = 0;
};

struct AutostartResult {
  bool ok = false;
  // Translated, for the member.
  std::string message;
};

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual bool is_enabled() const = 0;
  virtual AutostartResult install() = 0;
  virtual AutostartResult uninstall() = 0;
};

// The executable that the start-at-log-in item starts: $APPIMAGE when set, else this program's
// absolute path.
std::string launch_executable();

// Linux: $XDG_CONFIG_HOME/autostart/kestrano.desktop (~/.config when unset).
std::filesystem::path desktop_autostart_file();
// The Desktop Entry text for `exe` (Exec quoted by the Desktop Entry rules, '%' as "%%").
std::string desktop_entry_text(const std::string& exe);
class DesktopEntryAutostart : public Autostart {
 public:
  DesktopEntryAutostart(std::filesystem::path file, std::string exe);
  bool is_enabled() const override;
  AutostartResult install() override;
  AutostartResult uninstall() override;

 private:
  std::filesystem::path file_;
  std::string exe_;
};

// macOS: the launch agent app.kestrano.Kestrano.
inline constexpr const char* LAUNCH_AGENT_LABEL = "app.kestrano.Kestrano";
std::string launch_agent_plist(const std::vector<std::string>& arguments,
                               const std::string& log_path);
// Runs a command with a time limit; returns the exit code (-1 when it could not run).
using RunCommand = std::function<int(const std::vector<std::string>& argv, int timeout_seconds)>;
class LaunchAgentAutostart : public Autostart {
 public:
  LaunchAgentAutostart(std::filesystem::path home, std::string exe, RunCommand run);
  bool is_enabled() const override;
  AutostartResult install() override;
  AutostartResult uninstall() override;

 private:
  std::filesystem::path home_;
  std::string exe_;
  RunCommand run_;
};

// Windows: Kestrano.lnk in the Startup folder, made by PowerShell's shell shortcut object.
std::string shortcut_powershell(const std::string& exe, const std::vector<std::string>& arguments,
                                const std::filesystem::path& shortcut);
class StartupShortcutAutostart : public Autostart {
 public:
  StartupShortcutAutostart(std::filesystem::path appdata, std::string exe, RunCommand run);
  bool is_enabled() const override;
  AutostartResult install() override;
  AutostartResult uninstall() override;

 private:
  std::filesystem::path appdata_;
  std::string exe_;
  RunCommand run_;
};

// macOS: `caffeinate -i -w <pid>` as a child process.
using SpawnProcess = std::function<int(const std::vector<std::string>& argv)>;  // pid or -1
using ProcessAlive = std::function<bool(int pid)>;
using KillProcess = std::function<void(int pid)>;
class CaffeinateInhibitor : public SleepInhibitor {
 public:
  CaffeinateInhibitor(SpawnProcess spawn, ProcessAlive alive, KillProcess kill);
  bool start() override;
  bool stop() override;
  bool is_active() const override;

 private:
  SpawnProcess spawn_;
  ProcessAlive alive_;
  KillProcess kill_;
  int pid_ = -1;
};

// Windows: SetThreadExecutionState, passed in (false when the call failed).
inline constexpr unsigned ES_CONTINUOUS_FLAG = 0x80000000u;
inline constexpr unsigned ES_SYSTEM_REQUIRED_FLAG = 0x00000001u;
using SetExecutionState = std::function<bool(unsigned flags)>;
class ExecutionStateInhibitor : public SleepInhibitor {
 public:
  explicit ExecutionStateInhibitor(SetExecutionState call);
  bool start() override;
  bool stop() override;
  bool is_active() const override { return active_; }

 private:
  SetExecutionState call_;
  bool active_ = false;
};

// This system's start-at-log-in form (the Desktop Entry on Linux).
std::unique_ptr<Autostart> platform_autostart();

}  // namespace kestrano::automation
