/*
 * Implements the kestrano-remote command line. main builds the parser from the table in
 * commands(), prints help or usage errors itself, and otherwise copies the chosen options into a
 * ParsedArgs for run. run attaches the log to the error stream, and dispatch calls one cmd_
 * function. The exit code is 0 on success, 2 for usage errors and for RemoteAPIError or
 * RemoteAgentError, and 1 for an unexpected exception or a doctor run with failed items. The
 * command functions here write through CliIo, so a caller can supply its own streams.
 */
#include "remote/command_line.h"

#include <cxxabi.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ostream_sink.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "core/arg_parser.h"
#include "core/logging.h"
#include "remote/agent_command.h"
#include "remote/app_env.h"
#include "remote/diagnose.h"
#include "remote/enrollment.h"
#include "remote/errors.h"
#include "remote/legacy_store.h"
#include "remote/text.h"
#include "remote/vault.h"

namespace kestrano::remote {
namespace {

struct OptionSpec {
  std::string name;  // "--url"
  std::string metavar;
  std::string help;
  bool required = false;
};

// One row of the command table; it feeds both the parser set-up and the help texts, so the two
// cannot drift apart.
struct SubcommandSpec {
  std::string name;
  std::string help;
  std::vector<OptionSpec> options;
};

struct ParsedArgs {
  bool verbose = false;
  std::string command;
  // Keyed by the option name with its dashes; options that were not given have no entry, and get
  // returns "" for them.
  std::map<std::string, std::string> values;

  std::string get(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  }
};

constexpr const char* kProg = "kestrano-remote";
constexpr const char* kDescription = "Kestrano手機遠端控制桌面代理";

constexpr const char* kEmailHelp = "BNI 登入 Email（預設讀取 config.yaml）";

// Python-style level names for the command line's log lines.
class LevelFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    // Trace shares the name DEBUG, and levels above err become CRITICAL.
    std::string_view name = msg.level <= spdlog::level::debug  ? "DEBUG"
                            : msg.level == spdlog::level::info ? "INFO"
                            : msg.level == spdlog::level::warn ? "WARNING"
                            : msg.level == spdlog::level::err  ? "ERROR"
                                                               : "CRITICAL";
    dest.append(name.data(), name.data() + name.size());
  }
  // spdlog clones custom flags together with their formatter, so each copy needs its own
  // LevelFlag.
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelFlag>();
  }
};

// Sends the subsystem's log to `err` as "time level name message" while a command runs.
class CommandLog {
 public:
  CommandLog(std::ostream& err, bool verbose) : logger_(logging::get(logging::REMOTE)) {
    // The sink keeps a reference to err, so err must outlive this object. The second argument
    // flushes after each message.
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(err, true);
    auto f = std::make_unique<spdlog::pattern_formatter>();
    f->add_flag<LevelFlag>('*');
    f->set_pattern("%Y-%m-%d %H:%M:%S,%e %* %n %v");
    sink_->set_formatter(std::move(f));
    sink_->set_level(verbose ? spdlog::level::debug : spdlog::level::info);
    old_level_ = logger_->level();
    // The logger filters by its own level before any sink sees a message, so setting the sink's
    // level alone would not let debug lines through.
    logger_->set_level(verbose ? spdlog::level::debug : spdlog::level::info);
    // spdlog does not lock the sink list; construct and destroy this object while no other thread
    // is logging through this logger.
    logger_->sinks().push_back(sink_);
  }
  ~CommandLog() {
    auto& sinks = logger_->sinks();
    // Removes just the sink added above, leaving the logger's other sinks in place, and then puts
    // back the earlier level.
    std::erase(sinks, sink_);
    logger_->set_level(old_level_);
  }
  spdlog::logger& log() { return *logger_; }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  spdlog::level::level_enum old_level_;
};

// The order here is the order shown in usage and help. A new entry also needs a branch in
// dispatch, which runs doctor for a name it does not list.
std::vector<SubcommandSpec> commands() {
  // Uses an empty config instead of read_app_config, so help and usage errors still work when
  // config.yaml is unreadable.
  std::string url_help = "中控 API URL（預設 " + default_api_url(Json::object()) +
                         "，或 config.yaml 的 remote.api_url）";
  OptionSpec url{"--url", "URL", url_help};
  OptionSpec name{"--device-name", "NAME", "手機上顯示的裝置名稱"};
  OptionSpec machine{"--machine-id", "MACHINE_ID", "除錯用；一般不需指定"};
  OptionSpec email{"--email", "EMAIL", kEmailHelp};
  return {
      {"enroll", "註冊這台電腦到中控伺服器，取得手機配對碼", {url, name, machine}},
      {"recover",
       "用手機產生的一次性恢復碼重新連線",
       {{"--code", "CODE", "手機控制台顯示的 XXXX-XXXX 恢復碼", true}, url, name, machine}},
      {"configure-bni", "將 BNI 密碼存入本機加密保險庫", {email}},
      {"migrate-vault",
       "把 v1.0.48 存在 OS 鑰匙圈的憑證搬進本機加密保險庫（會跳一次系統密碼）",
       {email}},
      {"pairing", "重新產生手機配對碼（要再綁一支手機時用）", {}},
      {"doctor", "手機遠端連線自我檢查（逐項列出缺什麼設定）", {}},
      {"once", "只 poll 一次，供部署測試", {}},
      {"run", "持續執行遠端代理", {}},
  };
}

// The wording and layout of Python's argparse, which the tool has always printed.
std::string argparse_message(core::ArgProblem problem, const std::string& subject,
                             const std::string& token) {
  using core::ArgProblem;
  // Most messages are built from subject; the default case prints token, the argument as it was
  // typed.
  switch (problem) {
    case ArgProblem::kMissingValue:
      return "argument " + subject + ": expected one argument";
    case ArgProblem::kMissingRequired:
      return "the following arguments are required: " + subject;
    case ArgProblem::kMissingSubcommand:
      return "the following arguments are required: command";
    case ArgProblem::kUnknownSubcommand:
      return "argument command: invalid choice: '" + subject + "'";
    default:
      return "unrecognized arguments: " + token;
  }
}

std::string usage(const std::vector<SubcommandSpec>& specs) {
  std::string names;
  for (const auto& c : specs) names += (names.empty() ? "" : ",") + c.name;
  return std::string("usage: ") + kProg + " [-h] [--verbose] {" + names + "} ...";
}

std::string help(const std::vector<SubcommandSpec>& specs) {
  std::ostringstream out;
  out << usage(specs) << "\n\n" << kDescription << "\n\npositional arguments:\n";
  for (const auto& c : specs) out << "    " << c.name << "\n        " << c.help << "\n";
  out << "\noptions:\n  -h, --help  show this help message and exit\n"
      << "  --verbose   顯示除錯日誌（不含 token）\n";
  return out.str();
}

std::string help(const SubcommandSpec& command) {
  std::ostringstream out;
  out << "usage: " << kProg << " " << command.name << " [-h]";
  for (const auto& o : command.options) {
    std::string part = o.name + " " + o.metavar;
    // Required options stand bare and optional ones in brackets: recover shows "--code CODE [--url
    // URL]".
    out << " " << (o.required ? part : "[" + part + "]");
  }
  out << "\n\n" << command.help << "\n\noptions:\n  -h, --help  show this help message and exit\n";
  for (const auto& o : command.options)
    out << "  " << o.name << " " << o.metavar << "\n        " << o.help << "\n";
  return out.str();
}

// Missing and null give "", and other values that are not strings are printed as JSON, so an
// unexpected answer still yields printable text.
std::string text_of(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Serves both enroll and recover, which differ in the code passed on and the success line. Options
// that were not given reach enroll_device as empty strings.
int cmd_enroll(const ParsedArgs& a, CliIo& io, bool recover) {
  EnrollOptions o{a.get("--url"), a.get("--device-name"), a.get("--machine-id"),
                  recover ? a.get("--code") : std::string()};
  auto [state, response] = enroll_device(o);
  io.out << (recover ? "✓ 遠端裝置恢復成功" : "✓ 遠端裝置註冊成功") << "\n";
  io.out << "  裝置 ID：" << state.device_id << "\n";
  std::string code = text_of(response, "pairing_code");
  if (!code.empty()) {
    io.out << "  手機配對碼：" << code << "\n";
    io.out << "  有效期限：" << text_of(response, "pairing_expires_at") << "\n";
  } else if (response.value("claimed", false)) {
    io.out << "  狀態：已由手機帳號認領\n";
  } else {
    io.out << "  狀態：請執行 refresh pairing 取得新配對碼\n";
  }
  io.out << "  裝置憑證已存入這台電腦的本機加密保險庫\n";
  return 0;
}

// The option wins, and config.yaml is then not read at all, so a broken file does not matter when
// --email is given. An empty result means no address was found; the caller has to check for it.
std::string cli_email(const ParsedArgs& a) {
  std::string email = normalize_email(a.get("--email"));
  if (!email.empty()) return email;
  Json config = read_app_config();
  auto login = config.find("login");
  if (login == config.end() || !login->is_object()) return {};
  return normalize_email(text_of(*login, "email"));
}

int cmd_configure_bni(const ParsedArgs& a, CliIo& io) {
  std::string email = cli_email(a);
  // Checked before the prompt, so nobody types a password for an address that will be refused. The
  // limit of 254 counts characters, not bytes.
  if (email.empty() || email.find('@') == std::string::npos || text::utf8_length(email) > 254) {
    throw RemoteAgentError("請以 --email 提供有效的 BNI Email");
  }
  std::string password = read_password("BNI 密碼（" + email + "）：", io);
  // End of input also arrives here as an empty line, so nothing is stored in that case.
  if (password.empty()) throw RemoteAgentError("密碼不可為空");
  store_bni_password(email, password);
  io.out << "✓ BNI 密碼已存入這台電腦的加密保險庫\n";
  io.out << "\u00a0 手機與中控伺服器不會收到這筆密碼。\n";
  return 0;
}

int cmd_migrate(const ParsedArgs& a, CliIo& io) {
  // Passes the option as given, empty when absent; unlike configure-bni, this command does not
  // look up config.yaml itself.
  std::vector<std::string> moved = migrate_legacy_credentials(a.get("--email"));
  // Nothing to move counts as success, so the command can be repeated.
  if (moved.empty()) {
    io.out << "沒有可搬移的舊憑證（可能已搬過、或這台電腦本來就沒存過）。\n";
    return 0;
  }
  std::string joined;
  for (const auto& label : moved) joined += (joined.empty() ? "" : "、") + label;
  io.out << "✓ 已搬進本機加密保險庫：" << joined << "\n";
  io.out << "  舊的鑰匙圈項目沒有自動刪除。要清掉請執行：\n";
  io.out << "    security delete-generic-password -s \"" << LEGACY_KEYRING_SERVICE
         << "\"  （macOS；每次只刪一筆，請重複執行直到顯示找不到項目為止）\n";
  return 0;
}

int cmd_pairing(CliIo& io) {
  Json answer;
  try {
    answer = refresh_pairing();
  } catch (const RemoteAPIError& e) {
    if (e.code() == "already_claimed") {
      io.out << "這台電腦已經由手機帳號認領（已配對），不需要新的配對碼；"
                "要改綁另一支手機，請先在手機控制台取消綁定。\n";
    }
    // Rethrown even after the explanation, so run still logs the error and the exit code is 2.
    throw;
  }
  io.out << "✓ 已產生新的手機配對碼\n";
  io.out << "  配對碼：" << text_of(answer, "pairing_code") << "\n";
  io.out << "  有效期限：" << text_of(answer, "pairing_expires_at") << "\n";
  return 0;
}

int cmd_doctor(CliIo& io) {
  Json items = diagnose();
  int failed = 0;
  for (const auto& item : items) {
    std::string status = text_of(item, "status");
    const char* mark = status == "ok" ? "✓" : status == "warn" ? "!" : status == "fail" ? "✗" : "?";
    // Adds 1 for "fail" only. With two "fail" items and one "warn", the summary says 2 and the
    // exit code is 1; warnings alone give 0.
    failed += status == "fail";
    io.out << "  " << mark << " " << text_of(item, "title") << "：" << text_of(item, "detail")
           << "\n";
  }
  io.out << "\n";
  if (failed == 0) {
    io.out << "全部通過，手機應該可以正常派工作。\n";
    return 0;
  }
  io.out << "有 " << failed << " 項需要處理，處理完再試一次。\n";
  return 1;
}

int dispatch(const ParsedArgs& a, CliIo& io) {
  if (a.command == "enroll") return cmd_enroll(a, io, false);
  if (a.command == "recover") return cmd_enroll(a, io, true);
  if (a.command == "configure-bni") return cmd_configure_bni(a, io);
  if (a.command == "migrate-vault") return cmd_migrate(a, io);
  if (a.command == "pairing") return cmd_pairing(io);
  if (a.command == "once") return cmd_once();
  if (a.command == "run") return cmd_run();
  // Reached for doctor, the one table entry without a test above; the parser has already refused
  // unknown names.
  return cmd_doctor(io);
}

std::string type_name(const std::exception& e) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. The name is copied
  // into the returned string before the buffer is released, and a failed demangling falls back to
  // the raw type name.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? name.get() : typeid(e).name();
}

int run(const ParsedArgs& a, CliIo& io) {
  // Created outside the try so that it is still attached when the handlers below log their errors.
  CommandLog log(io.err, a.verbose);
  try {
    return dispatch(a, io);
  } catch (const RemoteAPIError& e) {
    log.log().error("遠端 API 錯誤 [{}]：{}", e.code(), e.what());
  } catch (const RemoteAgentError& e) {
    log.log().error("{}", e.what());
  } catch (const std::exception& e) {
    // Written straight to the stream, not through the logger, with the exception's dynamic type to
    // help find the cause.
    io.err << "Traceback: unexpected failure in kestrano-remote " << a.command << "\n"
           << type_name(e) << ": " << e.what() << "\n";
    return 1;
  }
  return 2;
}

}  // namespace

// Reads one line. Echo is switched off only when io.in is std::cin and standard input is a
// terminal; pipes and substituted streams are read as they are.
std::string read_password(const std::string& prompt, CliIo& io) {
  std::string line;
  bool tty = &io.in == &std::cin && ::isatty(STDIN_FILENO);
  termios old{};
  if (tty && ::tcgetattr(STDIN_FILENO, &old) == 0) {
    std::cerr << prompt << std::flush;
    // The saved settings stay untouched in old, so the terminal can be restored exactly after the
    // read.
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::getline(io.in, line);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // With echo off the user's Enter is not shown, so the line break is printed here.
    std::cerr << "\n";
  } else {
    io.err << prompt << std::flush;
    std::getline(io.in, line);
  }
  // getline removes only "\n"; input with CRLF line ends would otherwise leave "\r" in the
  // password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int main(const std::vector<std::string>& args, CliIo& io) {
  std::vector<SubcommandSpec> specs = commands();
  core::ArgParser parser(kProg, kDescription, argparse_message);
  // The help text is empty because help is printed by the functions above, not by the parser.
  parser.flag("--verbose", "");
  for (const auto& c : specs) {
    core::ArgParser& sub = parser.subcommand(c.name, c.help);
    // A repeated option keeps its last value.
    for (const auto& o : c.options) sub.option(o.name, o.metavar, o.help, true, o.required);
  }
  bool run_it = false;
  try {
    // False means help was asked for, which is handled below without running a command.
    run_it = parser.parse(args);
  } catch (const core::UsageError& e) {
    io.err << usage(specs) << "\n" << kProg << ": error: " << e.what() << "\n";
    return 2;
  }
  if (!run_it) {
    const core::ArgParser& asked = parser.help_for();
    // Compared by address: the top-level parser means general help, any other one is a subcommand
    // whose row is found by name.
    if (&asked == &parser) {
      io.out << help(specs);
    } else {
      for (const auto& c : specs)
        if (c.name == asked.name()) io.out << help(c);
    }
    return 0;
  }
  ParsedArgs parsed;
  parsed.verbose = parser.has("--verbose");
  parsed.command = parser.chosen()->name();
  // Only options that have a value are copied, so an absent one reads as "" through
  // ParsedArgs::get.
  for (const auto& o : parser.chosen()->options())
    if (auto v = parser.chosen()->get(o.name)) parsed.values[o.name] = *v;
  return run(parsed, io);
}

int main(const std::vector<std::string>& args) {
  CliIo io;
  return main(args, io);
}

}  // namespace kestrano::remote
