/*
 * Starts the program at sign-in through a shortcut in the user's Startup folder. install() makes
 * the folder and has PowerShell create the shortcut; is_enabled() and uninstall() look only at the
 * file, which is the whole state, so a shortcut deleted by hand simply reads as disabled.
 */
#include "automation/background.h"
#include "i18n/translator.h"

namespace kestrano::automation {
namespace fs = std::filesystem;

namespace {

// A PowerShell single-quoted string takes everything literally except a doubled quote.
std::string ps_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// The exe is a Windows path, also when this is built and tested elsewhere, so both separators
// count.
std::string folder_of(const std::string& exe) {
  const auto cut = exe.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : exe.substr(0, cut);
}

fs::path shortcut_file(const fs::path& appdata) {
  return appdata / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup" / "Kestrano.lnk";
}

}  // namespace

std::string shortcut_powershell(const std::string& exe, const std::vector<std::string>& arguments,
                                const fs::path& shortcut) {
  std::string joined;
  for (const auto& arg : arguments) {
    if (!joined.empty()) joined += ' ';
    // Double quotes keep an argument with spaces in one piece when the shortcut runs: a b and c
    // become \"a b\" \"c\".
    joined += "\"" + arg + "\"";
  }
  // Each inserted value goes through ps_quote, so a `$` or an apostrophe in a folder name stays
  // plain text in the script.
  return "$s = (New-Object -ComObject WScript.Shell).CreateShortcut(" +
         ps_quote(shortcut.string()) + "); $s.TargetPath = " + ps_quote(exe) +
         "; $s.Arguments = " + ps_quote(joined) +
         "; $s.WorkingDirectory = " + ps_quote(folder_of(exe)) + "; $s.WindowStyle = 7; $s.Save()";
}

StartupShortcutAutostart::StartupShortcutAutostart(fs::path appdata, std::string exe,
                                                   RunCommand run)
    : appdata_(std::move(appdata)), exe_(std::move(exe)), run_(std::move(run)) {}

bool StartupShortcutAutostart::is_enabled() const {
  std::error_code ec;
  return fs::exists(shortcut_file(appdata_), ec);
}

AutostartResult StartupShortcutAutostart::install() {
  const fs::path shortcut = shortcut_file(appdata_);
  auto failed = [](const std::string& reason) {
    return AutostartResult{false, i18n::tr_format("建立捷徑失敗: {e}", {{"e", reason}})};
  };
  std::error_code ec;
  // The shortcut can be saved only into an existing folder. create_directories also returns false
  // when the folder is already there, so the error code is what tells a failure.
  fs::create_directories(shortcut.parent_path(), ec);
  if (ec) return failed(ec.message());
  const int code =
      run_({"powershell", "-NoProfile", "-Command", shortcut_powershell(exe_, {}, shortcut)}, 10);
  if (code == -1) return failed(i18n::tr("無法執行 PowerShell"));
  if (code != 0)
    return failed(i18n::tr_format("PowerShell 結束代碼 {code}", {{"code", std::to_string(code)}}));
  return {true, i18n::tr_format("已啟用,下次登入會自動啟動 (捷徑: {shortcut})",
                                {{"shortcut", shortcut.string()}})};
}

AutostartResult StartupShortcutAutostart::uninstall() {
  const fs::path shortcut = shortcut_file(appdata_);
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone is still found and
  // removed. When nothing is there, the call succeeds and can be repeated.
  if (fs::exists(fs::symlink_status(shortcut, ec))) {
    fs::remove(shortcut, ec);
    if (ec) return {false, i18n::tr_format("刪除捷徑失敗: {e}", {{"e", ec.message()}})};
  }
  return {true, i18n::tr("已停用開機自動啟動")};
}

}  // namespace kestrano::automation
