// kestrano-cli's portal commands (sign-in, pending, thank-you, stats) signed in on the portal
// simulator in headless Chromium. Every business submit is counted on the simulator's record
// log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/config_store.h"
#include "core/paths.h"
#include "portal/session.h"
#include "support/portal_world.h"

namespace kestrano::cli {
namespace {

using nlohmann::json;
using testing::PortalWorld;
using testing::TempDir;

constexpr const char* kEmail = testing::SIM_EMAIL;
constexpr const char* kPassword = testing::SIM_PASSWORD;

// Cuts the bounded page waits of the commands run while it lives (browser.wait_limit in the
// data folder's settings): for runs that wait for a page that never comes (a self-referral's
// amount form, a dashboard after a wrong password).
class ScopedFileWaitLimit {
 public:
  explicit ScopedFileWaitLimit(double seconds) : store_(config_path()) {
    store_.update_file([seconds](ConfigMap& file) { file["browser"]["wait_limit"] = seconds; });
  }
  ~ScopedFileWaitLimit() {
    store_.update_file([](ConfigMap& file) {
      if (file.contains("browser") && file["browser"].is_object()) file["browser"].erase("wait_limit");
    });
  }
  ScopedFileWaitLimit(const ScopedFileWaitLimit&) = delete;
  ScopedFileWaitLimit& operator=(const ScopedFileWaitLimit&) = delete;

 private:
  ConfigStore store_;
};

// Only the simulator and the data folder are used: every command starts a Chrome of its own.
PortalWorld& world = PortalWorld::install({"INFO", 3, std::nullopt, "0.1"});

class PortalCommandTest : public ::testing::Test {
 protected:
  sim::SimServer& sim = world.sim();

  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", world.home().c_str(), 1);
    ::setenv("KESTRANO_PACE_SCALE", "0.1", 1);
  }
  // Runs a kestrano-cli command signed in on the simulator; `out` gets standard output only.
  int run_cli(std::vector<std::string> args, std::string& out, std::string& err) {
    args.insert(args.end(), {"--base-url", sim.sign_in_url(), "--email", kEmail, "--password-stdin",
                             "--headless"});
    std::istringstream in(std::string(kPassword) + "\n");
    std::ostringstream o, e;
    Io io{in, o, e};
    int code = run(args, io);
    out = o.str();
    err = e.str();
    return code;
  }
  // The JSON lines of a thank-you run, by tracking id.
  static std::map<std::string, json> result_lines(const std::string& out) {
    std::map<std::string, json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line, nullptr, false);
      if (j.is_object() && j.contains("tracking_id"))
        lines[j["tracking_id"].get<std::string>()] = j;
    }
    return lines;
  }
  // Records of one kind for one row.
  std::vector<json> records(const std::string& kind, const std::string& id = "") {
    std::vector<json> out;
    for (const auto& r : sim.records())
      if (r["kind"] == kind && (id.empty() || r["tracking_id"] == id)) out.push_back(r);
    return out;
  }
};

TEST_F(PortalCommandTest, ThankYouRunOnTheDefaultScenario) {
  sim.reset();
  const ScopedFileWaitLimit limit(4);  // the self-referral's amount form never comes
  std::string out, err;
  EXPECT_EQ(run_cli({"thank-you"}, out, err), 1) << out << err;  // the self-referral is refused
  auto lines = result_lines(out);
  const std::map<std::string, long long> want = {{"40", 3500},    {"400", 12000},  {"405", 6000},
                                                 {"40010", 5000}, {"40014", 1200}, {"40018", 6000},
                                                 {"40020", 2300}, {"40021", 350},  {"40022", 9900}};
  for (const auto& [id, amount] : want) {
    ASSERT_TRUE(lines.count(id)) << id << "\n" << out << err;
    EXPECT_TRUE(lines[id]["ok"].get<bool>()) << lines[id].dump();
    auto sent = records("tyfcb", id);
    ASSERT_EQ(sent.size(), 1u) << id;
    EXPECT_EQ(sent[0]["amount"], amount) << id;
  }
  ASSERT_TRUE(lines.count("40017"));
  EXPECT_FALSE(lines["40017"]["ok"].get<bool>());
  EXPECT_NE(lines["40017"]["reason"].get<std::string>().find("自推薦"), std::string::npos);
  const std::size_t sent = records("tyfcb").size();
  EXPECT_EQ(sent, want.size());
  // A second run sends nothing new.
  run_cli({"thank-you"}, out, err);
  EXPECT_EQ(records("tyfcb").size(), sent);
}

// Nothing of a browser run stays in the temporary folder, and the password reaches no file.
TEST_F(PortalCommandTest, RunsLeaveNothingInTheTemporaryFolder) {
  sim.reset();
  const ScopedFileWaitLimit limit(4);  // the self-referral's amount form never comes
  TempDir tmp;
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  std::string out, err;
  EXPECT_EQ(run_cli({"sign-in"}, out, err), 0) << out << err;
  run_cli({"thank-you"}, out, err);
  before ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
  EXPECT_FALSE(records("tyfcb").empty()) << out << err;

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world.home())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(kPassword), std::string::npos) << entry.path();
  }
}

// pending lists the rows that still need action, pending --all every row the sheet lists;
// --all-statuses lets the got-business rows without an amount (hidden by the default filter)
// be listed and sent, once.
TEST_F(PortalCommandTest, PendingAndAnAllStatusesRun) {
  sim.reset();
  auto categories = [&](std::vector<std::string> args) {
    std::string out, err;
    EXPECT_EQ(run_cli(std::move(args), out, err), 0) << err;
    std::map<std::string, std::string> by_id;
    json rows = json::parse(out, nullptr, false);
    EXPECT_TRUE(rows.is_array()) << out;
    for (const auto& r : rows.is_array() ? rows : json::array())
      by_id[r["tracking_id"].get<std::string>()] = r["status_category"].get<std::string>();
    return by_id;
  };
  // The default filter lets the portal list only not-contacted rows (170 days: not 40023).
  std::map<std::string, std::string> want;
  for (const char* id :
       {"40", "400", "405", "40010", "40014", "40017", "40018", "40020", "40021", "40022"})
    want[id] = "not_contacted";
  EXPECT_EQ(categories({"pending"}), want);
  EXPECT_EQ(categories({"pending", "--all"}), want);
  // Every status listed: the got-business rows without an amount need action too.
  std::map<std::string, std::string> needing = want;
  needing.insert({{"40011", "pending_tyfcb"}, {"40015", "pending_tyfcb"}});
  EXPECT_EQ(categories({"pending", "--all-statuses"}), needing);

  std::string out, err;
  ASSERT_EQ(run_cli({"thank-you", "--all-statuses", "--only", "40011,40015"}, out, err), 0)
      << out << err;
  auto lines = result_lines(out);
  EXPECT_EQ(lines.size(), 2u) << out;
  for (const char* id : {"40011", "40015"}) {
    ASSERT_TRUE(lines.count(id)) << id << "\n" << out;
    EXPECT_TRUE(lines[id]["ok"].get<bool>()) << lines[id].dump();
    // Straight to the amount form through the "+" link: no status record.
    EXPECT_EQ(records("tyfcb", id).size(), 1u) << id;
    EXPECT_TRUE(records("status", id).empty()) << id;
  }
  EXPECT_EQ(sim.records().size(), 2u);

  // The two rows sent are done: pending leaves them out, --all lists them with the done and
  // other rows.
  EXPECT_EQ(categories({"pending", "--all-statuses"}), want);
  want.insert({{"40011", "done"},
               {"40015", "done"},
               {"40012", "done"},
               {"40019", "done"},
               {"40013", "other"},
               {"40016", "other"}});
  EXPECT_EQ(categories({"pending", "--all-statuses", "--all"}), want);
  EXPECT_EQ(sim.records().size(), 2u);
  // The flag lived for the run only.
  std::ifstream file(config_path());
  std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved.find("referral_status_filter"), std::string::npos) << saved;
}

json run_sign_in(const std::vector<std::string>& args, const std::string& stdin_text, int* rc) {
  std::istringstream in(stdin_text);
  std::ostringstream out, err;
  Io io{in, out, err};
  *rc = run(args, io);
  return out.str().empty() ? json() : json::parse(out.str());
}

TEST_F(PortalCommandTest, SignInPrintsOneJsonLineAndTheLogKeepsThePasswordOut) {
  const std::vector<std::string> args = {"sign-in",   "--base-url",         sim.sign_in_url(),
                                         "--email",   "member@example.com", "--password-stdin",
                                         "--headless"};
  int rc = -1;
  const ScopedFileWaitLimit limit(4);  // after a wrong password the dashboard never comes
  json ok = run_sign_in(args, std::string(kPassword) + "\n", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ok, json({{"ok", true}, {"stage", ""}, {"reason", ""}, {"browser_error", ""}}));
  json bad = run_sign_in(args, "wrong-password\n", &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(bad["ok"], false);
  EXPECT_EQ(bad["stage"], "login");
  EXPECT_EQ(bad["reason"], portal::DASHBOARD_NOT_READY_REASON);
  run_sign_in({"sign-in", "--email", "x@y.z"}, "", &rc);
  EXPECT_EQ(rc, 2);  // the password never comes from anywhere but standard input

  std::ifstream file(user_data_dir() / "orvale.log");
  std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(text.find(kPassword), std::string::npos);
  EXPECT_EQ(text.find("wrong-password"), std::string::npos);
  const std::regex line(
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2},\\d{3} - orvale - (INFO|WARNING|ERROR|DEBUG) - "
      ".*");
  for (const char* expected :
       {"正在準備 ChromeDriver（優先使用相容的本機快取）", "使用 chromedriver: ", "瀏覽器已啟動",
        "正在訪問: ", "登錄成功", "瀏覽器已關閉", portal::DASHBOARD_NOT_READY_REASON}) {
    auto at = text.find(expected);
    ASSERT_NE(at, std::string::npos) << expected;
    auto begin = text.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    EXPECT_TRUE(std::regex_match(text.substr(begin, text.find('\n', at) - begin), line))
        << expected;
  }
}

// A phone the referral flow refuses fails that item alone: the others are sent.
TEST_F(PortalCommandTest, AReferralWithAShortPhoneFailsAloneAndTheOthersAreSent) {
  sim.reset();
  TempDir dir;
  const std::filesystem::path file = dir.path() / "items.json";
  json items = json::array();
  for (const char* member : {"Chen Mei", "張志明", "許雅婷", "Maria Santos"})
    items.push_back({{"to_member", member},
                     {"referral_name", std::string("CLI batch for ") + member},
                     {"phone", "0912 345 678"}});
  items[3]["phone"] = "12345";
  std::ofstream(file) << items.dump();
  std::string out, err;
  EXPECT_EQ(run_cli({"referral", "--items", file.string()}, out, err), 1) << out << err;
  std::vector<json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  ASSERT_EQ(lines.size(), 5u) << out << err;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(lines[i]["ok"].get<bool>()) << lines[i].dump();
  EXPECT_FALSE(lines[3]["ok"].get<bool>());
  EXPECT_EQ(lines[3]["reason"], "引薦電話未填或格式不完整（至少 6 個數字）；請先在引薦單設定預設電話");
  EXPECT_EQ(lines[4]["summary"]["succeeded"], 3);
  EXPECT_EQ(lines[4]["summary"]["failed"], 1);
  const auto sent = records("referral");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2]["to_member"], "許雅婷");
}

const json kSix = {{"referrals_given", 21}, {"referrals_received", 4}, {"tyfcb_amount", 130000},
                   {"visitors_count", 3},   {"training_hours", 14},    {"one_to_one_count", 13},
                   {"attendance_pct", 97.5}};

TEST_F(PortalCommandTest, StatsPrintsFiguresTotalAndLight) {
  sim.reset({{"figures", {{"6", kSix}}}});
  std::istringstream in("kestrano-demo\n");
  std::ostringstream out, err;
  Io io{in, out, err};
  const int rc = run({"stats", "--base-url", sim.sign_in_url(), "--email", "member@example.com",
                      "--password-stdin", "--headless"},
                     io);
  ASSERT_EQ(rc, 0) << err.str();
  const json report = json::parse(out.str());
  json figures = kSix;
  figures.erase("referrals_received");
  EXPECT_EQ(report["figures"], figures);
  // By hand: attendance 10, training 10, one-to-ones 10, referrals 15, visitors 15, TYFCB 3.
  EXPECT_EQ(report["total"], 63);
  EXPECT_EQ(report["light"], "yellow");
  EXPECT_EQ(report["metrics"]["referrals_given"]["score"], 15);
  EXPECT_EQ(report["advice"],
            "🟡 黃燈 63/100,離綠燈剩 7 分。 建議優先補:一對一(缺 10 分)");
}

TEST(PortalCommandNoBrowser, StatsRefusesOtherPeriods) {
  std::istringstream in("x\n");
  std::ostringstream out, err;
  Io io{in, out, err};
  EXPECT_EQ(run({"stats", "--months", "3", "--email", "a@b.c", "--password-stdin"}, io), 2);
  EXPECT_NE(err.str().find("--months must be 6 or 12"), std::string::npos);
}

}  // namespace
}  // namespace kestrano::cli
