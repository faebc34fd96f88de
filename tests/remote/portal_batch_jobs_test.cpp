// The referral and one-to-one phone jobs with a scripted browser session: the cleaned items
// handed to the batch, the records, the browser closed whatever happens, and results kept
// under the relay's limit without losing a record.
#include <gtest/gtest.h>

#include "remote/envelope.h"
#include "remote/errors.h"
#include "remote/portal_jobs.h"
#include "remote/task_executor.h"
#include "remote/vault.h"
#include "sealed_job_test.h"
#include "support/fake_portal.h"

namespace kestrano::remote {
namespace {

using testing::device_keys;
using kestrano::testing::FakePortal;
using testing::SealedJob;

// n counts units, not bytes: repeat("錯", 1000) is 1,000 characters but 3,000 bytes of UTF-8.
std::string repeat(const std::string& unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

std::size_t chars(const std::string& s) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code
  // points. "錯" is E9 8C AF, and only E9 adds to n.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

class BatchJobTest : public testing::SealedJobTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, then the config and the stored password are written for
    // the same email, so that owner jobs can find their credentials.
    testing::SealedJobTest::SetUp();
    write_config("login:\n  email: owner@example.com\n");
    store_bni_password("owner@example.com", secret("owner-batch-pw"));
  }
  // Makes the whole round trip: seals the plaintext, runs the envelope in owner mode and opens the
  // reply with the key kept in job.
  Json run(const std::string& type, const Json& plaintext) {
    SealedJob job = seal(type, plaintext);
    return open(type, executor_.execute(type, job.envelope, "owner"), job);
  }

  // Must stay declared above executor_, whose initialiser calls portal_.factory(); members are
  // built in declaration order.
  FakePortal portal_;
  RemoteTaskExecutor executor_{device_keys().private_pem, nullptr, {}, portal_.factory()};
};

TEST_F(BatchJobTest, ReferralJobSendsCleanedItemsAndRecordsEachOutcome) {
  // Scripts the outcome per item, so one batch mixes success and failure. The reason text is
  // matched word for word further down, which shows that it reaches the phone unchanged.
  portal_.batch_item = [](const std::string&, const nlohmann::json& item) {
    const bool ok = item["referral_name"] != "Bad";
    return portal::BatchItemResult{
        item, ok, ok ? "" : "引薦電話未填或格式不完整（至少 6 個數字）；請先在引薦單設定預設電話"};
  };
  // The first item has spaces around the name and leaves out the optional fields, the second sets
  // them, and the third has a 120-character name that must come back whole.
  Json items = Json::array({{{"to_member", " Chen Mei "}, {"referral_name", "Ann"}, {"phone", "0911 000 000"}},
                            {{"to_member", "張志明"},
                             {"referral_name", "Bad"},
                             {"phone", "0922 000 000"},
                             {"referral_type", "secondary"},
                             {"card_given", false}},
                            {{"to_member", repeat("名", 120)}, {"referral_name", "Cy"}, {"phone", "123456"}}});
  Json result = run("create_referral", {{"items", items}});

  // The order matters: credentials are set before the session opens, all three items go out in a
  // single batch call, and the close comes last.
  EXPECT_EQ(portal_.calls(), (std::vector<std::string>{"set_credentials", "open_session",
                                                       "create_referral_batch", "close"}));
  const auto batches = portal_.batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].kind, "referral");
  EXPECT_FALSE(batches[0].options.dry_run);
  const nlohmann::json& sent = batches[0].items;
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["to_member"], "Chen Mei");
  // The first item gave none of these three fields, so the values are the defaults the job fills
  // in. The second item shows that explicit values, false included, are not overwritten.
  EXPECT_EQ(sent[0]["referral_type"], "primary");
  EXPECT_EQ(sent[0]["card_given"], true);
  EXPECT_EQ(sent[0]["call_required"], true);
  EXPECT_EQ(sent[1]["referral_type"], "secondary");
  EXPECT_EQ(sent[1]["card_given"], false);

  EXPECT_EQ(result["succeeded"], 2);
  EXPECT_EQ(result["failed"], 1);
  EXPECT_TRUE(result["finished_at"].is_string());
  ASSERT_EQ(result["items"].size(), 3u);
  EXPECT_EQ(result["items"][0],
            (Json{{"to_member", "Chen Mei"}, {"referral_name", "Ann"}, {"ok", true}, {"reason", ""}}));
  EXPECT_EQ(result["items"][1]["ok"], false);
  EXPECT_EQ(result["items"][1]["reason"],
            "引薦電話未填或格式不完整（至少 6 個數字）；請先在引薦單設定預設電話");
  EXPECT_EQ(result["items"][2]["to_member"], repeat("名", 120));
}

TEST_F(BatchJobTest, OneToOneJobWritesDatesWithTwoDigitDayAndMonth) {
  Json items = Json::array({{{"to_member", "Chen Mei"}, {"location", "咖啡廳"}, {"topic", "合作"}, {"date", "1/3/2025"}},
                            {{"to_member", "Bo"}, {"location", "L"}, {"topic", "T"}, {"date", "28/02/2025"}}});
  Json result = run("create_one_to_one", {{"items", items}});

  EXPECT_EQ(portal_.calls(), (std::vector<std::string>{"set_credentials", "open_session",
                                                       "create_one2one_batch", "close"}));
  const auto batches = portal_.batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].kind, "one_to_one");
  // Day comes first: "1/3/2025" is padded to "01/03/2025", while "28/02/2025" already has two
  // digits in both places and passes through unchanged.
  EXPECT_EQ(batches[0].items[0]["date"], "01/03/2025");
  EXPECT_EQ(batches[0].items[1]["date"], "28/02/2025");
  EXPECT_EQ(result["items"][0], (Json{{"to_member", "Chen Mei"}, {"ok", true}, {"reason", ""}}));
  EXPECT_EQ(result["succeeded"], 2);
  EXPECT_EQ(result["failed"], 0);
}

TEST_F(BatchJobTest, BatchErrorStillClosesTheBrowser) {
  // Replaces the whole batch call rather than one item's outcome, so the error leaves execute() as
  // an exception instead of becoming a failed record.
  portal_.batch = [](const std::string&, const nlohmann::json&) -> portal::BatchResult {
    throw std::runtime_error("chrome went away");
  };
  for (const char* type : {"create_referral", "create_one_to_one"}) {
    SCOPED_TRACE(type);
    const Json item = std::string(type) == "create_referral"
                          ? Json{{"to_member", "A"}, {"referral_name", "B"}, {"phone", "123456"}}
                          : Json{{"to_member", "A"}, {"location", "L"}, {"topic", "T"}, {"date", "1/2/2025"}};
    SealedJob job = seal(type, {{"items", Json::array({item})}});
    EXPECT_THROW(executor_.execute(type, job.envelope, "owner"), std::runtime_error);
  }
  // Each of the two job types opens its own client, and each client must be closed although its
  // batch threw.
  EXPECT_EQ(portal_.clients(), 2);
  EXPECT_EQ(portal_.closed(), 2);
}

TEST_F(BatchJobTest, LongReasonsAreShortenedNeverDropped) {
  // 25 reasons of 1,000 CJK characters pass the sealed plaintext's limit.
  const std::string long_reason = repeat("錯", 1000);
  portal_.batch = [&](const std::string&, const nlohmann::json& items) {
    portal::BatchResult out;
    for (const auto& item : items) out.push_back({item, false, long_reason});
    return out;
  };
  Json items = Json::array();
  for (int i = 0; i < 25; ++i)
    items.push_back({{"to_member", "M" + std::to_string(i)}, {"referral_name", "R"}, {"phone", "123456"}});
  Json result = run("create_referral", {{"items", items}});

  ASSERT_EQ(result["items"].size(), 25u);
  EXPECT_LE(compact_json(result).size(), MAX_PENDING_JSON_BYTES);
  for (const Json& record : result["items"]) {
    const std::string reason = record["reason"];
    EXPECT_GE(chars(reason), MIN_BOUNDED_REASON_CHARS);
    // Comparing bytes with the start of the original also shows that no ellipsis or other mark is
    // added to a shortened reason.
    EXPECT_EQ(long_reason.compare(0, reason.size(), reason), 0);  // a prefix, cut at a character
  }
  EXPECT_EQ(result["failed"], 25);
}

// Calls bound_batch_reasons directly. In UTF-8 the reasons alone take 900, 75,000, 60,030 and
// 53,730 bytes in the four cases. The last case has to stay over the limit, because keeping every
// reason at its floor takes priority over fitting.
TEST(BoundBatchReasons, ShortensTheLongestFirstAndStopsAtTheFloor) {
  struct Case {
    std::vector<std::size_t> reason_chars;
    bool fits;  // whether the result can get under the limit at all
  };
  const Case cases[] = {
      {{100, 100, 100}, true},                 // small: left alone
      {std::vector<std::size_t>(25, 1000), true},
      {{20000, 10}, true},                     // one huge reason carries the whole cut
      {std::vector<std::size_t>(90, 199), false},  // all at the floor already: nothing to cut
  };
  for (const Case& c : cases) {
    Json result = {{"items", Json::array()}};
    for (std::size_t n : c.reason_chars)
      result["items"].push_back({{"to_member", "m"}, {"ok", false}, {"reason", repeat("錯", n)}});
    // bound_batch_reasons edits its argument in place, so a copy is kept to compare each reason
    // with its earlier text.
    const Json before = result;
    bound_batch_reasons(result);
    ASSERT_EQ(result["items"].size(), c.reason_chars.size());
    EXPECT_EQ(compact_json(result).size() <= MAX_PENDING_JSON_BYTES, c.fits);
    for (std::size_t i = 0; i < c.reason_chars.size(); ++i) {
      const std::string now = result["items"][i]["reason"];
      const std::string was = before["items"][i]["reason"];
      // A result that already fits must come back untouched, not merely within the limit.
      if (compact_json(before).size() <= MAX_PENDING_JSON_BYTES) {
        EXPECT_EQ(now, was);
      }
      // The lower bound is the floor or the original length, whichever is smaller, so a reason
      // that began below the floor is not expected to grow to it.
      EXPECT_GE(chars(now), std::min<std::size_t>(c.reason_chars[i], MIN_BOUNDED_REASON_CHARS));
    }
  }
}

}  // namespace
}  // namespace kestrano::remote
