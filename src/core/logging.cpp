/*
 * Gives each named category a spdlog logger, all writing through one shared fan-out sink. Output
 * starts on standard error at warning level. The first successful configure() swaps in a file sink
 * plus standard error and sets the level on loggers already registered, while get() gives that
 * level to later ones. The functions that read or change this state hold its mutex while they do
 * so.
 */
#include "core/logging.h"

#include "core/paths.h"

#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace kestrano::logging {
namespace {

// Python-style level names, as the log has always used them.
class LevelName : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    std::string_view name = level_name(msg.level);
    dest.append(name.data(), name.data() + name.size());
  }
  // pattern_formatter clones its custom flags when it is cloned itself, so each copy needs its own
  // LevelName.
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelName>();
  }
  static std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
      case spdlog::level::trace:
      case spdlog::level::debug:
        return "DEBUG";
      case spdlog::level::info:
        return "INFO";
      case spdlog::level::warn:
        return "WARNING";
      case spdlog::level::err:
        return "ERROR";
      // Takes critical and whatever value is not listed above.
      default:
        return "CRITICAL";
    }
  }
};

// The process-wide logging state: one fan-out sink shared by every category's logger, so a
// logger made before configure() writes to the file afterwards too.
struct State {
  std::mutex mutex;
  bool configured = false;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> fan_out =
      std::make_shared<spdlog::sinks::dist_sink_mt>();
  spdlog::level::level_enum level = spdlog::level::warn;

  State() { reset(); }
  // Swaps the sinks inside the existing fan_out, because loggers already hold a pointer to that
  // object. It does not lock, so callers other than the constructor must hold the mutex.
  void reset() {
    configured = false;
    level = spdlog::level::warn;
    auto err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    err->set_formatter(make_formatter());
    fan_out->set_sinks({err});
  }
};

State& state() {
  static State s;
  return s;
}

std::string upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// A value that is missing, empty or not a string yields the fallback, so a numeric level is
// ignored, not rejected.
std::string setting(const nlohmann::ordered_json& config, const char* key, const char* fallback) {
  if (config.is_object() && config.contains("logging") && config["logging"].is_object()) {
    const auto& section = config["logging"];
    if (section.contains(key) && section[key].is_string() &&
        !section[key].get_ref<const std::string&>().empty())
      return section[key].get<std::string>();
  }
  return fallback;
}

std::filesystem::path home_dir() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to the working directory.
  return home && *home ? std::filesystem::path(home) : std::filesystem::current_path();
}

}  // namespace

// The name is not trimmed: "Info" gives info, but the same word with a leading space throws.
spdlog::level::level_enum parse_level(std::string_view name) {
  const std::string n = upper(name);
  if (n == "DEBUG") return spdlog::level::debug;
  if (n == "INFO") return spdlog::level::info;
  if (n == "WARNING" || n == "WARN") return spdlog::level::warn;
  if (n == "ERROR") return spdlog::level::err;
  if (n == "CRITICAL") return spdlog::level::critical;
  throw std::invalid_argument("unknown log level: " + std::string(name));
}

std::unique_ptr<spdlog::formatter> make_formatter() {
  auto f = std::make_unique<spdlog::pattern_formatter>();
  // The flag must be added before set_pattern, which compiles the pattern and looks up %* at that
  // moment.
  f->add_flag<LevelName>('*');
  f->set_pattern("%Y-%m-%d %H:%M:%S,%e - %n - %* - %v");
  return f;
}

std::shared_ptr<spdlog::logger> get(const std::string& category) {
  State& s = state();
  // Held across lookup and registration. Otherwise two threads asking for the same new category
  // could both register it, and spdlog throws on a duplicate name.
  std::lock_guard lock(s.mutex);
  if (auto existing = spdlog::get(category)) return existing;
  auto logger = std::make_shared<spdlog::logger>(category, s.fan_out);
  logger->set_level(s.level);
  // Records from debug upwards are flushed at once instead of waiting in the file buffer.
  logger->flush_on(spdlog::level::debug);
  spdlog::register_logger(logger);
  return logger;
}

bool configure(const nlohmann::ordered_json& config, const std::filesystem::path& data_dir) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.configured) return false;
  // Parsed before anything changes, so an unknown level throws with the state still unconfigured
  // and a later call can try again.
  const auto level = parse_level(setting(config, "level", "INFO"));
  std::filesystem::path file = setting(config, "log_file", "orvale.log");
  // A setting of logs/a.log lands under data_dir, while an absolute path is used as it is.
  if (file.is_relative()) file = data_dir / file;

  std::shared_ptr<spdlog::sinks::basic_file_sink_mt> file_sink;
  try {
    file_sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), false);
  } catch (const spdlog::spdlog_ex&) {
    // An unusable log location must not stop the program: fall back to the home folder.
    file_sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(
        (home_dir() / "orvale.log").string(), false);
  }
  auto err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  file_sink->set_formatter(make_formatter());
  err->set_formatter(make_formatter());
  // Reached only once both sinks exist. If the file in the home folder cannot be opened either,
  // the exception leaves the old sinks and level in force.
  s.fan_out->set_sinks({file_sink, err});
  s.level = level;
  s.configured = true;
  // Loggers made earlier carry their own copy of the level, so changing s.level alone would not
  // reach them.
  spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) { l->set_level(level); });
  return true;
}

bool configure(const nlohmann::ordered_json& config) {
  std::filesystem::path dir;
  try {
    dir = user_data_dir();
  } catch (const std::exception&) {
    dir = home_dir();
  }
  return configure(config, dir);
}

bool is_configured() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.configured;
}

Length length_of(std::string_view utf8) {
  std::size_t chars = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so code points are counted:
  // the bytes E8 A8 AD 61 give 2.
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++chars;
  return Length{chars};
}

void reset_for_tests() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Flushed while the file sink is still attached, since reset() drops it. Loggers stay
  // registered, so their levels are put back as well.
  s.fan_out->flush();
  s.reset();
  spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) { l->set_level(s.level); });
}

}  // namespace kestrano::logging
