// The portal jobs with a scripted browser session: which account signs in, what the
// collaborator's copy of the configuration holds, the bounded results and the refusals.
#include "remote/portal_jobs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/config_store.h"
#include "core/paths.h"
#include "remote/envelope.h"
#include "remote/task_executor.h"
#include "remote/vault.h"
#include "sealed_job_test.h"
#include "support/fake_portal.h"
#include "support/files.h"

using kestrano::testing::file_text;

namespace kestrano::remote {
namespace {

using testing::device_keys;
using kestrano::testing::FakePortal;
using testing::SealedJob;


// The count n is in copies of the unit, not bytes. 錯 takes three bytes in UTF-8, so 1500 copies
// are 4500 bytes, and a limit counted in bytes would give a different cut from one counted in
// characters.
std::string repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

portal::TrackingRow tracking_row(const std::string& id, const std::string& name = "") {
  portal::TrackingRow r;
  r.tracking_id = id;
  r.name = name;
  return r;
}

// Items carry nothing but an id, so a job built from them runs with the defaults for name, amount,
// types and notes.
Json thank_you_items(std::initializer_list<const char*> ids) {
  Json items = Json::array();
  for (const char* id : ids) items.push_back({{"tracking_id", id}});
  return {{"items", items}};
}

class PortalJobTest : public testing::SealedJobTest {
 protected:
  // A refusal is not caught here, so a job that should succeed fails its test by the exception.
  // The sealed job is kept in a variable because its AES key is needed again to open the result.
  Json run(const std::string& type, const Json& plaintext, const std::string& mode = "owner") {
    SealedJob job = seal(type, plaintext);
    return open(type, executor_.execute(type, job.envelope, mode), job);
  }
  // Gives "no error" when the job goes through, which matches no expected refusal. The sealed
  // result is dropped.
  std::string refused(const std::string& type, const Json& plaintext,
                      const std::string& mode = "owner") {
    SealedJob job = seal(type, plaintext);
    return refusal([&] { executor_.execute(type, job.envelope, mode); });
  }
  // A collaborator's account inside the job, with or without a chapter.
  Json with_account(Json plaintext, const std::string& password, bool chapter = true) {
    Json account = {{"email", " Op@Example.com "}, {"password", password}};
    if (chapter)
      account["chapter"] = {{"country_id", "11"}, {"region_id", 22}, {"chapter_id", " 33 "}};
    plaintext["bni_account"] = account;
    return plaintext;
  }
  // The file spells the address with blanks and capitals while the password is stored under the
  // plain lower-case form, so a job signs in only if the two are matched.
  void owner_signed_up(const std::string& password) {
    write_config("login:\n  email: ' Owner@Example.com '\n");
    store_bni_password("owner@example.com", password);
  }

  // Must stay above executor_: members are built in the order of declaration, and the executor's
  // initialiser calls portal_.factory().
  FakePortal portal_;
  RemoteTaskExecutor executor_{device_keys().private_pem, nullptr, {}, portal_.factory()};
};

TEST_F(PortalJobTest, OwnerAccountMustBeSavedOnThisComputer) {
  const std::string saved = secret("owner-saved-pw-1");
  struct Case {
    const char* yaml;
    const char* vault_email;  // where a password is kept, or none
    const char* type;
    Json plaintext;
    const char* expected;
  };
  // The first three rows have no usable address: an empty login section, a blank one, and a login
  // that is a plain string instead of a map. In the second and third a password is stored, yet the
  // address is what gets reported. The last three have an address but no password under it; one
  // kept for another address does not count.
  const Case cases[] = {
      {"login: {}\n", nullptr, "fetch_traffic", Json::object(),
       "bni_email_missing|本機尚未設定 BNI Email"},
      {"login:\n  email: '   '\n",
       "owner@example.com",
       "create_one_to_one",
       {{"items", {{{"to_member", "A"}, {"location", "L"}, {"topic", "T"}, {"date", "1/2/2025"}}}}},
       "bni_email_missing|本機尚未設定 BNI Email"},
      {"login: owner@example.com\n", "owner@example.com", "fetch_pending", Json::object(),
       "bni_email_missing|本機尚未設定 BNI Email"},
      {"login:\n  email: ' Owner@Example.com '\n", nullptr, "fetch_pending", Json::object(),
       "bni_password_missing|請先在電腦設定手機遠端專用的 BNI 登入憑證"},
      {"login:\n  email: owner@example.com\n", "other@example.com", "submit_thank_you",
       thank_you_items({"1"}), "bni_password_missing|請先在電腦設定手機遠端專用的 BNI 登入憑證"},
      {"login:\n  email: owner@example.com\n",
       "other@example.com",
       "create_referral",
       {{"items", {{{"to_member", "A"}, {"referral_name", "B"}, {"phone", "1"}}}}},
       "bni_password_missing|請先在電腦設定手機遠端專用的 BNI 登入憑證"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    write_config(c.yaml);
    delete_bni_password("owner@example.com");
    delete_bni_password("other@example.com");
    if (c.vault_email != nullptr) store_bni_password(c.vault_email, saved);
    EXPECT_EQ(refused(c.type, c.plaintext), c.expected);
  }
  EXPECT_EQ(portal_.clients(), 0);  // no browser for a job that cannot sign in
}

TEST_F(PortalJobTest, OwnerJobSignsInWithTheVaultPasswordOnAnUnchangedCopy) {
  const std::string saved = secret("owner-saved-pw-2");
  owner_signed_up(saved);
  portal_.palms = {{"referrals_given", 12}, {"attendance_pct", 95.5}};
  Json result = run("fetch_traffic", {{"months", 12}});
  EXPECT_EQ(result["purpose"], "fetch_traffic_result");
  EXPECT_EQ(result["months"], 12);
  // The figures as the phone has always read them: sorted keys, every figure a real number.
  EXPECT_EQ(result["stats"].dump(), R"({"attendance_pct":95.5,"referrals_given":12.0})");
  EXPECT_TRUE(result["fetched_at"].is_string());
  EXPECT_EQ(portal_.email(), "owner@example.com");
  EXPECT_EQ(portal_.password(), saved);
  ASSERT_EQ(portal_.configs().size(), 1u);
  // The whole configuration is compared, so a key that an owner job added, dropped or rewrote
  // would fail here.
  EXPECT_EQ(portal_.configs()[0], read_config_file(config_path()));
  // Credentials are set before the session opens, the 12 months of the request reach the fetch,
  // and the close comes last.
  EXPECT_EQ(portal_.calls(), (std::vector<std::string>{"set_credentials", "open_session",
                                                       "fetch_palms_stats 12", "close"}));
}

TEST_F(PortalJobTest, OperatorCopyHoldsTheCollaboratorNotTheOwner) {
  // The file fills in the owner's own values for the keys that must not reach a collaborator's
  // job. base_url and referral_days_back are there as the opposite check: they describe the setup,
  // not the person, and must survive.
  write_config(
      "login:\n  email: owner@example.com\n  password: owner-file-pw\n  base_url: http://portal\n"
      "thank_you_note: 老闆的感謝語\nthank_you_amount: {mode: fixed, fixed_amount: 999}\n"
      "business_type: repeat\nreferral_type: secondary\ntyfcb_comment: 老闆備註\n"
      "referral_tracking: {country_id: 1, region_id: 2, chapter_id: 3}\nreferral_days_back: 30\n");
  store_bni_password("owner@example.com", secret("owner-saved-pw-3"));
  // Kept to show at the end that the job changed its copy and not the file.
  const std::string before = file_text(config_path());
  const std::string password = secret(" op pw with blanks ");
  portal_.pending = {tracking_row("9", "N")};

  Json result = run("fetch_pending", with_account(Json::object(), password), "operator");
  EXPECT_EQ(result["count"], 1);
  EXPECT_EQ(portal_.email(), "op@example.com");
  EXPECT_EQ(portal_.password(), password);  // exactly as sent
  const auto configs = portal_.configs();
  ASSERT_EQ(configs.size(), 1u);
  const Json& copy = configs[0];
  // Comparing the whole section shows two things at once: the owner's password from the file is
  // gone, and the collaborator's password has not been put in its place.
  EXPECT_EQ(copy["login"], (Json{{"email", "op@example.com"}, {"base_url", "http://portal"}}));
  for (const char* key :
       {"thank_you_note", "thank_you_amount", "business_type", "referral_type", "tyfcb_comment"})
    EXPECT_FALSE(copy.contains(key)) << key;
  // The chapter comes from the account in the job, turned into integers: "11", 22 and " 33 "
  // replace the owner's 1, 2 and 3.
  EXPECT_EQ(copy["referral_tracking"],
            (Json{{"country_id", 11}, {"region_id", 22}, {"chapter_id", 33}}));
  EXPECT_EQ(copy["referral_days_back"], 30);

  // Without a chapter the owner's chapter is not used either.
  run("fetch_traffic", with_account(Json::object(), password, false), "operator");
  // The fake portal keeps the configurations of both runs, so index 1 is the run without a
  // chapter.
  ASSERT_EQ(portal_.configs().size(), 2u);
  EXPECT_FALSE(portal_.configs()[1].contains("referral_tracking"));
  EXPECT_EQ(file_text(config_path()), before);
  EXPECT_EQ(load_bni_password("owner@example.com"), "owner-saved-pw-3");
}

TEST_F(PortalJobTest, OperatorPasswordLeavesNoTrace) {
  write_config("login:\n  email: owner@example.com\n");
  const std::string password = secret("Collab-Only-Pw-5521");
  // Both rows fail, so the search for the password also covers the records, reasons and log lines
  // of failed submissions.
  portal_.submit = [](const portal::TrackingRow&) {
    return portal::SubmitResult{false, "portal said no", false, std::nullopt};
  };
  Json result =
      run("submit_thank_you", with_account(thank_you_items({"1", "2"}), password), "operator");
  // Failed rows are counted in an ordinary result; they do not turn the job into a refusal.
  EXPECT_EQ(result["failed"], 2);
  EXPECT_EQ(portal_.password(), password);
  EXPECT_EQ(result.dump().find(password), std::string::npos);
  EXPECT_EQ(captured_log().find(password), std::string::npos);
  // Walks the whole data folder instead of naming files, so a file that a job starts to write
  // later is searched too.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data_dir())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(file_text(entry.path()).find(password), std::string::npos) << entry.path();
  }
  EXPECT_FALSE(has_bni_password("op@example.com"));
}

TEST_F(PortalJobTest, SignInFailureClosesTheBrowserAndNamesTheStage) {
  owner_signed_up(secret("owner-saved-pw-4"));
  // The stage given by the portal is put into the message as it is; an empty stage becomes
  // "unknown".
  for (const auto& [stage, expected] :
       std::vector<std::pair<std::string, std::string>>{{"browser", "BNI 登入失敗（browser）"},
                                                        {"login", "BNI 登入失敗（login）"},
                                                        {"", "BNI 登入失敗（unknown）"}}) {
    portal_.opening = {false, stage, "", ""};
    // Calls add up over the rounds, so the list is emptied to compare one sign-in at a time.
    portal_.clear_calls();
    EXPECT_EQ(refused("fetch_pending", Json::object()), "bni_login_failed|" + expected);
    // Nothing is fetched after a failed sign-in, but the browser is still closed.
    EXPECT_EQ(portal_.calls(),
              (std::vector<std::string>{"set_credentials", "open_session", "close"}));
  }
}

TEST_F(PortalJobTest, TrackingSheetThatWillNotOpen) {
  owner_signed_up(secret("owner-saved-pw-5"));
  portal_.on_sheet = false;
  portal_.sheet_fails = true;
  EXPECT_EQ(refused("fetch_pending", Json::object()), "tracking_page_failed|無法開啟引薦追蹤表");
  EXPECT_EQ(refused("submit_thank_you", thank_you_items({"1"})),
            "tracking_page_failed|無法開啟引薦追蹤表");
  // The sheet is opened before the first row, so a failure there means that no thank-you was sent.
  EXPECT_TRUE(portal_.submissions().empty());
  EXPECT_EQ(portal_.closed(), 2);
}

TEST_F(PortalJobTest, PortalErrorsAreNotRefusalsAndStillCloseTheBrowser) {
  owner_signed_up(secret("owner-saved-pw-6"));
  portal_.fetch_error = "BNI 無法重新查詢引薦清單，停止讀取舊資料";
  // Runs execute() directly because refusal() catches RemoteAPIError alone, and the plain error
  // expected here would pass through it.
  SealedJob job = seal("fetch_pending", Json::object());
  try {
    executor_.execute("fetch_pending", job.envelope);
    ADD_FAILURE() << "no error";
  } catch (const RemoteAPIError& e) {
    ADD_FAILURE() << "turned into a refusal: " << e.code();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "BNI 無法重新查詢引薦清單，停止讀取舊資料");
  }
  EXPECT_EQ(portal_.closed(), 1);

  // A portal that reads nothing still gives well-formed results (the typed answers leave no
  // malformed list or figures to refuse).
  portal_.fetch_error.clear();
  const Json pending = run("fetch_pending", Json::object());
  EXPECT_EQ(pending["count"], 0);
  EXPECT_EQ(pending["items"], Json::array());
  const Json traffic = run("fetch_traffic", Json::object());
  EXPECT_EQ(traffic["stats"], Json::object());
  // One close for the failed fetch and one for each of the two empty runs.
  EXPECT_EQ(portal_.closed(), 3);
}

TEST_F(PortalJobTest, ThankYouRowsOverridesAndRecords) {
  owner_signed_up(secret("owner-saved-pw-7"));
  const std::string long_reason = repeat("錯", 1500);
  // The script gives four outcomes: t1 succeeds, t2 fails without a reason, t3 fails with an
  // overlong one and t4 with a short one. long_reason is captured by reference, so the job has to
  // run while this test body is active.
  portal_.submit = [&](const portal::TrackingRow& row) {
    portal::SubmitResult sent{row.tracking_id == "t1", "", false, std::nullopt};
    if (row.tracking_id == "t3") sent.reason = long_reason;
    if (row.tracking_id == "t4") sent.reason = "表單未關閉";
    return sent;
  };
  // t1 sets the optional fields, with its amount as text. t2 adds just a name, and t3 and t4 have
  // an id alone, so they show the defaults.
  Json items = Json::array({{{"tracking_id", "t1"},
                             {"name", "王小明"},
                             {"status", "尚未聯絡"},
                             {"category", "not_contacted"},
                             {"amount", "5000"},
                             {"business_type", "repeat"},
                             {"referral_type", "tertiary_plus"},
                             {"note", ""},
                             {"comment", "謝謝"}},
                            {{"tracking_id", "t2"}, {"name", "B"}},
                            {{"tracking_id", "t3"}},
                            {{"tracking_id", "t4"}}});
  Json result = run("submit_thank_you", {{"items", items}});

  // One session and one visit to the sheet serve the four rows, in the order of the request. The
  // failure of t2 does not stop t3 and t4.
  EXPECT_EQ(portal_.calls(),
            (std::vector<std::string>{"set_credentials", "open_session", "enter_tracking_sheet",
                                      "submit_one t1", "submit_one t2", "submit_one t3",
                                      "submit_one t4", "close"}));
  const auto submitted = portal_.submissions();
  ASSERT_EQ(submitted.size(), 4u);
  const auto& row = submitted[0].row;
  const auto& o = submitted[0].overrides;
  EXPECT_EQ(row.tracking_id, "t1");
  EXPECT_EQ(row.name, "王小明");
  EXPECT_EQ(row.status, "尚未聯絡");
  EXPECT_EQ(row.status_category, "not_contacted");
  EXPECT_EQ(row.tyfcb_html, "");
  // The text "5000" has become a number: a JSON string would not compare equal to 5000.
  EXPECT_EQ(o.amount, 5000);
  EXPECT_EQ(portal::forced_amount(o), 5000);
  EXPECT_EQ(o.business_type, "repeat");
  EXPECT_EQ(o.referral_type, "tertiary_plus");
  EXPECT_EQ(o.note, "");  // the configured note applies
  EXPECT_EQ(o.comment, "謝謝");
  EXPECT_FALSE(submitted[0].options.dry_run);
  // This is t2, which named no overrides. Its amount stays null rather than 0, while the types and
  // the note get fixed defaults.
  const auto& defaults = submitted[1].overrides;
  EXPECT_TRUE(defaults.amount.is_null());
  EXPECT_EQ(defaults.business_type, "new");
  EXPECT_EQ(defaults.referral_type, "primary");
  EXPECT_EQ(defaults.note, "十二萬分感謝你");

  EXPECT_EQ(result["succeeded"], 1);
  EXPECT_EQ(result["failed"], 3);
  EXPECT_TRUE(result["finished_at"].is_string());
  const Json& records = result["items"];
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0],
            (Json{{"tracking_id", "t1"}, {"name", "王小明"}, {"ok", true}, {"reason", ""}}));
  // The portal gave no reason for t2, so the record carries a general text instead of an empty
  // string. For t1, which succeeded, the reason stays empty.
  EXPECT_EQ(records[1],
            (Json{{"tracking_id", "t2"}, {"name", "B"}, {"ok", false}, {"reason", "送出失敗"}}));
  // The 1500 characters are cut to 1000 characters, which is 3000 bytes here, so no character is
  // split.
  EXPECT_EQ(records[2]["reason"], repeat("錯", 1000));
  EXPECT_EQ(records[3]["reason"], "表單未關閉");
}

// The settings' dry_run / explore_only keys reach every row of the job as its option.
TEST_F(PortalJobTest, ThankYouJobHonoursTheSettingsDryRun) {
  // Either key alone is enough to switch the option on. The quoted string 'yes' counts as true and
  // the number 0 as false; with neither key the rows are sent for real.
  const struct {
    const char* yaml;
    bool dry_run;
  } cases[] = {
      {"", false},
      {"dry_run: true\n", true},
      {"explore_only: 'yes'\n", true},
      {"dry_run: 0\nexplore_only: false\n", false},
  };
  const std::string password = secret("owner-saved-pw-8");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    // Writing the file anew drops the key of the previous case, so one case cannot switch on the
    // next.
    write_config(std::string("login:\n  email: owner@example.com\n") + c.yaml);
    store_bni_password("owner@example.com", password);
    // Submissions add up over the cases, so the count before each run (0, 2, 4, 6) marks where its
    // own two rows begin.
    const std::size_t before = portal_.submissions().size();
    run("submit_thank_you", thank_you_items({"d1", "d2"}));
    const auto submitted = portal_.submissions();
    ASSERT_EQ(submitted.size(), before + 2);
    for (std::size_t i = before; i < submitted.size(); ++i)
      EXPECT_EQ(submitted[i].options.dry_run, c.dry_run) << submitted[i].row.tracking_id;
  }
}

// The pending job reads the row members the phone shows from the portal's rows.
TEST_F(PortalJobTest, PendingJobCarriesTheRowMembersThePhoneReads) {
  owner_signed_up(secret("owner-saved-pw-9"));
  portal::TrackingRow r = tracking_row("t9", "王小明 NT$500");
  r.status = "尚未聯絡";
  r.status_category = "not_contacted";
  r.tyfcb_text = "+";
  r.tyfcb_html = "<a>+</a>";
  r.row_cells_text = {"王小明", "尚未聯絡"};
  portal_.pending = {r};
  const Json result = run("fetch_pending", Json::object());
  ASSERT_EQ(result["count"], 1);
  // The text is compared, so the order of the members counts as well. status_category goes out as
  // category and tyfcb_text as tyfcb, while the HTML and the cell texts are left out.
  EXPECT_EQ(compact_json(result["items"][0]),
            R"({"tracking_id":"t9","name":"王小明 NT$500","status":"尚未聯絡",)"
            R"("category":"not_contacted","tyfcb":"+"})");
}

TEST_F(PortalJobTest, InjectedFetchPendingServesTheOwnerOnly) {
  int owner_calls = 0;
  RemoteTaskExecutor ex(
      device_keys().private_pem,
      [&] {
        ++owner_calls;
        return Json{{"items", Json::array()}, {"count", 0}};
      },
      {}, portal_.factory());
  // The test has written no configuration and stored no password at this point. The owner's job
  // still succeeds, so the injected function stands in for the sign-in as well as for the fetch.
  SealedJob job = seal("fetch_pending", Json::object());
  Json owner = open("fetch_pending", ex.execute("fetch_pending", job.envelope), job);
  EXPECT_EQ(owner["count"], 0);
  EXPECT_EQ(owner_calls, 1);
  EXPECT_EQ(portal_.clients(), 0);

  write_config("login:\n  email: owner@example.com\n");
  portal_.pending = {tracking_row("77")};
  const std::string password = secret("pw-op-3");
  SealedJob op = seal("fetch_pending", with_account(Json::object(), password));
  // The same executor now leaves the injected function alone, whose count stays at 1, and opens a
  // browser with the collaborator's account.
  Json result = open("fetch_pending", ex.execute("fetch_pending", op.envelope, "operator"), op);
  EXPECT_EQ(owner_calls, 1);
  EXPECT_EQ(portal_.clients(), 1);
  EXPECT_EQ(portal_.email(), "op@example.com");
  EXPECT_EQ(result["items"][0]["tracking_id"], "77");
}

TEST_F(PortalJobTest, ResolveCredentialsAccountMustMatchTheMode) {
  const Json account = {{"email", "op@example.com"}, {"password", "p"}};
  struct Case {
    Json request;
    const char* expected;
  };
  // Operator mode needs both an address and a password that is not empty; owner mode refuses an
  // account even if it is complete.
  const Case cases[] = {
      {{{"_credential_mode", "operator"}},
       "bni_account_missing|這筆工作要用協作者自己的 BNI 帳號，但桌機沒有收到帳密"},
      {{{"_credential_mode", "operator"}, {"_bni_account", {{"email", "op@example.com"}}}},
       "bni_account_missing|這筆工作要用協作者自己的 BNI 帳號，但桌機沒有收到帳密"},
      {{{"_credential_mode", "operator"},
        {"_bni_account", {{"email", "op@example.com"}, {"password", ""}}}},
       "bni_account_missing|這筆工作要用協作者自己的 BNI 帳號，但桌機沒有收到帳密"},
      {{{"_credential_mode", "owner"}, {"_bni_account", account}},
       "unexpected_bni_account|這筆工作不該夾帶 BNI 帳密"},
  };
  for (const Case& c : cases) {
    // Built afresh for each case because resolve_credentials() may change it. It names an owner,
    // so the operator refusals also show that there is no falling back to the owner's account.
    ConfigMap config = {{"login", {{"email", "owner@example.com"}}}};
    EXPECT_EQ(refusal([&] { resolve_credentials(c.request, config); }), c.expected)
        << c.request.dump();
  }
}

TEST_F(PortalJobTest, ResolveCredentialsOperatorCopyGetsALoginSection) {
  // The login value is a string, so the address cannot simply be set inside it: the section has to
  // be replaced by a map. The account has no chapter, so the owner's referral_tracking must go
  // too.
  ConfigMap config = {{"login", "not a map"}, {"referral_tracking", {{"chapter_id", 1}}}};
  BniCredentials got = resolve_credentials(
      {{"_credential_mode", "operator"},
       {"_bni_account", {{"email", "op@example.com"}, {"password", "secret pw"}}}},
      config);
  EXPECT_EQ(got.email, "op@example.com");
  EXPECT_EQ(got.password, "secret pw");
  EXPECT_EQ(config["login"], (Json{{"email", "op@example.com"}}));
  EXPECT_FALSE(config.contains("referral_tracking"));
}

// Uses the portal's member names (status_category, tyfcb_text), which pending_items_result() turns
// into the shorter ones that the phone reads.
Json row(const std::string& id, const std::string& text = "x") {
  return {{"tracking_id", id},       {"name", text},       {"status", text},
          {"status_category", text}, {"tyfcb_text", text}, {"tyfcb_html", "<i></i>"}};
}

TEST(PendingItems, AtMostOneHundred) {
  // The edge lies between 100 and 101 rows: exactly 100 is complete, and truncated is set only
  // once a row is left out.
  for (const auto& [rows, count, truncated] : std::vector<std::tuple<int, int, bool>>{
           {0, 0, false}, {1, 1, false}, {100, 100, false}, {101, 100, true}, {150, 100, true}}) {
    Json list = Json::array();
    for (int i = 0; i < rows; ++i) list.push_back(row(std::to_string(i)));
    Json result = pending_items_result(list);
    EXPECT_EQ(result["count"], count) << rows;
    EXPECT_EQ(result["items"].size(), static_cast<std::size_t>(count));
    EXPECT_EQ(result["truncated"], truncated) << rows;
    if (count > 0) {
      // The first rows are the ones kept: of 150, the last item has id 99.
      EXPECT_EQ(result["items"][count - 1]["tracking_id"], std::to_string(count - 1));
    }
  }
}

TEST(PendingItems, SkipsEntriesThatAreNotMapsAndCutsEachField) {
  Json long_row = {
      {"tracking_id", std::string(150, 'a')}, {"name", repeat("名", 130)},
      {"status", std::string(90, 's')},       {"status_category", std::string(50, 'c')},
      {"tyfcb_text", repeat("元", 125)},      {"row_cells_text", {"not", "sent"}}};
  // The number, the string and the null are skipped without setting truncated. In the last entry
  // the numeric id 42 becomes "42", and the null name and the absent fields become empty strings.
  Json result = pending_items_result(
      Json::array({1, "x", nullptr, long_row, {{"tracking_id", 42}, {"name", nullptr}}}));
  EXPECT_EQ(result["truncated"], false);
  ASSERT_EQ(result["count"], 2);
  EXPECT_EQ(result["items"][0], (Json{{"tracking_id", std::string(100, 'a')},
                                      {"name", repeat("名", 120)},
                                      {"status", std::string(80, 's')},
                                      {"category", std::string(40, 'c')},
                                      {"tyfcb", repeat("元", 120)}}));
  EXPECT_EQ(
      result["items"][1],
      (Json{{"tracking_id", "42"}, {"name", ""}, {"status", ""}, {"category", ""}, {"tyfcb", ""}}));
}

TEST(PendingItems, StopsAtTheLastItemThatFitsIn48000Bytes) {
  Json list = Json::array();
  for (int i = 0; i < 60; ++i) {
    // Each field sent is exactly at its limit, so an item takes 1180 bytes of values and 65 of
    // names and punctuation, 1245 in all. With commas and brackets 38 items make 47349 bytes and
    // 39 would make 48595, so the byte limit acts well before the limit of 100 items.
    Json r = row(std::string(100, static_cast<char>('a' + i % 26)), repeat("字", 120));
    r["status"] = repeat("狀", 80);
    r["status_category"] = repeat("類", 40);
    list.push_back(r);
  }
  Json result = pending_items_result(list);
  const Json& items = result["items"];
  EXPECT_EQ(result["truncated"], true);
  ASSERT_GT(items.size(), 30u);
  ASSERT_LT(items.size(), 60u);
  const std::size_t size = compact_json(items).size();
  EXPECT_LE(size, MAX_PENDING_JSON_BYTES);
  // All items are the same size: one more (and its comma) would not have fitted.
  EXPECT_GT(size + 1 + compact_json(items[0]).size(), MAX_PENDING_JSON_BYTES);
  // The items kept are the start of the list, with nothing skipped to fit a later one in.
  EXPECT_EQ(items.back()["tracking_id"], list[items.size() - 1]["tracking_id"]);
}

}  // namespace
}  // namespace kestrano::remote
