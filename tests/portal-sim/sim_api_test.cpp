// The simulator over HTTP, without a browser: sign-in, state API, referral queries, submits.
#include <gtest/gtest.h>

#include "sim_http.h"
#include "sim_state.h"

namespace kestrano::sim::test {
namespace {

// One server serves the whole suite and is reset before each test, so tests share no records or
// switches. Each test gets its own client, already signed in, and those that need a signed-out
// visitor make a second client without the cookie.
class SimApiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new SimServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // The fixed day makes ages and range limits come out the same whenever the tests run. Tests
    // that reset again with their own scenario must give the day themselves if they depend on it.
    server_->reset(json{{"today", "2025-09-01"}});
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    cookie_ = sign_in(*client_);
    // A fatal failure in SetUp keeps the test body from running, so no test starts without a
    // session.
    ASSERT_FALSE(cookie_.empty());
    // httplib does not keep cookies between requests, so the session is sent as a default header
    // from here on.
    client_->set_default_headers({{"Cookie", cookie_}});
  }
  // An empty status asks for all of them. The arguments go into the address as they are, without
  // escaping, so only plain text such as dates and digits belongs here.
  json query(const std::string& from, const std::string& to, const std::string& status = "") {
    return get_json(*client_,
                    "/web/api/referrals?from=" + from + "&to=" + to + "&status=" + status);
  }
  // Keeps the order of the answer, which lets tests check sorting as well as content.
  std::vector<std::string> ids(const json& answer) {
    std::vector<std::string> out;
    for (const json& r : answer["rows"]) out.push_back(r["tracking_id"]);
    return out;
  }
  static SimServer* server_;
  std::unique_ptr<httplib::Client> client_;
  std::string cookie_;
};
// The static member needs this one definition outside the class. It is null before the suite
// starts and again after it ends.
SimServer* SimApiTest::server_ = nullptr;

TEST_F(SimApiTest, ListensOnLoopbackWithRandomPort) {
  EXPECT_GT(server_->port(), 0);
  EXPECT_EQ(server_->base_url(), "http://127.0.0.1:" + std::to_string(server_->port()));
  EXPECT_EQ(server_->sign_in_url(), server_->base_url() + "/web/dashboard");
}

// The dashboard's address answers 200 in both states, so neither the status nor the address tells
// whether a visitor is signed in. Only the content does, and the password field is the mark used
// here.
TEST_F(SimApiTest, DashboardAddressIsTheSignInFormUntilSignedIn) {
  httplib::Client anonymous("127.0.0.1", server_->port());
  auto res = anonymous.Get("/web/dashboard");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("type=\"password\""), std::string::npos);
  EXPECT_NE(res->body.find("id=\"legacyLogin\" style=\"display:none\""), std::string::npos);
  EXPECT_EQ(res->body.find("提供引薦"), std::string::npos);

  auto signed_in = client_->Get("/web/dashboard");
  ASSERT_TRUE(signed_in);
  EXPECT_NE(signed_in->body.find("/static/dashboard.js"), std::string::npos);
  EXPECT_EQ(signed_in->body.find("type=\"password\""), std::string::npos);
}

// A failed sign-in also answers 200 with the form, and the missing Set-Cookie header is what
// separates it from success.
TEST_F(SimApiTest, WrongPasswordStaysOnTheFormWithoutSession) {
  httplib::Client c("127.0.0.1", server_->port());
  httplib::Params form{{"username", "member@example.com"}, {"password", "wrong"}};
  auto res = c.Post("/web/login", form);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_TRUE(res->get_header_value("Set-Cookie").empty());
  EXPECT_NE(res->body.find("電子郵件或密碼錯誤"), std::string::npos);
  EXPECT_NE(res->body.find("type=\"password\""), std::string::npos);
}

TEST_F(SimApiTest, ScenarioChangesTheCredentials) {
  // The scenario replaces the account, so the default credentials must fail and the new ones work.
  // sign_in gives an empty string when it gets no session.
  server_->reset(json{{"account", {{"email", "a@b.c"}, {"password", "pw"}}}});
  httplib::Client c("127.0.0.1", server_->port());
  EXPECT_TRUE(sign_in(c).empty());
  EXPECT_FALSE(sign_in(c, "a@b.c", "pw").empty());
}

// Pages redirect to the sign-in page, while data calls answer 401, which a script can recognise
// without following a redirect to HTML.
TEST_F(SimApiTest, SecurePagesSendSignedOutBrowsersToTheSignInPage) {
  httplib::Client anonymous("127.0.0.1", server_->port());
  auto res = anonymous.Get("/web/secure/referralTrackingSheet?countryId=1&regionId=2&chapterId=3");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 302);
  EXPECT_EQ(res->get_header_value("Location"), "/web/login");
  auto data = anonymous.Get("/web/api/referrals?from=2025-08-01&to=2025-09-01");
  ASSERT_TRUE(data);
  EXPECT_EQ(data->status, 401);
}

TEST_F(SimApiTest, ExtraVerificationAndMaintenanceNeverReachTheDashboard) {
  server_->set_switches({{"extra_verification", true}});
  httplib::Client c("127.0.0.1", server_->port());
  // The credentials are the right ones, so only the switch can hold back the session.
  httplib::Params form{{"username", "member@example.com"}, {"password", "kestrano-demo"}};
  auto res = c.Post("/web/login", form);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Location"), "/web/verify");
  EXPECT_TRUE(res->get_header_value("Set-Cookie").empty());

  // The first switch is turned off explicitly, since setting one switch leaves the others as they
  // were.
  server_->set_switches({{"extra_verification", false}, {"maintenance", true}});
  // This client is signed in, which shows that maintenance comes before the session check.
  auto page = client_->Get("/web/dashboard");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 503);
  EXPECT_NE(page->body.find("系統維護中"), std::string::npos);
  EXPECT_EQ(page->body.find("提供引薦"), std::string::npos);
}

TEST_F(SimApiTest, SwitchesListDefaultsAndRefuseUnknownOrMistypedKeys) {
  json sw = get_json(*client_, "/__sim/switches");
  // SetUp has just reset the server, so the listed values have to equal the defaults.
  EXPECT_EQ(sw, SimState::default_switches());
  // A value must have its switch's own type: 1 is not accepted for a boolean, nor "yes". Beyond
  // the type, a negative day limit and an unlisted confirmation style are refused, as is a body
  // that is not an object.
  struct Case {
    json body;
    int status;
  } cases[] = {
      {{{"status_form_in_iframe", true}}, 200},
      {{{"range_limit_days", 150}}, 200},
      {{{"move_row", {{"tracking_id", "40"}, {"to_position", 12}}}}, 200},
      {{{"no_such_switch", true}}, 400},
      {{{"status_form_in_iframe", "yes"}}, 400},
      {{{"range_limit_days", -1}}, 400},
      {{{"confirm_style", "both"}}, 200},
      {{{"confirm_style", "popup"}}, 400},
      {{{"shuffle_options", 1}}, 400},
      {json::array(), 400},
  };
  for (const Case& c : cases) {
    int status = 0;
    post_json(*client_, "/__sim/switches", c.body, &status);
    EXPECT_EQ(status, c.status) << c.body.dump();
  }
  // The cases run in order on one server. The range limit is still 150 after the refused -1, and
  // the iframe switch still true after the refused "yes", so a refused body changes nothing.
  sw = get_json(*client_, "/__sim/switches");
  EXPECT_EQ(sw["status_form_in_iframe"], true);
  EXPECT_EQ(sw["range_limit_days"], 150);
  int status = 0;
  // An empty object is a valid scenario, and it brings the switches back too.
  post_json(*client_, "/__sim/reset", json::object(), &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(get_json(*client_, "/__sim/switches"), SimState::default_switches());
}

TEST_F(SimApiTest, DefaultScenarioHoldsWhatThePortalTestsNeed) {
  // Without an argument the built-in scenario is loaded, replacing the one from SetUp. The
  // minimums below are what other tests lean on when they use its referrals and members.
  server_->reset();
  json sc = get_json(*client_, "/__sim/scenario");
  EXPECT_GE(sc["referrals"].size(), 14u);
  EXPECT_GE(sc["members"].size(), 20u);
  std::set<std::string> statuses;
  bool quoted = false;
  for (const json& r : sc["referrals"]) statuses.insert(r["status"]);
  // Looks for one name that holds both an apostrophe and a double quote. Two names with one kind
  // each would not do, since only the combination defeats simple quoting in selectors.
  for (const json& m : sc["members"])
    quoted |= m.get<std::string>().find('\'') != std::string::npos &&
              m.get<std::string>().find('"') != std::string::npos;
  EXPECT_TRUE(statuses.count("not_contacted") && statuses.count("got_business") &&
              statuses.count("contacted"));
  EXPECT_TRUE(quoted);
  EXPECT_TRUE(sc["figures"].contains("6") && sc["figures"].contains("12"));
}

// The limit is inclusive. From 2025-03-15 to 2025-09-01 is 170 days and passes at 170, while one
// day earlier makes 171 and is refused. The same 171 days pass when the limit is 200.
TEST_F(SimApiTest, RangesOverTheLimitAreRefused) {
  struct Case {
    const char* from;
    long limit;
    bool refused;
  } cases[] = {
      {"2025-03-15", 170, false},  // exactly 170 days before 2025-09-01
      {"2025-03-14", 170, true},   // 171 days
      {"2024-09-01", 170, true},  {"2025-03-14", 200, false},
      {"2025-04-04", 150, false},  // 150 days
      {"2025-04-03", 150, true},
  };
  for (const Case& c : cases) {
    // The limit is set for each case, as it stays in force until changed.
    server_->set_switches({{"range_limit_days", c.limit}});
    json answer = query(c.from, "2025-09-01");
    EXPECT_EQ(answer["refused"], c.refused) << c.from << " limit " << c.limit;
    if (c.refused) {
      // The text speaks of six months whatever the limit is, so the real limit cannot be read from
      // the message.
      EXPECT_EQ(answer["message"], "只能顯示最近6個月");
      EXPECT_TRUE(answer["rows"].empty());
    }
  }
}

// Row counts belong to the built-in referrals as seen from 2025-09-01. Changing those referrals or
// the day changes the numbers here.
TEST_F(SimApiTest, QueryFiltersByDateAndStatusNewestFirst) {
  json all = query("2025-03-15", "2025-09-01");
  ASSERT_EQ(all["refused"], false);
  EXPECT_EQ(all["rows"].size(), 16u);  // the 175-day-old referral is outside
  EXPECT_EQ(ids(all).front(), "40");
  EXPECT_EQ(ids(all).back(), "40022");
  // A later start keeps only the newest two, still in the same order.
  json recent = query("2025-08-20", "2025-09-01");
  EXPECT_EQ(ids(recent), (std::vector<std::string>{"40", "400"}));
  // The query takes the status as a code, and "1" comes back in the rows as 尚未聯絡.
  json open = query("2025-03-15", "2025-09-01", "1");
  for (const json& r : open["rows"]) EXPECT_EQ(r["status_label"], "尚未聯絡");
  EXPECT_EQ(open["rows"].size(), 10u);
  // Dates must be given year first. Another form is an error with ok false, not an empty result.
  EXPECT_EQ(query("15/03/2025", "2025-09-01")["ok"], false);
}

TEST_F(SimApiTest, MovedRowChangesPlaceAfterTheGivenQueries) {
  // With after_queries at 1 the first query still shows the old order and the second shows the
  // move. Positions count from 1, so position 12 is index 11, and 400 moves up to the front.
  server_->set_switches(
      {{"move_row", {{"tracking_id", "40"}, {"to_position", 12}, {"after_queries", 1}}}});
  EXPECT_EQ(ids(query("2025-03-15", "2025-09-01"))[0], "40");
  auto later = ids(query("2025-03-15", "2025-09-01"));
  EXPECT_EQ(later[11], "40");
  EXPECT_EQ(later[0], "400");
}

// The two steps follow the page: status "3" is saved first, and its answer says through open_tyfcb
// that the amount form comes next. Each step is a record of its own.
TEST_F(SimApiTest, StatusThenAmountAreRecordedOnceEach) {
  int status = 0;
  json s = post_json(*client_, "/web/api/referrals/400/status",
                     {{"status", "3"}, {"comments", "謝謝"}}, &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(s["ok"], true);
  EXPECT_EQ(s["open_tyfcb"], true);
  EXPECT_EQ(s["row"]["status_label"], "得到了生意");
  // The amount is sent as text and comes back as a number, both in the row and in the record.
  json t = post_json(*client_, "/web/api/referrals/400/tyfcb",
                     {{"amount", "12000"},
                      {"business_type", "Y"},
                      {"referral_type", "referraltype.tier3+"},
                      {"comment", "感謝"}});
  EXPECT_EQ(t["ok"], true);
  EXPECT_EQ(t["row"]["tyfcb_amount"], 12000);

  json records = get_json(*client_, "/__sim/records");
  // Records are kept in the order of the submits, so index 0 is the status and index 1 the amount.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["kind"], "status");
  EXPECT_EQ(records[0]["tracking_id"], "400");
  EXPECT_EQ(records[0]["status"], "3");
  EXPECT_EQ(records[1]["kind"], "tyfcb");
  EXPECT_EQ(records[1]["amount"], 12000);
  EXPECT_EQ(records[1]["business_type"], "Y");
  EXPECT_EQ(records[1]["referral_type"], "referraltype.tier3+");
  EXPECT_EQ(records[1]["comment"], "感謝");
  EXPECT_TRUE(records[1]["at"].is_string());
  // The direct accessor and the HTTP call must agree, as other tests use either one.
  EXPECT_EQ(server_->records(), records);
}

// Each body has a single wrong field, so the message names the check that refused it. "35O" ends
// in the letter O, which shows that the whole text must be a number and not just its beginning.
// Zero is refused as well.
TEST_F(SimApiTest, InvalidAmountFormsAreRefusedAndNotRecorded) {
  struct Case {
    json body;
    const char* error;
  } cases[] = {
      {{{"amount", ""}, {"business_type", "N"}, {"referral_type", "referraltype.inside"}},
       "請輸入有效的金額"},
      {{{"amount", "0"}, {"business_type", "N"}, {"referral_type", "referraltype.inside"}},
       "請輸入有效的金額"},
      {{{"amount", "35O"}, {"business_type", "N"}, {"referral_type", "referraltype.inside"}},
       "請輸入有效的金額"},
      {{{"amount", "350"}, {"business_type", ""}, {"referral_type", "referraltype.inside"}},
       "請選擇業務類型"},
      {{{"amount", "350"}, {"business_type", "N"}, {"referral_type", "tier3"}}, "請選擇引薦類型"},
  };
  for (const Case& c : cases) {
    json answer = post_json(*client_, "/web/api/referrals/40011/tyfcb", c.body);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], c.error) << c.body.dump();
  }
  EXPECT_TRUE(server_->records().empty());
}

TEST_F(SimApiTest, SelfReferralOpensNoAmountForm) {
  // The same status "3" opens the amount form for 400, so the difference comes from the referral
  // and not from the status.
  json s = post_json(*client_, "/web/api/referrals/40017/status", {{"status", "3"}});
  EXPECT_EQ(s["ok"], true);
  EXPECT_EQ(s["open_tyfcb"], false);
}

TEST_F(SimApiTest, RejectedSubmitShowsTheMessageAndRecordsNothing) {
  server_->set_switches({{"reject_submit", "金額超過上限"}});
  // This body is valid, so the refusal can come only from the switch, whose text is passed on
  // unchanged.
  json answer = post_json(
      *client_, "/web/api/referrals/40011/tyfcb",
      {{"amount", "350"}, {"business_type", "N"}, {"referral_type", "referraltype.inside"}});
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["error"], "金額超過上限");
  EXPECT_TRUE(server_->records().empty());
}

TEST_F(SimApiTest, FormThatStaysOpenStillRecordsOnce) {
  server_->set_switches({{"form_stays_open", true}});
  // The answer asks the page to stay open and not to move on to the amount form. A caller that
  // takes the open form for a failure and sends again would make a second record.
  json answer = post_json(*client_, "/web/api/referrals/40/status", {{"status", "3"}});
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["keep_open"], true);
  EXPECT_EQ(answer["open_tyfcb"], false);
  EXPECT_EQ(server_->records().size(), 1u);
}

// The submit that meets the expiry is lost: it answers signed_out and leaves no record, so it has
// to be repeated after a new sign-in.
TEST_F(SimApiTest, ExpiryOnSubmitSignsOutWithoutRecording) {
  server_->set_switches({{"expire_on_submit", true}});
  int status = 0;
  json answer = post_json(*client_, "/web/api/referrals/40/status", {{"status", "3"}}, &status);
  EXPECT_EQ(answer["signed_out"], true);
  EXPECT_TRUE(server_->records().empty());
  EXPECT_EQ(server_->switches()["expire_on_submit"], false);  // one-shot
  // The client still sends its old cookie. The 401 shows that the session ended on the server,
  // even though the switch is already off.
  post_json(*client_, "/web/api/referrals/40/status", {{"status", "3"}}, &status);
  EXPECT_EQ(status, 401);
}

TEST_F(SimApiTest, OnlyReferralAndOneToOneRecordsGoThroughTheFormCall) {
  // Email, address, comments and the two flags are left out, and the submit still succeeds, so
  // they are optional.
  json answer = post_json(*client_, "/web/api/records/referral",
                          {{"to_member_id", "51001"},
                           {"referral_name", "王先生"},
                           {"phone", "0912 345 678"},
                           {"referral_type", "INSIDE"}});
  EXPECT_EQ(answer["ok"], true);
  int status = 0;
  // Status records exist, but they come through a referral's own address. Naming that kind here is
  // refused and leaves nothing behind.
  json bad = post_json(*client_, "/web/api/records/status", {{"x", 1}}, &status);
  EXPECT_EQ(bad["ok"], false);
  json records = server_->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["kind"], "referral");
  EXPECT_EQ(records[0]["to_member"], "Chen Mei");
}

// A complete, valid referral for the given member. The blanks around the name and the signs in the
// phone number are there to show whether the server alters what it stores.
json referral_body(const std::string& to_id) {
  return {{"to_member_id", to_id},
          {"referral_name", " 王先生 保險規劃 "},
          {"phone", "+886 (2) 0000-0000"},
          {"email", "wang@example.com"},
          {"address", "台北市信義路 1 號"},
          {"comments", "請於週五前聯絡"},
          {"referral_type", "OUTSIDE"},
          {"card_given", true},
          {"call_required", false}};
}

// A complete, valid meeting. 51000 is the signed-in member, who may be the inviter but not the
// person met through a referral.
json one_to_one_body(const std::string& met_id) {
  return {{"met_member_id", met_id},
          {"inviter_id", "51000"},
          {"location", "星巴克 信義店"},
          {"topic", "交流引薦需求"},
          {"date", "2025-03-05"}};
}

// The client sends only ids, and the server adds name and chapter. 73101 belongs to another
// chapter and 51005 to the home chapter, so both sources are looked up.
TEST_F(SimApiTest, MemberFormsRecordTheMemberBehindTheIdAndTheFieldsAsSent) {
  EXPECT_EQ(post_json(*client_, "/web/api/records/referral", referral_body("73101"))["ok"], true);
  EXPECT_EQ(post_json(*client_, "/web/api/records/one_to_one", one_to_one_body("51005"))["ok"],
            true);
  json records = server_->records();
  ASSERT_EQ(records.size(), 2u);
  json referral = records[0];
  // The time of recording differs from run to run. With it removed the whole object can be
  // compared, which also catches a field too many.
  referral.erase("at");
  EXPECT_EQ(referral, (json{{"kind", "referral"},
                            {"to_member", "Chen Mei"},
                            {"to_member_id", "73101"},
                            {"to_chapter", "大安分會 - Daan"},
                            {"referral_name", " 王先生 保險規劃 "},
                            {"phone", "+886 (2) 0000-0000"},
                            {"email", "wang@example.com"},
                            {"address", "台北市信義路 1 號"},
                            {"comments", "請於週五前聯絡"},
                            {"referral_type", "OUTSIDE"},
                            {"card_given", true},
                            {"call_required", false}}));
  json meeting = records[1];
  meeting.erase("at");
  EXPECT_EQ(meeting, (json{{"kind", "one_to_one"},
                           {"met_member", "O'Neil \"Bo\" Brown"},
                           {"met_member_id", "51005"},
                           {"met_chapter", "長勝分會 - Victory"},
                           {"inviter", "王大明 (David Wang)"},
                           {"location", "星巴克 信義店"},
                           {"topic", "交流引薦需求"},
                           {"date", "2025-03-05"}}));
}

// Each case spoils one field of a valid body, and the errors object must hold that field alone.
// Errors use the form's field names, so a bad to_member_id is reported under to_member. The last
// two dates fail for different reasons: one has the wrong form, the other has the right form but
// names a day that does not exist.
TEST_F(SimApiTest, MemberFormsMissingRequiredFieldsAreRefusedFieldByField) {
  struct Case {
    const char* kind;
    const char* key;
    json value;
    const char* field;
    const char* message;
  } cases[] = {
      {"referral", "to_member_id", "", "to_member", "請選擇會員"},
      {"referral", "to_member_id", "51000", "to_member", "請選擇會員"},  // oneself
      {"referral", "to_member_id", "99999", "to_member", "請選擇會員"},
      {"referral", "referral_name", "  ", "referral_name", "請輸入引薦對象姓名"},
      {"referral", "phone", "", "phone", "請輸入電話號碼"},
      {"referral", "referral_type", "tertiary_plus", "referral_type", "請選擇引薦類型"},
      {"one_to_one", "met_member_id", "-1", "met_member", "請選擇會員"},
      {"one_to_one", "inviter_id", "", "inviter", "請選擇邀請人"},
      {"one_to_one", "location", "", "location", "請輸入地點"},
      {"one_to_one", "topic", " ", "topic", "請輸入談話主題"},
      {"one_to_one", "date", "05/03/2025", "date", "請輸入有效日期"},
      {"one_to_one", "date", "2025-02-31", "date", "請輸入有效日期"},
  };
  for (const Case& c : cases) {
    // The body is built afresh for each case, so an earlier case's wrong value cannot cause an
    // extra error.
    json body = std::string(c.kind) == "referral" ? referral_body("51001") : one_to_one_body("51001");
    body[c.key] = c.value;
    json answer = post_json(*client_, std::string("/web/api/records/") + c.kind, body);
    EXPECT_EQ(answer["ok"], false) << c.kind << " " << c.key;
    EXPECT_EQ(answer["errors"], (json{{c.field, c.message}})) << c.kind << " " << c.key;
  }
  EXPECT_TRUE(server_->records().empty());
}

TEST_F(SimApiTest, SubmitSwitchesApplyToTheMemberForms) {
  for (const char* kind : {"referral", "one_to_one"}) {
    // The second kind must start without the first one's record and switches, or the counts below
    // would be off.
    server_->reset(json{{"today", "2025-09-01"}});
    std::string path = std::string("/web/api/records/") + kind;
    json body = std::string(kind) == "referral" ? referral_body("51001") : one_to_one_body("51001");
    server_->set_switches({{"reject_submit", "系統忙碌中"}});
    json refused = post_json(*client_, path, body);
    EXPECT_EQ(refused["error"], "系統忙碌中") << kind;
    EXPECT_TRUE(server_->records().empty()) << kind;

    // The refusal is cleared with an empty text, and the same body that was just refused is now
    // accepted.
    server_->set_switches({{"reject_submit", ""}, {"form_stays_open", true}});
    json kept = post_json(*client_, path, body);
    EXPECT_EQ(kept["ok"], true) << kind;
    EXPECT_EQ(kept["keep_open"], true) << kind;
    EXPECT_EQ(server_->records().size(), 1u) << kind;

    server_->set_switches({{"expire_on_submit", true}});
    EXPECT_EQ(post_json(*client_, path, body)["signed_out"], true) << kind;
    // Still one record, the one from the submit before, so the expired submit added none.
    EXPECT_EQ(server_->records().size(), 1u) << kind;
    // The expiry ended the session for good. Without a new cookie the second kind would get 401
    // from its first call.
    cookie_ = sign_in(*client_);
    client_->set_default_headers({{"Cookie", cookie_}});
  }
}

// Criteria are combined, and each is compared with its own field only, so swapping the names finds
// nobody. Letter case is ignored, and the company may be given in part: "牙醫" finds 陳美牙醫診所. With
// all three empty the answer is no rows, not everybody.
TEST_F(SimApiTest, CrossChapterSearchMatchesEachCriterionInItsOwnField) {
  struct Case {
    const char* last;
    const char* first;
    const char* company;
    std::vector<std::string> ids;
  } cases[] = {
      {"Chen", "Mei", "", {"72101", "73101"}},  // one name, two chapters
      {"chen", "", "牙醫", {"73101"}},
      {"Lopez", "Ana", "", {}},  // the portal holds this partner's names the other way round
      {"Ana", "Lopez", "", {"73102"}},
      {"lin", "darcy dee", "", {"72102"}},  // quotes and blanks do not count
      {"黃", "國華", "", {"72103"}},
      {"", "", "", {}},
  };
  for (const Case& c : cases) {
    // Passing the values as parameters lets httplib escape the Chinese text and the blanks.
    httplib::Params params{{"last_name", c.last}, {"first_name", c.first}, {"company", c.company}};
    auto res = client_->Get("/web/api/members/search", params, httplib::Headers{});
    ASSERT_TRUE(res);
    json rows = json::parse(res->body)["rows"];
    std::vector<std::string> ids;
    for (const json& r : rows) ids.push_back(r["id"]);
    EXPECT_EQ(ids, c.ids) << c.last << "/" << c.first << "/" << c.company;
  }
  httplib::Params chen{{"last_name", "Chen"}, {"first_name", "Mei"}};
  auto res = client_->Get("/web/api/members/search", chen, httplib::Headers{});
  ASSERT_TRUE(res);
  // The whole row is compared, which fixes the field names the search offers and keeps 73101 in
  // second place.
  EXPECT_EQ(json::parse(res->body)["rows"][1],
            (json{{"id", "73101"},
                  {"full_name", "Chen Mei"},
                  {"last_name", "Chen"},
                  {"first_name", "Mei"},
                  {"company", "陳美牙醫診所"},
                  {"chapter", "大安分會 - Daan"}}));
  httplib::Client anonymous("127.0.0.1", server_->port());
  auto refused = anonymous.Get("/web/api/members/search?last_name=Chen");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
}

TEST_F(SimApiTest, ResetTakesAScenarioAndRefusesBrokenOnes) {
  // Shows the two ways to date a referral. One day ago is 2025-08-31, newer than 2025-08-01, so
  // "7" comes first. The numeric id 7 is turned into text.
  json scenario = {{"today", "2025-09-01"},
                   {"referrals",
                    {{{"tracking_id", 7}, {"name", "甲"}, {"days_ago", 1}},
                     {{"tracking_id", "8"},
                      {"name", "乙"},
                      {"date", "2025-08-01"},
                      {"status", "got_business"}}}}};
  int status = 0;
  post_json(*client_, "/__sim/reset", scenario, &status);
  EXPECT_EQ(status, 200);
  // The cookie from SetUp still works here, so a reset replaces the data without ending the
  // session.
  EXPECT_EQ(ids(query("2025-07-01", "2025-09-01")), (std::vector<std::string>{"7", "8"}));
  EXPECT_EQ(get_json(*client_, "/__sim/records"), json::array());

  // One fault each: a repeated id, an unknown status, a missing id, a day not written year first,
  // an account that is null, and a member id used twice within a chapter.
  json broken[] = {
      {{"referrals", {{{"tracking_id", "1"}}, {{"tracking_id", "1"}}}}},
      {{"referrals", {{{"tracking_id", "1"}, {"status", "maybe"}}}}},
      {{"referrals", {{{"name", "no id"}}}}},
      {{"today", "01/09/2025"}},
      {{"account", nullptr}},
      {{"other_chapters",
        {{{"chapter", "甲分會 - A"},
          {"members", {{{"id", "9"}, {"name", "甲"}}, {{"id", "9"}, {"name", "乙"}}}}}}}},
  };
  for (const json& b : broken) {
    post_json(*client_, "/__sim/reset", b, &status);
    EXPECT_EQ(status, 400) << b.dump();
  }
}

}  // namespace
}  // namespace kestrano::sim::test
