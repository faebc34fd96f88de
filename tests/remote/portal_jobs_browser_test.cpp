// Sealed phone jobs through the executor against headless Chromium and the portal simulator:
// a collaborator reads the pending rows, the owner sends thank-you notes for them, and the
// simulator's record log shows exactly one TYFCB record per submitted row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/paths.h"
#include "portal/thank_you_settings.h"
#include "remote/agent.h"
#include "remote/task_executor.h"
#include "remote/vault.h"
#include "sealed_job_test.h"
#include "support/files.h"
#include "support/portal_world.h"

using kestrano::testing::file_text;

namespace kestrano::remote {
namespace {

using testing::device_keys;
using testing::SealedJob;

// install() runs while the program's globals are initialised, ahead of the tests, and the fixture
// takes its simulator from this reference.
kestrano::testing::PortalWorld& world = kestrano::testing::PortalWorld::install();

constexpr const char* kEmail = "collab@example.com";
constexpr const char* kPassword = "Sim-Collab-Pw-8812";

// Builds one simulator row. With tyfcb left null the tyfcb_amount key is absent rather than null;
// of the rows below only 703 carries it.
Json referral(const std::string& id, const std::string& name, const std::string& status,
              int days_ago, const std::string& notes = "", Json tyfcb = nullptr) {
  Json r = {{"tracking_id", id},    {"name", name},     {"from", "Chen Mei"},
            {"days_ago", days_ago}, {"status", status}, {"notes", notes}};
  if (!tyfcb.is_null()) r["tyfcb_amount"] = tyfcb;
  return r;
}

class PortalJobBrowserTest : public testing::SealedJobTest {
 protected:
  void SetUp() override {
    SealedJobTest::SetUp();
    ::setenv("KESTRANO_PACE_SCALE", "0.1", 1);
    // The three rows differ in where an amount can be found: 701 has it in the name, 702 in the
    // notes, and 703 already has a recorded amount and so is not pending. The tests count records
    // exactly and rely on starting from these rows.
    sim_.reset({{"account", {{"email", kEmail}, {"password", kPassword}}},
                {"chapter_ids", {{"country_id", "11"}, {"region_id", "22"}, {"chapter_id", "33"}}},
                {"referrals",
                 {referral("701", "裝潢工程 NT$3500", "not_contacted", 1),
                  referral("702", "保險規劃", "not_contacted", 3, "預計成交 $12,000"),
                  referral("703", "完成的案子", "got_business", 5, "", 1000)}}});
    // The base URL points at the simulator, so the browser signs in there. The simulator must be
    // reset with the same email that is written here.
    write_config("login:\n  email: " + std::string(kEmail) + "\n  base_url: " + sim_.sign_in_url() +
                 "\nbrowser:\n  headless: true\n  wait_time: 3\n");
  }
  Json run(const std::string& type, const Json& plaintext, const std::string& mode) {
    SealedJob job = seal(type, plaintext);
    return open(type, executor_.execute(type, job.envelope, mode), job);
  }
  // Picks the simulator's records by both kind and tracking id, so a test can check that a given
  // row was submitted exactly once, or not at all.
  std::vector<Json> records(const std::string& kind, const std::string& id) {
    std::vector<Json> out;
    for (const auto& r : sim_.records()) {
      if (r["kind"] == kind && r["tracking_id"] == id) out.push_back(r);
    }
    return out;
  }

  sim::SimServer& sim_ = world.sim();
  // Only the private key is passed, with no portal factory as in the scripted tests, so these jobs
  // drive the real browser.
  RemoteTaskExecutor executor_{device_keys().private_pem};
};

TEST_F(PortalJobBrowserTest, CollaboratorReadsPendingThenOwnerSendsThankYous) {
  const std::string password = secret(kPassword);
  // An operator job brings its own account and chapter inside the sealed payload. The owner job
  // later in this test has no account in its payload and depends on the stored password.
  Json account = {{"email", kEmail},
                  {"password", password},
                  {"chapter", {{"country_id", 11}, {"region_id", 22}, {"chapter_id", 33}}}};
  Json pending = run("fetch_pending", {{"bni_account", account}}, "operator");
  EXPECT_EQ(pending["purpose"], "fetch_pending_result");
  EXPECT_EQ(pending["truncated"], false);
  // Two of the three rows are pending, because 703 is already done. Asserting the count first
  // guards the indexed checks that follow.
  ASSERT_EQ(pending["count"], 2) << pending.dump();
  EXPECT_EQ(pending["items"][0]["tracking_id"], "701");
  EXPECT_EQ(pending["items"][0]["category"], "not_contacted");
  EXPECT_EQ(pending["items"][1]["tracking_id"], "702");
  EXPECT_TRUE(sim_.records().empty());  // reading sends nothing

  store_bni_password(kEmail, password);  // the owner's account is the same one here
  Json items = Json::array();
  for (const auto& item : pending["items"]) {
    Json send = {{"tracking_id", item["tracking_id"]},
                 {"name", item["name"]},
                 {"status", item["status"]},
                 {"category", item["category"]},
                 {"business_type", "repeat"}};
    // Only 701 gets an explicit amount, and 4200 must win over the NT$3500 in its name. 702 is
    // sent without an amount or its notes, so the 12000 expected below has to be read from the
    // "$12,000" in the portal row's notes.
    if (item["tracking_id"] == "701") send["amount"] = "4200";
    items.push_back(send);
  }
  Json sent = run("submit_thank_you", {{"items", items}}, "owner");
  EXPECT_EQ(sent["succeeded"], 2) << sent.dump();
  EXPECT_EQ(sent["failed"], 0);
  for (const auto& r : sent["items"]) EXPECT_EQ(r["reason"], "") << r.dump();

  auto first = records("tyfcb", "701");
  auto second = records("tyfcb", "702");
  ASSERT_EQ(first.size(), 1u) << sim_.records().dump();
  ASSERT_EQ(second.size(), 1u) << sim_.records().dump();
  EXPECT_EQ(first[0]["amount"], 4200);
  // The job's "repeat" reaches the portal form as "Y".
  EXPECT_EQ(first[0]["business_type"], "Y");
  EXPECT_EQ(second[0]["amount"], 12000);
  EXPECT_TRUE(records("tyfcb", "703").empty());

  // The collaborator's chapter reached the sheet's address; the password reached no file.
  std::string log = file_text(data_dir() / "orvale.log");
  EXPECT_NE(log.find("countryId=11&regionId=22&chapterId=33"), std::string::npos) << log;
  // Searches every regular file under the data directory, the log and config included, for the
  // plain password.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data_dir())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(file_text(entry.path()).find(password), std::string::npos) << entry.path();
  }
}

// The relay hands out the same sealed job twice (a lost final report); it keeps the reports.
class RepeatingRelay : public AgentRelay {
 public:
  // Every poll answers with the same command, whatever has been reported before, so the agent
  // alone has to notice the repeat.
  explicit RepeatingRelay(Json command) : command_(std::move(command)) {}
  Json poll() override { return Json{{"claimed", true}, {"command", command_}}; }
  void report(const std::string&, const std::string&, const std::string& state, int,
              const std::optional<Json>& result, const std::string& code,
              const std::string&) override {
    // Progress reports are dropped, leaving one entry in finals for each delivery. A missing
    // result is stored as a null Json.
    if (state != "running") finals.push_back({state, result.value_or(Json()), code});
  }
  struct Final {
    std::string state;
    Json result;
    std::string code;
  };
  std::vector<Final> finals;

 private:
  Json command_;
};

// The agent handed the same sealed owner job twice, as a relay repeating its command would.
std::shared_ptr<RepeatingRelay> deliver_twice(const std::string& type, const std::string& job_id,
                                              const Json& envelope) {
  auto relay = std::make_shared<RepeatingRelay>(Json{{"job_id", job_id},
                                                     {"lease_token", "lease-" + job_id},
                                                     {"type", type},
                                                     {"credential_mode", "owner"},
                                                     {"payload", envelope}});
  auto executor = std::make_shared<RemoteTaskExecutor>(device_keys().private_pem);
  // One agent handles both polls, so the second delivery meets whatever the first left behind. The
  // relay is shared with the caller, which reads finals after the agent is gone.
  RemoteAgent agent(DeviceState{}, executor, relay);
  agent.poll_once();
  agent.poll_once();
  return relay;
}

TEST_F(PortalJobBrowserTest, ThankYouJobDeliveredTwiceOrSentAgainMakesOneRecord) {
  store_bni_password(kEmail, secret(kPassword));
  Json items = {{{"tracking_id", "701"},
                 {"name", "裝潢工程 NT$3500"},
                 {"status", "未聯絡"},
                 {"category", "not_contacted"}}};
  SealedJob job = seal("submit_thank_you", {{"items", items}});
  auto relay = deliver_twice("submit_thank_you", "job-twice-0001", job.envelope);
  ASSERT_EQ(relay->finals.size(), 2u);
  EXPECT_EQ(relay->finals[0].state, "succeeded") << relay->finals[0].code;
  EXPECT_EQ(relay->finals[1].state, "succeeded");
  // The results are still sealed here, so equality means the second delivery was answered with the
  // first one's envelope. The single record then shows that the row was not submitted twice.
  EXPECT_EQ(relay->finals[1].result, relay->finals[0].result);
  EXPECT_EQ(records("tyfcb", "701").size(), 1u) << sim_.records().dump();

  // The same items in a new job: the portal already shows the row done.
  Json again = run("submit_thank_you", {{"items", items}}, "owner");
  // This run uses the fixture's executor, not the one inside deliver_twice, and a freshly sealed
  // envelope. A row already done counts as succeeded, with the reason telling it apart from a new
  // submission.
  EXPECT_EQ(again["succeeded"], 1) << again.dump();
  EXPECT_EQ(again["items"][0]["reason"], portal::ALREADY_DONE_REASON);
  EXPECT_EQ(records("tyfcb", "701").size(), 1u) << sim_.records().dump();
}

// A referral job delivered twice sends its three slips once; the same items in a new job are
// held back by the press journal.
TEST_F(PortalJobBrowserTest, ReferralJobDeliveredTwiceOrSentAgainMakesThreeRecords) {
  store_bni_password(kEmail, secret(kPassword));
  // The phone numbers use three different styles, and the checks below expect each to reach the
  // portal exactly as written.
  Json items = {
      {{"to_member", "Chen Mei"}, {"referral_name", "王小姐 裝潢"}, {"phone", "0911 222 333"}},
      {{"to_member", "張志明"},
       {"referral_name", "林先生"},
       {"phone", "(02) 2700-1234"},
       {"comments", "會計諮詢"}},
      {{"to_member", "Maria Santos"},
       {"referral_name", "Mr. Lee"},
       {"phone", "+886 2 2345 6789"},
       {"referral_type", "secondary"}}};
  SealedJob job = seal("create_referral", {{"items", items}});
  auto relay = deliver_twice("create_referral", "job-referral-0001", job.envelope);
  ASSERT_EQ(relay->finals.size(), 2u);
  EXPECT_EQ(relay->finals[0].state, "succeeded") << relay->finals[0].code;
  EXPECT_EQ(relay->finals[1].result, relay->finals[0].result);
  // Opening the reply needs the key from the original seal, which is why job is kept after
  // delivery.
  EXPECT_EQ(open("create_referral", relay->finals[0].result, job)["succeeded"], 3);
  // A lambda rather than a stored list, so each call reads the simulator's log again and the last
  // check sees anything the repeated job might have added.
  const auto sent = [&] {
    std::vector<Json> out;
    for (const auto& r : sim_.records())
      if (r["kind"] == "referral") out.push_back(r);
    return out;
  };
  ASSERT_EQ(sent().size(), 3u) << sim_.records().dump();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent()[i]["to_member"], items[i]["to_member"]);
    EXPECT_EQ(sent()[i]["referral_name"], items[i]["referral_name"]);
    EXPECT_EQ(sent()[i]["phone"], items[i]["phone"]);
  }
  // The job's "secondary" is recorded by the portal as "OUTSIDE".
  EXPECT_EQ(sent()[2]["referral_type"], "OUTSIDE");

  Json again = run("create_referral", {{"items", items}}, "owner");
  // Unlike a repeated thank-you, a repeated referral counts as failed. All three items must give a
  // reason saying that send was already pressed, and the portal must still hold three slips.
  EXPECT_EQ(again["failed"], 3) << again.dump();
  for (const auto& r : again["items"])
    EXPECT_NE(r["reason"].get<std::string>().find("按過送出"), std::string::npos) << r.dump();
  EXPECT_EQ(sent().size(), 3u) << sim_.records().dump();
}

}  // namespace
}  // namespace kestrano::remote
