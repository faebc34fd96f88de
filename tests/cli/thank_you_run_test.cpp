// kestrano-cli thank-you on a scripted portal: the rows it sends, how, and the lines it prints.
#include "cli/thank_you_run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/args.h"
#include "support/fake_portal.h"

namespace kestrano::cli {
namespace {

using nlohmann::json;
using kestrano::testing::FakePortal;

portal::TrackingRow pending_row(const std::string& id, const std::string& name) {
  portal::TrackingRow r;
  r.tracking_id = id;
  r.name = name;
  r.status_category = "not_contacted";
  return r;
}

// lines holds standard output parsed one JSON value per line, while err stays raw text so that a
// message can be compared whole, newline included.
struct RunOutput {
  int code;
  std::vector<json> lines;
  std::string err;
};

// Runs send_thank_yous on a new client of the fake with in-memory streams, so a test scripts the
// fake first and reads its record afterwards. Every run made through here is also checked for
// having closed its client.
RunOutput send(FakePortal& fake, const ThankYouRun& run) {
  std::istringstream in;
  std::ostringstream out, err;
  Io io{in, out, err};
  auto client = fake.make_client();
  const int code = send_thank_yous(*client, run, io);
  // The client is still in scope here, so the close must come from the run itself and not from
  // destruction.
  EXPECT_TRUE(client->is_closed());
  RunOutput got{code, {}, err.str()};
  std::istringstream printed(out.str());
  // json::parse throws on text that is not JSON, so a stray line on standard output fails the
  // test.
  for (std::string line; std::getline(printed, line);) got.lines.push_back(json::parse(line));
  return got;
}

// Each pending row is sent with the run's overrides and dry-run option, and printed with its
// outcome; only a dry run prints the amount it planned.
TEST(ThankYouRun, SendsEveryPendingRowAndPrintsALinePerRowAndASummary) {
  for (const bool dry_run : {false, true}) {
    SCOPED_TRACE(dry_run ? "dry run" : "sent");
    FakePortal fake;
    fake.pending = {pending_row("1", "甲"), pending_row("2", "乙"), pending_row("3", "丙")};
    // Matches the row's name, so only row 2 fails; row 3 comes after it to show that the run goes
    // on past a failure.
    fake.fail_on = "乙";
    fake.submit = [](const portal::TrackingRow& row) {
      // A row already done is a success with a reason, and it has no amount, so its line is the
      // same in both modes.
      if (row.tracking_id == "3")
        return portal::SubmitResult{true, portal::ALREADY_DONE_REASON, true, std::nullopt};
      return portal::SubmitResult{true, "", false, 1200};
    };
    ThankYouRun run;
    run.overrides.business_type = "repeat";
    run.overrides.comment = "謝謝";
    run.dry_run = dry_run;

    const RunOutput got = send(fake, run);
    // One failed row out of three is enough to make the exit code kFailure.
    EXPECT_EQ(got.code, kFailure);
    EXPECT_EQ(fake.calls().front(), "enter_tracking_sheet");
    const auto sent = fake.submissions();
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& s : sent) {
      EXPECT_EQ(s.options.dry_run, dry_run) << s.row.tracking_id;
      EXPECT_EQ(s.overrides.business_type, "repeat");
      EXPECT_EQ(s.overrides.comment, "謝謝");
    }
    ASSERT_EQ(got.lines.size(), 4u);
    json first = {{"tracking_id", "1"}, {"name", "甲"}, {"ok", true}, {"reason", ""}};
    // The fake returns 1200 in both modes, so a real send has to leave the amount out by itself.
    if (dry_run) first["amount"] = 1200;
    EXPECT_EQ(got.lines[0], first);
    EXPECT_EQ(
        got.lines[1],
        (json{{"tracking_id", "2"}, {"name", "乙"}, {"ok", false}, {"reason", "portal said no"}}));
    EXPECT_EQ(got.lines[2], (json{{"tracking_id", "3"},
                                  {"name", "丙"},
                                  {"ok", true},
                                  {"reason", portal::ALREADY_DONE_REASON}}));
    // Rows 1 and 3 succeed and row 2 fails: 2 + 1 = 3, with the already-done row counted as
    // succeeded.
    EXPECT_EQ(
        got.lines[3],
        (json{{"summary", {{"total", 3}, {"succeeded", 2}, {"failed", 1}, {"dry_run", dry_run}}}}));
  }
}

TEST(ThankYouRun, OnlyTheChosenTrackingIds) {
  FakePortal fake;
  fake.pending = {pending_row("1", "甲"), pending_row("2", "乙"), pending_row("3", "丙")};
  ThankYouRun run;
  // Given as 3, 1, 9, but rows go out in the order of the pending list, 1 then 3. The id 9 matches
  // no row; it is neither an error nor part of the total, which is 2.
  run.only = {"3", "1", "9"};
  const RunOutput got = send(fake, run);
  EXPECT_EQ(got.code, kOk);
  const auto sent = fake.submissions();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].row.tracking_id, "1");
  EXPECT_EQ(sent[1].row.tracking_id, "3");
  EXPECT_EQ(got.lines.back()["summary"]["total"], 2);
}

// A sheet that will not open or a list that will not read ends the run before any row, with the
// browser closed and no summary.
TEST(ThankYouRun, SheetOrListFailureStopsBeforeAnyRow) {
  struct Case {
    bool sheet_fails;
    const char* fetch_error;
    const char* message;
  } cases[] = {{true, "", "tracking sheet: no sheet\n"},
               {false, "BNI 無法重新查詢引薦清單", "tracking sheet: BNI 無法重新查詢引薦清單\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    FakePortal fake;
    fake.on_sheet = false;
    fake.sheet_fails = c.sheet_fails;
    fake.fetch_error = c.fetch_error;
    // A row is waiting in both cases, so an empty submission list means the run stopped early and
    // not that it had nothing to send.
    fake.pending = {pending_row("1", "甲")};
    const RunOutput got = send(fake, {});
    EXPECT_EQ(got.code, kFailure);
    EXPECT_EQ(got.err, c.message);
    EXPECT_TRUE(got.lines.empty());
    EXPECT_TRUE(fake.submissions().empty());
    EXPECT_EQ(fake.closed(), 1);
  }
}

}  // namespace
}  // namespace kestrano::cli
