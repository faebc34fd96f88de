/*
 * Turns start at log-in on and off through a property list in the home directory's
 * Library/LaunchAgents. Installing only writes the file, which launchd picks up at the next
 * log-in; uninstalling also asks launchctl to unload it before the file is deleted. Whether the
 * item is enabled is judged by the file's presence alone, not by its content or by what launchd
 * has loaded.
 */
#include "automation/background.h"
#include "core/atomic_file.h"
#include "i18n/translator.h"

namespace kestrano::automation {
namespace fs = std::filesystem;

namespace {

// A path holding & or < would otherwise break the XML. Each input character is handled once, so
// the & that begins an escape is not escaped again.
std::string xml_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Escapes the text itself, so callers must pass it raw; text escaped beforehand would be escaped
// twice.
std::string string_element(const std::string& text, const char* indent) {
  return std::string(indent) + "<string>" + xml_escape(text) + "</string>\n";
}

// is_enabled, install and uninstall must all mean the same file, so each takes the path from here.
fs::path plist_file(const fs::path& home) {
  return home / "Library" / "LaunchAgents" / (std::string(LAUNCH_AGENT_LABEL) + ".plist");
}

fs::path log_file(const fs::path& home) {
  return home / "Library" / "Logs" / "kestrano-autostart.log";
}

}  // namespace

std::string launch_agent_plist(const std::vector<std::string>& arguments,
                               const std::string& log_path) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "\t<key>Label</key>\n" +
      string_element(LAUNCH_AGENT_LABEL, "\t") + "\t<key>ProgramArguments</key>\n\t<array>\n";
  // launchd passes each array element to the program as one argument without a shell, so a path
  // with spaces needs no quoting here.
  for (const auto& arg : arguments) out += string_element(arg, "\t\t");
  // RunAtLoad starts the program when the agent is loaded at log-in, and KeepAlive false means
  // launchd does not start it again after it quits. Both output streams go to the same log, and
  // the environment entry is what is_launched_in_background() checks.
  out +=
      "\t</array>\n"
      "\t<key>RunAtLoad</key>\n"
      "\t<true/>\n"
      "\t<key>KeepAlive</key>\n"
      "\t<false/>\n"
      "\t<key>StandardOutPath</key>\n" +
      string_element(log_path, "\t") + "\t<key>StandardErrorPath</key>\n" +
      string_element(log_path, "\t") +
      "\t<key>EnvironmentVariables</key>\n"
      "\t<dict>\n"
      "\t\t<key>BNI_BACKGROUND</key>\n"
      "\t\t<string>1</string>\n"
      "\t</dict>\n"
      "</dict>\n"
      "</plist>\n";
  return out;
}

LaunchAgentAutostart::LaunchAgentAutostart(fs::path home, std::string exe, RunCommand run)
    : home_(std::move(home)), exe_(std::move(exe)), run_(std::move(run)) {}

bool LaunchAgentAutostart::is_enabled() const {
  // With the error_code form, a path that cannot be examined reads as not enabled instead of
  // throwing.
  std::error_code ec;
  return fs::exists(plist_file(home_), ec);
}

AutostartResult LaunchAgentAutostart::install() {
  const fs::path file = plist_file(home_);
  try {
    fs::create_directories(file.parent_path());
    AtomicWriteOptions options;
    // Readable by all but writable by the owner alone: launchd refuses a property list that group
    // or others can write.
    options.mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                   fs::perms::others_read;
    write_file_atomic(file, launch_agent_plist({exe_}, log_file(home_).string()), options);
  } catch (const std::exception& e) {
    return {false, i18n::tr_format("寫 plist 失敗: {e}", {{"e", e.what()}})};
  }
  return {true, i18n::tr_format("已啟用,下次登入會自動啟動 (路徑: {p})", {{"p", file.string()}})};
}

AutostartResult LaunchAgentAutostart::uninstall() {
  const fs::path file = plist_file(home_);
  std::error_code ec;
  // The unload has to come before the removal, since launchctl reads the file to learn which agent
  // is meant. Its exit code is ignored, and the limit passed is 5 seconds. Checking the link
  // itself also finds one whose target is gone.
  if (fs::exists(fs::symlink_status(file, ec))) {
    // Only so that launchd lets go of a loaded agent now; the file's removal is what counts.
    run_({"launchctl", "unload", file.string()}, 5);
    fs::remove(file, ec);
    if (ec) return {false, i18n::tr_format("刪除 plist 失敗: {e}", {{"e", ec.message()}})};
  }
  return {true, i18n::tr("已停用開機自動啟動")};
}

}  // namespace kestrano::automation
