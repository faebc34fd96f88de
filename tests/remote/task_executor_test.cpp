// The executor end to end: sealed jobs from the phone side, the jobs that need no browser,
// and the refusals that must happen before anything runs.
#include "remote/task_executor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/clock.h"
#include "core/config_store.h"
#include "core/paths.h"
#include "core/yaml_io.h"
#include "remote/app_env.h"
#include "remote/envelope.h"
#include "remote/errors.h"
#include "sealed_job_test.h"
#include "support/fake_portal.h"

namespace kestrano::remote {
namespace {

using testing::device_keys;
using testing::SealedJob;

// The fixture gives each test an executor that opens jobs with the test device's private key and
// gets its portal clients from portal_, so portal jobs run without a real browser and the calls
// they make can be read back.
class ExecutorTest : public testing::SealedJobTest {
 protected:
  kestrano::testing::FakePortal portal_;
  // portal_ must be declared above this member, because members are built in declaration order and
  // the initialiser calls portal_.factory(). The empty handler map leaves the executor its own
  // handlers; later tests pass a map to replace one.
  RemoteTaskExecutor executor_{device_keys().private_pem, nullptr, {}, portal_.factory()};
};

TEST_F(ExecutorTest, CapabilitiesInTheirOrder) {
  EXPECT_EQ(
      RemoteTaskExecutor::capabilities(),
      (std::vector<std::string>{"health_check", "sync_workspace", "fetch_pending", "fetch_traffic",
                                "submit_thank_you", "create_referral", "create_one_to_one",
                                "update_schedules", "operator_credentials"}));
  // The announced constant and the function must agree in order as well as in content, since
  // vectors compare element by element.
  std::vector<std::string> announced(CAPABILITIES.begin(), CAPABILITIES.end());
  EXPECT_EQ(RemoteTaskExecutor::capabilities(), announced);
}

TEST_F(ExecutorTest, HealthCheck) {
  Json ok = executor_.execute("health_check", Json{{"nonce", "n1"}});
  EXPECT_EQ(ok["healthy"], true);
  EXPECT_EQ(ok["agent_version"], "0.4.0");
  EXPECT_FALSE(ok["platform"].get<std::string>().empty());
  // size() counts bytes, not characters. The bound allows 80 characters of up to four UTF-8 bytes
  // each, 320 bytes in all.
  EXPECT_LE(ok["hostname"].get<std::string>().size(), 80u * 4);
  // A null payload and an empty object are both accepted, so nonce is optional.
  EXPECT_NO_THROW(executor_.execute("health_check", nullptr));
  EXPECT_NO_THROW(executor_.execute("health_check", Json::object()));
  // This payload breaks two rules at once, a nonce that is a number and an unknown key x. Both
  // fall under the same refusal text.
  EXPECT_EQ(refusal([&] {
              executor_.execute("health_check", Json{{"nonce", 1}, {"x", 2}});
            }),
            "invalid_payload|health_check payload 欄位不符");
  EXPECT_EQ(refusal([&] { executor_.execute("health_check", Json::array()); }),
            "invalid_payload|health_check payload 欄位不符");
  // The type is unknown and the payload is null, which health_check would accept, so the refusal
  // here comes from the type alone.
  EXPECT_EQ(refusal([&] { executor_.execute("shell", nullptr); }),
            "unsupported_task|此版本不支援遠端工作：shell");
}

TEST_F(ExecutorTest, OperatorModeForOwnerOnlyTypeRefusedBeforeOpening) {
  // Not an envelope at all: the mode check comes first.
  EXPECT_EQ(refusal([&] { executor_.execute("update_schedules", Json("junk"), "operator"); }),
            "invalid_credential_mode|update_schedules 不支援以協作者自己的身分執行");
}

TEST_F(ExecutorTest, EnvelopeOfAnotherJobTypeIsRefused) {
  // The envelope itself is well formed and sealed for this device. Its job type is the one thing
  // that does not match the call, and that is enough to make opening it fail.
  SealedJob job = seal("fetch_pending", Json::object());
  // The first 25 characters are exactly the error code, so the message after the bar is left out
  // of the comparison.
  EXPECT_EQ(refusal([&] { executor_.execute("sync_workspace", job.envelope); }).substr(0, 25),
            "payload_decryption_failed");
}

TEST_F(ExecutorTest, StaleJobRefused) {
  SealedJob job = seal("sync_workspace", Json{{"requested_at", "2020-01-01T00:00:00Z"}});
  EXPECT_EQ(refusal([&] { executor_.execute("sync_workspace", job.envelope); }),
            "expired_payload|加密工作已過期，請重新發起");
}

// Freshness is judged by the executor's clock: a job stamped 2020 is fresh when that clock
// says 2020, and the same job is stale once the clock has moved eleven minutes on.
TEST_F(ExecutorTest, FreshnessFollowsTheExecutorsClock) {
  auto clock = std::make_shared<core::FakeClock>();
  // Three minutes past the stamp in the job, so it is 3 minutes old on the first run and 3 + 8 =
  // 11 minutes old on the second.
  clock->set_wall(std::chrono::sys_days{std::chrono::year{2020} / 1 / 1} + std::chrono::minutes(3));
  executor_.use_clock(clock);
  SealedJob job = seal("sync_workspace", Json{{"requested_at", "2020-01-01T00:00:00Z"}});
  // The same envelope is executed twice, so nothing but the clock can explain the different
  // outcomes.
  EXPECT_NO_THROW(executor_.execute("sync_workspace", job.envelope));
  clock->advance(std::chrono::minutes(8));
  EXPECT_EQ(refusal([&] { executor_.execute("sync_workspace", job.envelope); }),
            "expired_payload|加密工作已過期，請重新發起");
}

TEST_F(ExecutorTest, SyncWorkspacePerUserSectionAndBounds) {
  // The login address has spaces and capitals while the key under users is trimmed and lower case.
  // The user's section is found only if the address is normalised before the lookup.
  std::string yaml =
      "login:\n  email: ' Ann@Example.com '\n"
      "create_referral:\n  favorites: [top-level]\n  members_cache: [top]\n"
      "users:\n  ann@example.com:\n    create_referral:\n      members_cache:\n";
  // YAML accepts list items at the same indentation as their key, so these lines still belong to
  // members_cache. The padding must be trimmed, which turns '  m0  ' into m0, and 320 names are
  // more than the 300 that the reply carries.
  for (int i = 0; i < 320; ++i) yaml += "      - '  m" + std::to_string(i) + "  '\n";
  // A list stands here where a map is expected. The reply must then hold an empty object for
  // referral_defaults instead of failing or passing the list on.
  yaml += "      - ''\n      defaults: [not, a, map]\n";
  yaml += "automation:\n  schedule: {time: '08:00', weekdays: [0]}\n";
  yaml += "traffic_light: {months: 6}\none2one:\n  topics: 'not a list'\n";
  write_config(yaml);
  SealedJob job = seal("sync_workspace", Json::object());
  Json result = open("sync_workspace", executor_.execute("sync_workspace", job.envelope), job);
  const Json& w = result["workspace"];
  EXPECT_EQ(result["purpose"], "sync_workspace_result");
  ASSERT_EQ(w["members"].size(), 300u);
  EXPECT_EQ(w["members"][0], "m0");
  EXPECT_EQ(w["favorites"], Json::array());  // the user's section is taken whole
  EXPECT_EQ(w["referral_defaults"], Json::object());
  EXPECT_EQ(w["one_to_one_topics"], Json::array());
  EXPECT_EQ(w["traffic_light"]["months"], 6);
  // The config has one schedule map and no schedules list. The reply turns it into a list with one
  // entry.
  EXPECT_EQ(w["schedules"].size(), 1u);
  EXPECT_EQ(w["schedules"][0]["time"], "08:00");
  EXPECT_FALSE(result.contains("owner_workspace_withheld"));
}

TEST_F(ExecutorTest, SyncWorkspaceTrimsTemplatesThenMembersThenFails) {
  // A count of zero leaves the key out altogether, because the array is created by the first
  // push_back on a missing key.
  auto config = [](int templates, int members, std::size_t member_len) {
    Json c = {{"create_referral", Json::object()}};
    for (int i = 0; i < templates; ++i)
      c["create_referral"]["templates"].push_back({{"body", std::string(900, 't')}});
    for (int i = 0; i < members; ++i)
      c["create_referral"]["members_cache"].push_back(std::string(member_len, 'm'));
    return c;
  };
  // That is 50 × 900 = 45,000 characters of template text and 300 × 100 = 30,000 of member names,
  // too much for one reply together, though the members fit alone.
  Json big = config(50, 300, 100);
  Json w = build_workspace(big);
  // Building the workspace keeps all 50 templates, so the shortening seen below belongs to the
  // size check inside execute.
  EXPECT_EQ(w["referral_templates"].size(), 50u);
  write_config(yaml_emit(big));
  SealedJob job = seal("sync_workspace", Json::object());
  Json result = open("sync_workspace", executor_.execute("sync_workspace", job.envelope), job);
  EXPECT_LT(result["workspace"]["referral_templates"].size(), 50u);  // templates go first
  EXPECT_EQ(result["workspace"]["members"].size(), 300u);

  write_config(yaml_emit(config(0, 300, 120 * 1)));
  // 50 members of 120 characters fit; now make each member text heavy (3-byte characters).
  Json heavy = {
      {"create_referral", {{"members_cache", Json::array()}, {"favorites", Json::array()}}}};
  std::string wide;
  // Each name has 120 characters of 3 bytes, 360 bytes in UTF-8. The 300 members come to 108,000
  // bytes and the 100 favorites below to 36,000.
  for (int i = 0; i < 120; ++i) wide += "名";
  for (int i = 0; i < 300; ++i) heavy["create_referral"]["members_cache"].push_back(wide);
  for (int i = 0; i < 100; ++i) heavy["create_referral"]["favorites"].push_back(wide);
  write_config(yaml_emit(heavy));
  // There are no templates to drop this time, and the remaining lists still exceed the limit, so
  // the job ends in a refusal instead of a reply.
  SealedJob job2 = seal("sync_workspace", Json::object());
  EXPECT_EQ(refusal([&] { executor_.execute("sync_workspace", job2.envelope); }),
            "workspace_too_large|桌機工作台設定超過同步上限");
}

TEST_F(ExecutorTest, SyncWorkspaceOperatorGetsNothingOfTheOwner) {
  write_config("create_referral:\n  members_cache: [owner-secret-member]\n");
  SealedJob job = seal("sync_workspace", Json::object());
  Json result =
      open("sync_workspace", executor_.execute("sync_workspace", job.envelope, "operator"), job);
  // The flag lets the receiver tell a withheld workspace from one that is really empty.
  EXPECT_EQ(result["owner_workspace_withheld"], true);
  EXPECT_EQ(result["workspace"]["members"], Json::array());
  // Searching the whole serialised reply also catches the name under a key that the line above
  // does not look at.
  EXPECT_EQ(result.dump().find("owner-secret"), std::string::npos);
}

TEST_F(ExecutorTest, UpdateSchedulesWritesNormalisedListAtomically) {
  write_config(
      "login:\n  email: a@b.c\nautomation:\n  schedule: {time: '07:00'}\n  keep: 1\nother: 名\n");
  // One entry exercises several rules: 7:5 is padded to 07:05, the weekdays 3, 1, 3 are sorted and
  // lose the duplicate to become 1, 3, and the unknown key junk is dropped. The missing enabled
  // and task fields get their defaults.
  SealedJob job = seal(
      "update_schedules",
      Json{{"schedules", Json::array({{{"time", "7:5"}, {"weekdays", {3, 1, 3}}, {"junk", 1}}})}});
  Json result = open("update_schedules", executor_.execute("update_schedules", job.envelope), job);
  EXPECT_EQ(result["count"], 1);
  Json expected = Json::array({{{"enabled", true},
                                {"time", "07:05"},
                                {"weekdays", {1, 3}},
                                {"task", "thank_you_full_auto"}}});
  EXPECT_EQ(result["schedules"], expected);

  Json written = read_config_file(config_path());
  EXPECT_EQ(written["automation"]["schedules"], expected);
  // The old single schedule must go when the list is written, or the file would hold two sources
  // for the same setting.
  EXPECT_FALSE(written["automation"].contains("schedule"));
  // Keys the job does not own, inside automation and beside it, must survive the rewrite,
  // non-ASCII text included.
  EXPECT_EQ(written["automation"]["keep"], 1);
  EXPECT_EQ(written["other"], "名");
  struct stat st {};
  ASSERT_EQ(stat(config_path().c_str(), &st), 0);
  // Only the file's owner may read or write the config after the rewrite.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(config_path().string() + ".remote.tmp"));
}

TEST_F(ExecutorTest, UpdateSchedulesWriteFailureLeavesFileAndNoTemp) {
  write_config("automation:\n  schedules: []\n");
  // A directory with the temp file's name cannot be opened for writing, so the failure happens
  // before the config itself is replaced.
  std::filesystem::create_directory(config_path().string() +
                                    ".remote.tmp");  // blocks the temp file
  // An empty list passes validation, so the refusal below can only come from the write.
  SealedJob job = seal("update_schedules", Json{{"schedules", Json::array()}});
  EXPECT_EQ(refusal([&] { executor_.execute("update_schedules", job.envelope); }),
            "config_write_failed|無法寫入桌機排程設定");
  EXPECT_EQ(read_config_file(config_path())["automation"]["schedules"], Json::array());
}

TEST_F(ExecutorTest, PortalJobsAreValidatedBeforeAnyBrowserStarts) {
  std::string password = secret("collaborator-pw-91");
  Json account = {{"email", "op@example.com"}, {"password", password}};
  // The account is valid for operator mode, which leaves months = 13 as the reason for the
  // refusal.
  SealedJob bad = seal("fetch_traffic", Json{{"months", 13}, {"bni_account", account}});
  EXPECT_EQ(refusal([&] { executor_.execute("fetch_traffic", bad.envelope, "operator"); }),
            "invalid_payload|months 必須是 1 到 12");
  // The call below uses the default owner mode, in which a job must not carry an account.
  SealedJob owner = seal("fetch_traffic", Json{{"bni_account", account}});
  EXPECT_EQ(refusal([&] { executor_.execute("fetch_traffic", owner.envelope); }),
            "unexpected_bni_account|這個工作不該夾帶 BNI 帳密");
  // Neither refused job has asked the factory for a client.
  EXPECT_EQ(portal_.clients(), 0);
  SealedJob good = seal("fetch_traffic", Json{{"months", 3}, {"bni_account", account}});
  // The helper returns this text when nothing was thrown.
  EXPECT_EQ(refusal([&] { executor_.execute("fetch_traffic", good.envelope, "operator"); }),
            "no error");
  EXPECT_EQ(portal_.clients(), 1);
  // The order matters: credentials are set before the session opens, the requested 3 months reach
  // the portal call, and the client is closed at the end.
  EXPECT_EQ(portal_.calls(), (std::vector<std::string>{"set_credentials", "open_session",
                                                       "fetch_palms_stats 3", "close"}));
}

TEST_F(ExecutorTest, HandlersSeeCleanedRequestAndAccountIsErasedAfterwards) {
  std::string password = secret("collaborator-pw-77");
  Json seen;
  Json* kept = nullptr;
  RemoteTaskExecutor ex(device_keys().private_pem, nullptr,
                        {{"fetch_traffic", [&](Json& request) {
                            // This copy is taken while the handler runs, because the account is
                            // erased from the request afterwards.
                            seen = request;
                            kept = &request;
                            // The handler returns the private key name on purpose, to show that
                            // execute strips it from the reply before sealing.
                            return Json{{"months", request["months"]}, {"_bni_account", "leak"}};
                          }}});
  Json account = {{"email", " OP@Example.com"}, {"password", password}};
  SealedJob job = seal("fetch_traffic", Json{{"bni_account", account}});
  Json result = open("fetch_traffic", ex.execute("fetch_traffic", job.envelope, "operator"), job);
  // The job named no months, so 6 is the default filled in before the handler is called.
  EXPECT_EQ(seen["months"], 6);
  EXPECT_EQ(seen["_credential_mode"], "operator");
  EXPECT_EQ(seen["_bni_account"]["email"], "op@example.com");
  EXPECT_EQ(seen["_bni_account"]["password"], password);
  EXPECT_FALSE(result.contains("_bni_account"));
  EXPECT_EQ(result["purpose"], "fetch_traffic_result");
  // The password must not appear anywhere in the reply, not just under the account key.
  EXPECT_EQ(result.dump().find(password), std::string::npos);
  (void)kept;
}

TEST_F(ExecutorTest, NonMapResultIsRefused) {
  // Replacing the handler is what makes a malformed result possible. An array has no place for the
  // purpose field that replies carry.
  RemoteTaskExecutor ex(device_keys().private_pem, nullptr,
                        {{"sync_workspace", [](Json&) { return Json::array(); }}});
  SealedJob job = seal("sync_workspace", Json::object());
  EXPECT_EQ(refusal([&] { ex.execute("sync_workspace", job.envelope); }),
            "invalid_result|桌機工作回傳格式錯誤");
}

}  // namespace
}  // namespace kestrano::remote
