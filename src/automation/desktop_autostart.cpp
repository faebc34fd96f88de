/*
 * Turns start at log-in on and off by writing, reading and removing one Desktop Entry file. The
 * command is first quoted as an Exec argument and then escaped as a string value; a reader undoes
 * these in the opposite order, so the two steps must not be swapped. No state is kept in memory:
 * is_enabled() reads the file each time, so a switch made in the desktop's own settings is seen.
 * File errors during install and uninstall come back as a translated message in the result.
 */
#include "automation/background.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "core/atomic_file.h"
#include "core/text.h"
#include "i18n/translator.h"

namespace kestrano::automation {
namespace fs = std::filesystem;

namespace {

// Characters that make an Exec argument need double quotes (Desktop Entry "Exec key").
constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#()`";

std::string quote_exec_argument(const std::string& arg) {
  if (arg.find_first_of(RESERVED) == std::string::npos) return arg;
  std::string out = "\"";
  for (char c : arg) {
    // These four keep a special meaning even inside double quotes, so each needs a backslash
    // before it.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The Exec value is also a string value, whose own escapes come on top of the quoting; '%'
// starts a field code unless doubled.
std::string escape_exec_value(const std::string& value) {
  // The path /opt/a$b arrives here quoted as "/opt/a\$b" and leaves as "/opt/a\\$b", since the
  // backslash of the quoting is doubled in turn.
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '%':
        out += "%%";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

fs::path desktop_autostart_file() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  // A variable that is set but empty counts as unset.
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home ? home : "") / ".config";
  }
  return base / "autostart" / "kestrano.desktop";
}

std::string desktop_entry_text(const std::string& exe) {
  // `env` sets the mark that is_launched_in_background() looks for. Only the path is quoted,
  // because `env` and the assignment must remain separate words.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Kestrano\n"
         "Comment=Kestrano in the background\n"
         "Exec=" +
         escape_exec_value("env BNI_BACKGROUND=1 " + quote_exec_argument(exe)) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

DesktopEntryAutostart::DesktopEntryAutostart(fs::path file, std::string exe)
    : file_(std::move(file)), exe_(std::move(exe)) {}

bool DesktopEntryAutostart::is_enabled() const {
  std::error_code ec;
  if (!fs::is_regular_file(file_, ec)) return false;
  std::ifstream in(file_);
  if (!in) return false;
  // Desktops that turn an entry off keep the file and mark it, so the marks count too.
  bool in_main_group = false;
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view text = core::text::trim_view(line);
    if (text.starts_with('[')) {
      // Keys count only inside the main group; the same key in another group, such as an action's,
      // says nothing about the entry itself.
      in_main_group = text == "[Desktop Entry]";
      continue;
    }
    const auto eq = text.find('=');
    if (!in_main_group || eq == std::string_view::npos) continue;
    const std::string_view key = core::text::trim_view(text.substr(0, eq));
    const std::string_view value = core::text::trim_view(text.substr(eq + 1));
    // By the Desktop Entry rules, Hidden=true means the entry is to be treated as if it were
    // deleted.
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  // A file without an off mark counts as enabled, whatever its Exec line starts.
  return true;
}

AutostartResult DesktopEntryAutostart::install() {
  try {
    fs::create_directories(file_.parent_path());
    AtomicWriteOptions options;
    options.mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                   fs::perms::others_read;
    // The whole text is written anew, so an off mark left by a desktop disappears and the entry is
    // enabled again.
    write_file_atomic(file_, desktop_entry_text(exe_), options);
  } catch (const std::exception& e) {
    return {false, i18n::tr_format("寫入自動啟動檔失敗: {e}", {{"e", e.what()}})};
  }
  return {true, i18n::tr_format("已啟用,下次登入會自動啟動 (路徑: {p})", {{"p", file_.string()}})};
}

AutostartResult DesktopEntryAutostart::uninstall() {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone is still found and
  // removed. A file that is already absent counts as success.
  if (fs::exists(fs::symlink_status(file_, ec))) {
    fs::remove(file_, ec);
    if (ec) return {false, i18n::tr_format("刪除自動啟動檔失敗: {e}", {{"e", ec.message()}})};
  }
  return {true, i18n::tr("已停用開機自動啟動")};
}

}  // namespace kestrano::automation
