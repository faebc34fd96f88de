/*
 * Checks how the program recognises a background launch, registers itself to start at log-in and
 * keeps the machine awake. The text builders for the desktop entry, launch agent and Startup
 * shortcut are compared with golden files or literal lines. The autostart classes then run in
 * temporary folders, so install, is_enabled and uninstall are judged by the files they leave
 * behind and the messages they return. Commands and system calls go through injected callables,
 * which lets the macOS and Windows variants be tested on a Linux host.
 */
#include "automation/background.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "locale_fixture.h"
#include "support/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kestrano::automation {
namespace {

namespace fs = std::filesystem;
using testing::file_text;
using testing::ScopedEnv;
using testing::write_text;

const fs::path FIXTURES = KESTRANO_TEST_FIXTURES;
// Everything a path can hold that a launcher or a shell would read otherwise.
const std::string AWKWARD_EXE = "/home/ana/My Apps/it's \"Kestrano\" 100%$&\\bin/kestrano";
// Backslashes are separators here. The apostrophe matters most, since it would end a single-quoted
// PowerShell string; a double quote cannot occur in a real Windows file name but still exercises
// the quoting.
const std::string AWKWARD_WINDOWS_EXE =
    "C:\\Users\\O'Brien\\My \"Apps\" 100%$&\\Kestrano\\kestrano.exe";

// An empty fixture is reported by name here. The check is not fatal, because a fatal gtest
// assertion cannot be used in a function that returns a value, so the caller's comparison still
// runs.
std::string golden(const char* name) {
  std::string text = file_text(FIXTURES / name);
  EXPECT_FALSE(text.empty()) << name;
  return text;
}

// Returns the value after the first Exec key that starts a line. The search for the end begins at
// start + 1, or it would find the newline already matched. The 6 is the length of that newline
// plus "Exec=": in "X\nExec=k\n" start is 1 and end is 8, so the result is one character from
// index 7, "k".
std::string exec_line(const std::string& entry) {
  const auto start = entry.find("\nExec=");
  if (start == std::string::npos) return {};
  const auto end = entry.find('\n', start + 1);
  return entry.substr(start + 6, end - start - 6);
}

TEST(Background, LaunchedInBackgroundOnlyWhenTheMarkerIsOne) {
  struct Case {
    const char* value;
    bool expected;
  };
  // The value must match exactly: " 1" shows that blanks are not trimmed, and "true" is no
  // synonym. The null case leaves the variable unset.
  for (const Case c : {Case{"1", true}, Case{"0", false}, Case{"", false}, Case{"true", false},
                       Case{" 1", false}, Case{nullptr, false}}) {
    ScopedEnv marker("BNI_BACKGROUND", c.value);
    EXPECT_EQ(is_launched_in_background(), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST(Background, LaunchExecutableIsTheAppImageOrThisProgram) {
  {
    // The AppImage runtime sets APPIMAGE to the image file itself. The running binary then sits in
    // a temporary mount that is gone after exit, so its own path would be useless for a later
    // log-in.
    ScopedEnv image("APPIMAGE", "/opt/Kestrano.AppImage");
    EXPECT_EQ(launch_executable(), "/opt/Kestrano.AppImage");
  }
  // The cast gives both list elements the type const char*; with a bare nullptr the element type
  // could not be deduced. An empty variable has to behave like an unset one.
  for (const char* value : {"", static_cast<const char*>(nullptr)}) {
    ScopedEnv image("APPIMAGE", value);
    const fs::path exe = launch_executable();
    EXPECT_TRUE(exe.is_absolute()) << exe;
    EXPECT_EQ(exe, fs::canonical("/proc/self/exe"));
  }
}

TEST(DesktopEntry, FileFollowsXdgConfigHome) {
  // HOME is fixed for the whole test because the fallback path is built from it whenever
  // XDG_CONFIG_HOME is empty or unset.
  ScopedEnv home("HOME", "/home/ana");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(desktop_autostart_file(), fs::path("/cfg/autostart/kestrano.desktop"));
  }
  for (const char* value : {"", static_cast<const char*>(nullptr)}) {
    ScopedEnv xdg("XDG_CONFIG_HOME", value);
    EXPECT_EQ(desktop_autostart_file(), fs::path("/home/ana/.config/autostart/kestrano.desktop"));
  }
}

TEST(DesktopEntry, GoldenTextForAnAwkwardPath) {
  EXPECT_EQ(desktop_entry_text(AWKWARD_EXE), golden("kestrano.desktop"));
}

// Raw strings show the Exec value as it stands in the file, where two layers of escaping add up.
// Inside quotes a dollar sign gets one backslash, and the desktop file's own string escaping
// doubles it, giving \\$. A single backslash becomes two and then four. A percent sign is doubled
// because it starts a field code, but does not call for quotes by itself. The env prefix sets the
// marker that is_launched_in_background reads.
TEST(DesktopEntry, QuotesOnlyWhatNeedsQuotes) {
  struct Case {
    std::string exe;
    std::string exec;
  };
  const Case cases[] = {
      {"/opt/kestrano/kestrano", R"(env BNI_BACKGROUND=1 /opt/kestrano/kestrano)"},
      {"/opt/kestrano-1.2_x+y/k@", R"(env BNI_BACKGROUND=1 /opt/kestrano-1.2_x+y/k@)"},
      {"/opt/100%/k", R"(env BNI_BACKGROUND=1 /opt/100%%/k)"},
      {"/my apps/k", R"(env BNI_BACKGROUND=1 "/my apps/k")"},
      {"/a\tb/k", R"(env BNI_BACKGROUND=1 "/a\tb/k")"},
      {"/a\nb/k", R"(env BNI_BACKGROUND=1 "/a\nb/k")"},
      {"/a$b", R"(env BNI_BACKGROUND=1 "/a\\$b")"},
      {"/a`b", R"(env BNI_BACKGROUND=1 "/a\\`b")"},
      {"/a\"b", R"(env BNI_BACKGROUND=1 "/a\\"b")"},
      {"/a\\b", R"(env BNI_BACKGROUND=1 "/a\\\\b")"},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_line(desktop_entry_text(c.exe)), c.exec) << c.exe;
  // These characters force the quotes but need no escape within them, so the path must appear
  // unchanged between the quotes.
  for (char reserved : std::string("'><~|&;*?#()")) {
    // The std::string conversion is needed: adding a char to a string literal would move the
    // pointer instead of appending.
    const std::string exe = std::string("/a") + reserved + "b";
    EXPECT_EQ(exec_line(desktop_entry_text(exe)), "env BNI_BACKGROUND=1 \"" + exe + "\"") << exe;
  }
}

TEST(DesktopEntry, PassesDesktopFileValidate) {
  // The validator is an optional tool, so a machine without it skips the test instead of failing.
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "desktop-file-validate is not installed";
  // This must exist before desktop_autostart_file() is called, since that function reads the
  // environment to choose the folder.
  testing::ScopedConfigHome config_home;
  DesktopEntryAutostart autostart(desktop_autostart_file(), AWKWARD_EXE);
  ASSERT_TRUE(autostart.install().ok);
  const fs::path file = config_home.path() / "autostart" / "kestrano.desktop";
  const fs::path report = config_home.path() / "validate.txt";
  // The order of the redirections matters: standard output goes to the report first, then standard
  // error joins it. The other way round, errors would miss the report.
  const std::string command =
      "desktop-file-validate '" + file.string() + "' >'" + report.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  // The exit code means something only after a normal exit, so a validator killed by a signal
  // stops the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << file_text(report);
  // An empty report is required as well, because a warning could be printed while the status stays
  // zero.
  EXPECT_EQ(file_text(report), "");
}

// gtest builds a new fixture object for each test, so the files one test leaves in dir_ do not
// reach the next.
class AutostartTest : public SourceLocaleTest {
 protected:
  testing::TempDir dir_;
};

TEST_F(AutostartTest, DesktopEntryInstallsAndUninstalls) {
  // Neither "config" nor "autostart" exists yet, so install has to create the missing parents.
  const fs::path file = dir_.path() / "config" / "autostart" / "kestrano.desktop";
  DesktopEntryAutostart autostart(file, "/opt/kestrano/kestrano");
  EXPECT_FALSE(autostart.is_enabled());

  const AutostartResult installed = autostart.install();
  EXPECT_TRUE(installed.ok);
  EXPECT_EQ(installed.message, "已啟用,下次登入會自動啟動 (路徑: " + file.string() + ")");
  EXPECT_EQ(file_text(file), desktop_entry_text("/opt/kestrano/kestrano"));
  EXPECT_TRUE(autostart.is_enabled());

  // The second round finds no file and must still report success with the same message:
  // uninstalling is idempotent.
  for (int round = 0; round < 2; ++round) {
    const AutostartResult removed = autostart.uninstall();
    EXPECT_TRUE(removed.ok) << round;
    EXPECT_EQ(removed.message, "已停用開機自動啟動");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(autostart.is_enabled());
  }
}

// The file's presence is not enough for is_enabled; its content counts too. Hidden=true or the
// GNOME key set to false turns the entry off, with or without blanks around the equals sign. Only
// keys of the [Desktop Entry] group count, so Hidden=true under an action group leaves it enabled.
TEST_F(AutostartTest, DesktopEntryTurnedOffByTheDesktopIsNotEnabled) {
  struct Case {
    const char* extra;
    bool enabled;
  };
  const Case cases[] = {
      {"", true},
      {"Hidden=true\n", false},
      {"Hidden = true\n", false},
      {"Hidden=false\n", true},
      {"X-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Action quit]\nHidden=true\n", true},
  };
  const fs::path file = dir_.path() / "kestrano.desktop";
  DesktopEntryAutostart autostart(file, "/opt/kestrano/kestrano");
  for (const auto& c : cases) {
    std::string text = "[Desktop Entry]\nType=Application\nName=Kestrano\nExec=kestrano\n";
    write_text(file, text + c.extra);
    EXPECT_EQ(autostart.is_enabled(), c.enabled) << c.extra;
  }
  // A folder under the entry's name exists but cannot be read as a desktop entry, so it must count
  // as not enabled.
  fs::remove(file);
  fs::create_directories(file);
  EXPECT_FALSE(autostart.is_enabled());
}

TEST_F(AutostartTest, DesktopEntryFailuresAreReported) {
  // A regular file in the place of a parent folder makes creating the path fail for any user, even
  // root, which missing write permission would not.
  write_text(dir_.path() / "blocker", "x");
  DesktopEntryAutostart unwritable(dir_.path() / "blocker" / "autostart" / "kestrano.desktop",
                                   "/opt/kestrano/kestrano");
  const AutostartResult installed = unwritable.install();
  EXPECT_FALSE(installed.ok);
  // rfind with position 0 can match only at the start, so this is a prefix test. The reason that
  // follows the prefix is left open.
  EXPECT_EQ(installed.message.rfind("寫入自動啟動檔失敗: ", 0), 0u) << installed.message;

  // A folder under the file's name with something in it cannot be removed as a file.
  const fs::path stuck = dir_.path() / "stuck.desktop";
  write_text(stuck / "inside", "x");
  const AutostartResult removed = DesktopEntryAutostart(stuck, "k").uninstall();
  EXPECT_FALSE(removed.ok);
  EXPECT_EQ(removed.message.rfind("刪除自動啟動檔失敗: ", 0), 0u) << removed.message;
  // A failed uninstall must not have deleted the folder's content, so removal must not be
  // recursive.
  EXPECT_TRUE(fs::exists(stuck / "inside"));
}

TEST_F(AutostartTest, DesktopEntryMessagesAreTranslated) {
  // The fixture's TearDown puts the source language back, so this change does not leak into later
  // tests.
  i18n::set_locale("en");
  write_text(dir_.path() / "blocker", "x");
  const AutostartResult failed =
      DesktopEntryAutostart(dir_.path() / "blocker" / "k.desktop", "k").install();
  EXPECT_EQ(failed.message.rfind("Writing the start-at-log-in file failed: ", 0), 0u)
      << failed.message;
  EXPECT_EQ(DesktopEntryAutostart(dir_.path() / "none.desktop", "k").uninstall().message,
            i18n::tr("已停用開機自動啟動"));
  // Guards the comparison above: if the translation were missing and tr gave back its key, that
  // check would pass with untranslated text.
  EXPECT_NE(i18n::tr("已停用開機自動啟動"), "已停用開機自動啟動");
}

// The second and third arguments bring in <, > and &, which XML text must carry as entities, next
// to the path's quotes and backslash.
TEST(LaunchAgent, GoldenPlistForAnAwkwardPath) {
  EXPECT_EQ(launch_agent_plist({AWKWARD_EXE, "--from", "<login> & more"},
                               "/Users/ana/Library/Logs/kestrano-autostart.log"),
            golden("kestrano.plist"));
}

// The defaulted comparison lets a test match a whole list of calls, arguments and timeouts
// together, in one EXPECT_EQ.
struct Call {
  std::vector<std::string> argv;
  int timeout;
  bool operator==(const Call&) const = default;
};

// A command runner that records what it was asked and answers `code`.
struct FakeRunner {
  std::vector<Call> calls;
  int code = 0;
  std::function<void()> effect;
  // The returned callable holds a pointer to this runner, so the runner must outlive every object
  // given it. In return, a change to code or effect after construction applies to the next call.
  RunCommand run() {
    return [this](const std::vector<std::string>& argv, int timeout) {
      calls.push_back({argv, timeout});
      // Calling an empty std::function throws, so tests that set no effect depend on this check.
      if (effect) effect();
      return code;
    };
  }
};

TEST_F(AutostartTest, LaunchAgentInstallsAndUnloadsOnUninstall) {
  FakeRunner runner;
  const fs::path home = dir_.path() / "ana";
  LaunchAgentAutostart agent(home, AWKWARD_EXE, runner.run());
  const fs::path plist = home / "Library" / "LaunchAgents" / "app.kestrano.Kestrano.plist";
  EXPECT_FALSE(agent.is_enabled());

  const AutostartResult installed = agent.install();
  EXPECT_TRUE(installed.ok);
  EXPECT_EQ(installed.message, "已啟用,下次登入會自動啟動 (路徑: " + plist.string() + ")");
  EXPECT_EQ(file_text(plist),
            launch_agent_plist({AWKWARD_EXE},
                               (home / "Library" / "Logs" / "kestrano-autostart.log").string()));
  EXPECT_TRUE(agent.is_enabled());
  // Installing only writes the plist. No launchctl command is run, and the agent takes effect at
  // the next log-in.
  EXPECT_TRUE(runner.calls.empty());

  // launchctl's answer does not matter: the agent is gone once the file is.
  runner.code = -1;
  const AutostartResult removed = agent.uninstall();
  EXPECT_TRUE(removed.ok);
  EXPECT_EQ(removed.message, "已停用開機自動啟動");
  EXPECT_EQ(runner.calls, (std::vector<Call>{{{"launchctl", "unload", plist.string()}, 5}}));
  EXPECT_FALSE(fs::exists(plist));
  EXPECT_FALSE(agent.is_enabled());

  // With the plist already gone, uninstall succeeds without asking launchctl again, so the count
  // stays at one.
  EXPECT_TRUE(agent.uninstall().ok);
  EXPECT_EQ(runner.calls.size(), 1u);
}

TEST_F(AutostartTest, LaunchAgentFailuresAreReported) {
  FakeRunner runner;
  // The home folder is a regular file here, so Library/LaunchAgents cannot be created below it.
  write_text(dir_.path() / "file-home", "x");
  const AutostartResult installed =
      LaunchAgentAutostart(dir_.path() / "file-home", "k", runner.run()).install();
  EXPECT_FALSE(installed.ok);
  EXPECT_EQ(installed.message.rfind("寫 plist 失敗: ", 0), 0u) << installed.message;

  const fs::path home = dir_.path() / "ana";
  // Puts a non-empty folder where the plist should be, which makes removing it as a file fail.
  write_text(home / "Library" / "LaunchAgents" / "app.kestrano.Kestrano.plist" / "inside", "x");
  const AutostartResult removed = LaunchAgentAutostart(home, "k", runner.run()).uninstall();
  EXPECT_FALSE(removed.ok);
  EXPECT_EQ(removed.message.rfind("刪除 plist 失敗: ", 0), 0u) << removed.message;
}

TEST(StartupShortcut, GoldenPowerShellForAnAwkwardPath) {
  const fs::path shortcut =
      "C:\\Users\\O'Brien\\AppData\\Roaming\\Microsoft\\Windows\\Start "
      "Menu\\Programs\\Startup\\Kestrano.lnk";
  std::string expected = golden("shortcut.ps1");
  // The fixture ends with a newline and the generated script does not, so exactly one is removed.
  // The empty check comes first because back() on an empty string is undefined.
  if (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(shortcut_powershell(AWKWARD_WINDOWS_EXE, {"--background", "it's"}, shortcut), expected);
}

TEST_F(AutostartTest, StartupShortcutIsMadeByPowerShell) {
  FakeRunner runner;
  const fs::path appdata = dir_.path() / "Roaming";
  const fs::path shortcut =
      appdata / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup" / "Kestrano.lnk";
  // Plays the part of PowerShell, which would create the shortcut. Without it the fake would
  // report success and leave no file for is_enabled and uninstall to work on.
  runner.effect = [&] { write_text(shortcut, "lnk"); };
  StartupShortcutAutostart autostart(appdata, AWKWARD_WINDOWS_EXE, runner.run());
  EXPECT_FALSE(autostart.is_enabled());

  const AutostartResult installed = autostart.install();
  EXPECT_TRUE(installed.ok);
  EXPECT_EQ(installed.message, "已啟用,下次登入會自動啟動 (捷徑: " + shortcut.string() + ")");
  // The script text itself is covered by the golden test; this checks how it is handed to
  // PowerShell, with no extra program arguments.
  const std::vector<std::string> argv = {"powershell", "-NoProfile", "-Command",
                                         shortcut_powershell(AWKWARD_WINDOWS_EXE, {}, shortcut)};
  EXPECT_EQ(runner.calls, (std::vector<Call>{{argv, 10}}));
  EXPECT_TRUE(autostart.is_enabled());

  const AutostartResult removed = autostart.uninstall();
  EXPECT_TRUE(removed.ok);
  EXPECT_EQ(removed.message, "已停用開機自動啟動");
  EXPECT_FALSE(fs::exists(shortcut));
  // The Startup folder is shared with other programs' shortcuts, so only the .lnk file may go.
  EXPECT_TRUE(fs::is_directory(shortcut.parent_path()));
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_TRUE(autostart.uninstall().ok);
}

TEST_F(AutostartTest, StartupShortcutFailuresAreReported) {
  struct Case {
    int code;
    const char* message;
  };
  // A positive code is PowerShell's own exit status and is quoted in the message, while -1 means
  // that it could not be run at all.
  for (const Case c : {Case{1, "建立捷徑失敗: PowerShell 結束代碼 1"},
                       Case{-1, "建立捷徑失敗: 無法執行 PowerShell"}}) {
    FakeRunner runner;
    runner.code = c.code;
    const AutostartResult installed =
        StartupShortcutAutostart(dir_.path() / "Roaming", "k.exe", runner.run()).install();
    EXPECT_FALSE(installed.ok);
    EXPECT_EQ(installed.message, c.message);
  }

  FakeRunner runner;
  write_text(dir_.path() / "file-appdata", "x");
  const AutostartResult no_folder =
      StartupShortcutAutostart(dir_.path() / "file-appdata", "k.exe", runner.run()).install();
  EXPECT_FALSE(no_folder.ok);
  EXPECT_EQ(no_folder.message.rfind("建立捷徑失敗: ", 0), 0u) << no_folder.message;
  // The folder problem is found before any command is run, so PowerShell is never asked.
  EXPECT_TRUE(runner.calls.empty());

  const fs::path appdata = dir_.path() / "Roaming";
  write_text(appdata / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup" /
                 "Kestrano.lnk" / "inside",
             "x");
  const AutostartResult removed =
      StartupShortcutAutostart(appdata, "k.exe", runner.run()).uninstall();
  EXPECT_FALSE(removed.ok);
  EXPECT_EQ(removed.message.rfind("刪除捷徑失敗: ", 0), 0u) << removed.message;
}

TEST(SleepInhibitors, CaffeinateRunsWhileItsChildLives) {
  std::vector<std::vector<std::string>> spawned;
  std::vector<int> killed;
  bool alive = true;
  int next_pid = 4242;
  // The three callables spawn a process, tell whether a pid is alive and kill a pid. Changing
  // alive and next_pid between calls simulates a child that dies or a spawn that fails.
  CaffeinateInhibitor inhibitor(
      [&](const std::vector<std::string>& argv) {
        spawned.push_back(argv);
        return next_pid;
      },
      [&](int pid) { return alive && pid == 4242; }, [&](int pid) { killed.push_back(pid); });
  EXPECT_FALSE(inhibitor.is_active());
  // Stopping when nothing runs succeeds and kills nothing.
  EXPECT_TRUE(inhibitor.stop());
  EXPECT_TRUE(killed.empty());

  EXPECT_TRUE(inhibitor.start());
  // A second start while the child lives reports success without spawning another one.
  EXPECT_TRUE(inhibitor.start());
  // The -w option ties caffeinate to this process, so it ends with the program even if stop is
  // never called.
  const std::vector<std::string> argv = {"caffeinate", "-i", "-w", std::to_string(::getpid())};
  EXPECT_EQ(spawned, std::vector<std::vector<std::string>>{argv});
  EXPECT_TRUE(inhibitor.is_active());

  alive = false;  // caffeinate died on its own
  EXPECT_FALSE(inhibitor.is_active());
  next_pid = -1;
  EXPECT_FALSE(inhibitor.start());
  // The first child and the failed attempt make two spawns: a dead child must be replaced, not
  // taken for a running one.
  EXPECT_EQ(spawned.size(), 2u);
  EXPECT_FALSE(inhibitor.is_active());

  next_pid = 4242;
  alive = true;
  EXPECT_TRUE(inhibitor.start());
  EXPECT_TRUE(inhibitor.stop());
  // Only the last child is killed. The earlier one ended by itself, and its pid may belong to
  // another process by then.
  EXPECT_EQ(killed, std::vector<int>{4242});
  EXPECT_FALSE(inhibitor.is_active());
}

TEST(SleepInhibitors, ExecutionStateAsksAndReleases) {
  std::vector<unsigned> calls;
  bool works = true;
  ExecutionStateInhibitor inhibitor([&](unsigned flags) {
    calls.push_back(flags);
    return works;
  });
  EXPECT_TRUE(inhibitor.start());
  EXPECT_TRUE(inhibitor.is_active());
  EXPECT_TRUE(inhibitor.stop());
  EXPECT_FALSE(inhibitor.is_active());
  // Releasing keeps the high bit and clears the low one, so stop is a second call with 0x80000000
  // and not a call with zero.
  EXPECT_EQ(calls, (std::vector<unsigned>{0x80000001u, 0x80000000u}));

  works = false;
  // A refused request must not leave the inhibitor marked as active.
  EXPECT_FALSE(inhibitor.start());
  EXPECT_FALSE(inhibitor.is_active());
}

TEST(Background, PlatformAutostartIsTheDesktopEntryHere) {
  // Redirects the configuration folder, so that install does not touch the autostart entries of
  // the user running the tests.
  testing::ScopedConfigHome config_home;
  const auto autostart = platform_autostart();
  ASSERT_NE(autostart, nullptr);
  EXPECT_FALSE(autostart->is_enabled());
  ASSERT_TRUE(autostart->install().ok);
  const fs::path file = config_home.path() / "autostart" / "kestrano.desktop";
  EXPECT_EQ(file_text(file), desktop_entry_text(launch_executable()));
  EXPECT_TRUE(autostart->is_enabled());
}

}  // namespace
}  // namespace kestrano::automation
