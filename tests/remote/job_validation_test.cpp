// Fail-closed request checks: one table of valid and invalid payloads per job type.
#include "remote/job_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/errors.h"

namespace kestrano::remote {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::system_clock;

// 2026-12-15T12:00:00Z
const Clock::time_point kNow = Clock::time_point(seconds(1797336000));

struct Case {
  std::string name;
  std::string payload;  // JSON of the plaintext members (requested_at added when absent)
  std::string code;     // empty: accepted
  std::string message;  // refusal message, or a JSON pointer check "ptr=value"
  std::string mode = "owner";
};

JobMap with_time(const std::string& json) {
  JobMap p = JobMap::parse(json);
  if (p.is_object() && !p.contains("requested_at")) p["requested_at"] = "2026-12-15T11:59:00Z";
  return p;
}

void run_table(const std::string& job_type, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JobMap payload = with_time(c.payload);
    if (c.code.empty()) {
      JobMap out;
      ASSERT_NO_THROW(out = validate_job_payload(job_type, payload, c.mode, kNow));
      const std::string& check = c.message;
      if (!check.empty()) {
        auto eq = check.find('=');
        JobMap want = JobMap::parse(check.substr(eq + 1));
        EXPECT_EQ(out.at(JobMap::json_pointer(check.substr(0, eq))), want) << out.dump();
      }
      continue;
    }
    try {
      validate_job_payload(job_type, payload, c.mode, kNow);
      ADD_FAILURE() << "accepted";
    } catch (const RemoteAPIError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

std::string items_of(const std::string& item, int count) {
  std::string out = "{\"items\":[";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + item;
  return out + "]}";
}

const std::string kOperator =
    R"("bni_account":{"email":" Op@Example.com ","password":" pw ","chapter":{"country_id":"1","region_id":2,"chapter_id":" 33 "}})";

TEST(JobValidation, RequestedAtFreshness) {
  run_table(
      "fetch_traffic",
      {
          {"one minute old", R"({})", "", ""},
          {"ten minutes and one second old", R"({"requested_at":"2026-12-15T11:49:59Z"})",
           "expired_payload", "加密工作已過期，請重新發起"},
          {"exactly ten minutes old", R"({"requested_at":"2026-12-15T11:50:00+00:00"})", "", ""},
          {"four minutes ahead", R"({"requested_at":"2026-12-15T12:04:00Z"})", "", ""},
          {"six minutes ahead", R"({"requested_at":"2026-12-15T12:06:00Z"})", "expired_payload",
           "加密工作已過期，請重新發起"},
          {"offset applied", R"({"requested_at":"2026-12-15T20:00:00.123456+08:00"})", "", ""},
          {"negative offset", R"({"requested_at":"2026-12-15T07:00:00-05:00"})", "", ""},
          {"no offset", R"({"requested_at":"2026-12-15T12:00:00"})", "invalid_payload",
           "requested_at 格式錯誤"},
          {"not a date", R"({"requested_at":"yesterday"})", "invalid_payload",
           "requested_at 格式錯誤"},
          {"impossible date", R"({"requested_at":"2026-02-30T12:00:00Z"})", "invalid_payload",
           "requested_at 格式錯誤"},
          {"number", R"({"requested_at":1797336000})", "invalid_payload", "requested_at 格式錯誤"},
      });
  JobMap missing = JobMap::parse(R"({"months":3})");
  EXPECT_THROW(validate_job_payload("fetch_traffic", missing, "owner", kNow), RemoteAPIError);
}

TEST(JobValidation, FetchTrafficAndPendingAndSync) {
  run_table(
      "fetch_traffic",
      {
          {"default six", R"({})", "", "/months=6"},
          {"twelve", R"({"months":12})", "", "/months=12"},
          {"float", R"({"months":6.0})", "invalid_payload", "months 必須是 1 到 12"},
          {"bool", R"({"months":true})", "invalid_payload", "months 必須是 1 到 12"},
          {"thirteen", R"({"months":13})", "invalid_payload", "months 必須是 1 到 12"},
          {"zero", R"({"months":0})", "invalid_payload", "months 必須是 1 到 12"},
          {"text", R"({"months":"6"})", "invalid_payload", "months 必須是 1 到 12"},
          {"unknown member", R"({"months":6,"x":1})", "invalid_payload", "fetch_traffic 欄位不符"},
          {"owner with account", R"({"bni_account":{}})", "unexpected_bni_account",
           "這個工作不該夾帶 BNI 帳密"},
          {"operator without chapter", R"({"bni_account":{"email":"a@b.c","password":"p"}})", "",
           "/_bni_account={\"email\":\"a@b.c\",\"password\":\"p\"}", "operator"},
      });
  run_table(
      "fetch_pending",
      {
          {"owner", R"({"purpose":"fetch_pending"})", "", "/_credential_mode=\"owner\""},
          {"unknown member", R"({"x":1})", "invalid_payload", "fetch_pending 包含不允許的欄位"},
          {"operator", "{" + kOperator + "}", "",
           R"(/_bni_account={"email":"op@example.com","password":" pw ","chapter":{"country_id":1,"region_id":2,"chapter_id":33}})",
           "operator"},
          {"operator without chapter", R"({"bni_account":{"email":"a@b.c","password":"p"}})",
           "bni_chapter_missing", "請一併提供你自己的分會代碼，否則會開到電腦主人的引薦追蹤表",
           "operator"},
          {"operator without account", R"({})", "bni_account_missing",
           "這台電腦要求你使用自己的 BNI 帳號，但工作內容沒有附上帳密", "operator"},
          {"unknown mode is owner", R"({})", "", "/_credential_mode=\"owner\"", "Operator"},
      });
  run_table("sync_workspace",
            {
                {"owner", R"({})", "", ""},
                {"operator", R"({})", "", "/_credential_mode=\"operator\"", "operator"},
                {"operator with account", R"({"bni_account":{"email":"a@b.c","password":"p"}})",
                 "unexpected_bni_account", "這個工作不該夾帶 BNI 帳密", "operator"},
                {"unknown member", R"({"workspace":{}})", "invalid_payload",
                 "sync_workspace 包含不允許的欄位"},
            });
}

TEST(JobValidation, OperatorAccount) {
  auto account = [](const std::string& body) { return "{\"bni_account\":" + body + "}"; };
  std::string long_pw(257, 'p');
  std::vector<std::pair<std::string, std::string>> refusals = {
      {"[]", "bni_account 格式錯誤"},
      {R"({"email":"a@b.c","password":"p","token":1})", "bni_account 包含不允許的欄位"},
      {R"({"password":"p"})", "bni_account.email 不可空白"},
      {R"({"email":5,"password":"p"})", "bni_account.email 必須是文字"},
      {R"({"email":"@b.c","password":"p"})", "bni_account.email 不是有效的 Email"},
      {R"({"email":"ab.c@","password":"p"})", "bni_account.email 不是有效的 Email"},
      {R"({"email":"abc","password":"p"})", "bni_account.email 不是有效的 Email"},
      {"{\"email\":\"" + std::string(250, 'a') + "@b.cd\",\"password\":\"p\"}",
       "bni_account.email 超過長度上限"},
      {R"({"email":"a@b.c","password":""})", "bni_account.password 不可空白"},
      {R"({"email":"a@b.c"})", "bni_account.password 不可空白"},
      {"{\"email\":\"a@b.c\",\"password\":\"" + long_pw + "\"}",
       "bni_account.password 超過長度上限"},
      {R"({"email":"a@b.c","password":"p","chapter":"1/2/3"})", "bni_account.chapter 格式錯誤"},
      {R"({"email":"a@b.c","password":"p","chapter":{"country_id":1,"region_id":1,"chapter_id":1,"x":1}})",
       "bni_account.chapter 包含不允許的欄位"},
      {R"({"email":"a@b.c","password":"p","chapter":{"country_id":1,"region_id":1}})",
       "bni_account.chapter.chapter_id 不可空白"},
      {R"({"email":"a@b.c","password":"p","chapter":{"country_id":" ","region_id":1,"chapter_id":1}})",
       "bni_account.chapter.country_id 不可空白"},
      {R"({"email":"a@b.c","password":"p","chapter":{"country_id":true,"region_id":1,"chapter_id":1}})",
       "bni_account.chapter.country_id 必須是數字"},
      {R"({"email":"a@b.c","password":"p","chapter":{"country_id":"1a","region_id":1,"chapter_id":1}})",
       "bni_account.chapter.country_id 必須是數字"},
      {R"({"email":"a@b.c","password":"p","chapter":{"country_id":1.5,"region_id":1,"chapter_id":1}})",
       "bni_account.chapter.country_id 必須是數字"},
      {R"({"email":"a@b.c","password":"p","chapter":{"country_id":1,"region_id":0,"chapter_id":1}})",
       "bni_account.chapter.region_id 超出範圍"},
      {R"({"email":"a@b.c","password":"p","chapter":{"country_id":1,"region_id":1,"chapter_id":"100000000"}})",
       "bni_account.chapter.chapter_id 超出範圍"},
      {R"({"email":"a@b.c","password":"p","chapter":{"country_id":1,"region_id":1,"chapter_id":-4}})",
       "bni_account.chapter.chapter_id 超出範圍"},
  };
  std::vector<Case> cases;
  std::vector<std::string> keep;
  keep.reserve(refusals.size());
  for (const auto& [body, message] : refusals) {
    keep.push_back(account(body));
    cases.push_back(
        {message.c_str(), keep.back().c_str(), "invalid_payload", message.c_str(), "operator"});
  }
  run_table("fetch_traffic", cases);
  run_table(
      "fetch_traffic",
      {{"upper bound chapter",
        R"({"bni_account":{"email":"a@b.c","password":"p","chapter":{"country_id":99999999,"region_id":"1","chapter_id":1}}})",
        "", "/_bni_account/chapter/country_id=99999999", "operator"}});
}

TEST(JobValidation, OperatorModeRefusedForOwnerOnlyTypes) {
  EXPECT_NO_THROW(check_credential_mode("update_schedules", "owner"));
  EXPECT_NO_THROW(check_credential_mode("sync_workspace", "operator"));
  try {
    check_credential_mode("update_schedules", "operator");
    ADD_FAILURE();
  } catch (const RemoteAPIError& e) {
    EXPECT_EQ(e.code(), "invalid_credential_mode");
    EXPECT_STREQ(e.what(), "update_schedules 不支援以協作者自己的身分執行");
  }
  EXPECT_THROW(check_credential_mode("health_check", "operator"), RemoteAPIError);
  try {
    validate_job_payload("delete_everything", with_time("{}"), "owner", kNow);
    ADD_FAILURE();
  } catch (const RemoteAPIError& e) {
    EXPECT_EQ(e.code(), "unsupported_task");
    EXPECT_STREQ(e.what(), "此版本不支援遠端工作：delete_everything");
  }
}

TEST(JobValidation, SubmitThankYou) {
  const std::string ok = R"({"tracking_id":" T1 "})";
  run_table(
      "submit_thank_you",
      {
          {"defaults", items_of(ok, 1).c_str(), "",
           R"(/items/0={"tracking_id":"T1","name":"","status":"","category":"","business_type":"new","referral_type":"primary","note":"十二萬分感謝你","comment":""})"},
          {"amount text", R"({"items":[{"tracking_id":"T","amount":"5000"}]})", "",
           "/items/0/amount=5000"},
          {"amount fraction cut", R"({"items":[{"tracking_id":"T","amount":12.9}]})", "",
           "/items/0/amount=12"},
          {"amount empty", R"({"items":[{"tracking_id":"T","amount":"","note":""}]})", "",
           "/items/0/note=\"\""},
          {"amount zero", R"({"items":[{"tracking_id":"T","amount":0}]})", "invalid_payload",
           "感謝金額超出範圍"},
          {"amount huge", R"({"items":[{"tracking_id":"T","amount":1000000001}]})",
           "invalid_payload", "感謝金額超出範圍"},
          {"amount text fraction", R"({"items":[{"tracking_id":"T","amount":"12.5"}]})",
           "invalid_payload", "感謝金額必須是整數"},
          {"amount bool", R"({"items":[{"tracking_id":"T","amount":true}]})", "invalid_payload",
           "感謝金額必須是整數"},
          {"business type", R"({"items":[{"tracking_id":"T","business_type":"old"}]})",
           "invalid_payload", "業務類型不支援"},
          {"repeat",
           R"({"items":[{"tracking_id":"T","business_type":"repeat","referral_type":"tertiary_plus"}]})",
           "", "/items/0/referral_type=\"tertiary_plus\""},
          {"referral type", R"({"items":[{"tracking_id":"T","referral_type":"fourth"}]})",
           "invalid_payload", "引薦類型不支援"},
          {"missing tracking id", R"({"items":[{"name":"A"}]})", "invalid_payload",
           "tracking_id 不可空白"},
          {"name not text", R"({"items":[{"tracking_id":"T","name":["A"]}]})", "invalid_payload",
           "姓名 必須是文字"},
          {"long note",
           ("{\"items\":[{\"tracking_id\":\"T\",\"note\":\"" +
            std::string(201 * 3, 'x').substr(0, 201) + "\"}]}")
               .c_str(),
           "invalid_payload", "感謝語 超過長度上限"},
          {"unknown item member", R"({"items":[{"tracking_id":"T","row":3}]})", "invalid_payload",
           "感謝函項目欄位不符"},
          {"item not object", R"({"items":["T"]})", "invalid_payload", "items 格式錯誤"},
          {"no items", R"({"items":[]})", "invalid_payload", "items 必須包含 1 到 25 筆"},
          {"items missing", R"({})", "invalid_payload", "items 必須包含 1 到 25 筆"},
          {"26 items", items_of(ok, 26).c_str(), "invalid_payload", "items 必須包含 1 到 25 筆"},
          {"25 items", items_of(ok, 25).c_str(), "", ""},
          {"job member", R"({"items":[{"tracking_id":"T"}],"dry_run":true})", "invalid_payload",
           "工作包含不允許的欄位"},
      });
}

TEST(JobValidation, CharacterLimitsCountCharactersNotBytes) {
  std::string name;
  for (int i = 0; i < 120; ++i) name += "名";
  std::string payload = "{\"items\":[{\"tracking_id\":\"T\",\"name\":\"" + name + "\"}]}";
  EXPECT_NO_THROW(
      validate_job_payload("submit_thank_you", with_time(payload.c_str()), "owner", kNow));
  payload = "{\"items\":[{\"tracking_id\":\"T\",\"name\":\"" + name + "名\"}]}";
  EXPECT_THROW(validate_job_payload("submit_thank_you", with_time(payload.c_str()), "owner", kNow),
               RemoteAPIError);
}

TEST(JobValidation, CreateReferral) {
  const char* base = R"("to_member":"A","referral_name":"B","phone":"0912")";
  auto item = [&](const std::string& extra) {
    return std::string("{\"items\":[{") + base + extra + "}]}";
  };
  std::vector<std::string> p = {item(""),
                                item(R"(,"referral_type":"secondary","card_given":false)"),
                                item(R"(,"referral_type":"tertiary_plus")"),
                                item(R"(,"card_given":"yes")"),
                                item(R"(,"cross":true)"),
                                R"({"items":[{"to_member":"A","referral_name":"B"}]})",
                                item(",\"comments\":\"" + std::string(1001, 'c') + "\""),
                                item(R"(,"email":7)")};
  run_table(
      "create_referral",
      {
          {"defaults", p[0].c_str(), "",
           R"(/items/0={"to_member":"A","referral_name":"B","phone":"0912","email":"","address":"","comments":"","referral_type":"primary","card_given":true,"call_required":true})"},
          {"secondary", p[1].c_str(), "", "/items/0/card_given=false"},
          {"type", p[2].c_str(), "invalid_payload", "引薦類型只允許內部或外部"},
          {"truth value", p[3].c_str(), "invalid_payload", "card_given 必須是 true 或 false"},
          {"unknown", p[4].c_str(), "invalid_payload", "引薦單項目欄位不符"},
          {"phone missing", p[5].c_str(), "invalid_payload", "電話 不可空白"},
          {"long comments", p[6].c_str(), "invalid_payload", "引薦內容 超過長度上限"},
          {"email not text", p[7].c_str(), "invalid_payload", "Email 必須是文字"},
      });
}

TEST(JobValidation, CreateOneToOne) {
  auto item = [](const std::string& date) {
    return R"({"items":[{"to_member":"A","location":"Cafe","topic":"Hi","date":")" + date + "\"}]}";
  };
  std::vector<std::string> p = {item("1/2/2025"),   item("29/02/2024"), item("31/02/2025"),
                                item("2025-02-01"), item("01/13/2025"), item("001/02/2025")};
  run_table(
      "create_one_to_one",
      {
          {"short date", p[0].c_str(), "", "/items/0/date=\"1/2/2025\""},
          {"leap day", p[1].c_str(), "", ""},
          {"31 February", p[2].c_str(), "invalid_payload", "日期必須是 DD/MM/YYYY"},
          {"iso date", p[3].c_str(), "invalid_payload", "日期必須是 DD/MM/YYYY"},
          {"month 13", p[4].c_str(), "invalid_payload", "日期必須是 DD/MM/YYYY"},
          {"eleven characters", p[5].c_str(), "invalid_payload", "日期 超過長度上限"},
          {"topic missing", R"({"items":[{"to_member":"A","location":"C","date":"1/2/2025"}]})",
           "invalid_payload", "主題 不可空白"},
          {"unknown",
           R"({"items":[{"to_member":"A","location":"C","topic":"T","date":"1/2/2025","at":1}]})",
           "invalid_payload", "一對一項目欄位不符"},
      });
}

TEST(JobValidation, UpdateSchedules) {
  std::string many = "{\"schedules\":[";
  for (int i = 0; i < 26; ++i)
    many += std::string(i ? "," : "") + R"({"time":"9:00","weekdays":[0]})";
  many += "]}";
  run_table(
      "update_schedules",
      {
          {"normalised", R"({"schedules":[{"time":"9:5","weekdays":[4,0,4],"extra":1}]})", "",
           R"(/schedules/0={"enabled":true,"time":"09:05","weekdays":[0,4],"task":"thank_you_full_auto"})"},
          {"empty list", R"({"schedules":[]})", "", "/schedules=[]"},
          {"26 entries", many.c_str(), "invalid_payload", "排程必須是最多 25 筆的陣列"},
          {"not a list", R"({"schedules":{}})", "invalid_payload", "排程必須是最多 25 筆的陣列"},
          {"entry not object", R"({"schedules":[1]})", "invalid_payload", "排程項目格式錯誤"},
          {"bad time", R"({"schedules":[{"time":"24:00","weekdays":[1]}]})", "invalid_payload",
           "排程時間必須是 HH:MM"},
          {"time missing", R"({"schedules":[{"weekdays":[1]}]})", "invalid_payload",
           "排程時間 不可空白"},
          {"time long", R"({"schedules":[{"time":"09:00:00","weekdays":[1]}]})", "invalid_payload",
           "排程時間 超過長度上限"},
          {"weekday 7", R"({"schedules":[{"time":"9:00","weekdays":[7]}]})", "invalid_payload",
           "排程星期格式錯誤"},
          {"weekday bool", R"({"schedules":[{"time":"9:00","weekdays":[true]}]})",
           "invalid_payload", "排程星期格式錯誤"},
          {"enabled no weekdays", R"({"schedules":[{"time":"9:00","weekdays":[]}]})",
           "invalid_payload", "排程星期格式錯誤"},
          {"disabled no weekdays", R"({"schedules":[{"enabled":false,"time":"9:00"}]})", "",
           "/schedules/0/weekdays=[]"},
          {"task", R"({"schedules":[{"time":"9:00","weekdays":[1],"task":"rm"}]})",
           "invalid_payload", "排程任務類型不支援"},
          {"referral without template",
           R"({"schedules":[{"time":"9:00","weekdays":[1],"task":"create_referral","cr_targets":["A"]}]})",
           "invalid_payload", "引薦排程必須指定範本"},
          {"referral disabled without template",
           R"({"schedules":[{"enabled":false,"time":"9:00","weekdays":[1],"task":"create_referral","cr_targets":["A"]}]})",
           "",
           R"(/schedules/0={"enabled":false,"time":"09:00","weekdays":[1],"task":"create_referral","cr_targets":["A"]})"},
          {"referral without targets",
           R"({"schedules":[{"time":"9:00","weekdays":[1],"task":"create_referral","cr_targets":[],"cr_template_label":"T"}]})",
           "invalid_payload", "引薦排程至少要有一位對象"},
          {"referral cross target",
           R"({"schedules":[{"time":"9:00","weekdays":[1],"task":"create_referral","cr_cross_targets":[["TW","Taipei","Ann"]],"cr_template_label":"T"}]})",
           "", "/schedules/0/cr_cross_targets/0/2=\"Ann\""},
          {"cross target too long",
           R"({"schedules":[{"time":"9:00","weekdays":[1],"cr_cross_targets":[["1","2","3","4","5","6","7","8","9"]]}]})",
           "invalid_payload", "跨分會排程對象格式錯誤"},
          {"cross target blank",
           R"({"schedules":[{"time":"9:00","weekdays":[1],"cr_cross_targets":[[" "]]}]})",
           "invalid_payload", "跨分會對象 不可空白"},
          {"cross list not list",
           R"({"schedules":[{"time":"9:00","weekdays":[1],"cr_cross_targets":"A"}]})",
           "invalid_payload", "cr_cross_targets 格式錯誤"},
          {"targets not list",
           R"({"schedules":[{"time":"9:00","weekdays":[1],"o2o_targets":"A"}]})", "invalid_payload",
           "o2o_targets 格式錯誤"},
          {"target blank", R"({"schedules":[{"time":"9:00","weekdays":[1],"cr_targets":[""]}]})",
           "invalid_payload", "cr_targets 不可空白"},
          {"one to one without topic",
           R"({"schedules":[{"time":"9:00","weekdays":[1],"task":"one_to_one","o2o_targets":["A"]}]})",
           "invalid_payload", "一對一排程必須指定主題"},
          {"one to one without targets",
           R"({"schedules":[{"time":"9:00","weekdays":[1],"task":"one_to_one","o2o_topic_label":"T"}]})",
           "invalid_payload", "一對一排程至少要有一位對象"},
          {"one to one complete",
           R"({"schedules":[{"time":"9:00","weekdays":[1],"task":"one_to_one","o2o_targets":["A"],"o2o_topic_label":"T"}]})",
           "", "/schedules/0/o2o_topic_label=\"T\""},
          {"unknown job member", R"({"schedules":[],"apply":true})", "invalid_payload",
           "update_schedules 欄位不符"},
      });
}

}  // namespace
}  // namespace kestrano::remote
