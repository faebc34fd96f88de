/*
 * Checks the JSON report that joins figures, per-metric scores, total, light and advice, the text
 * table printed from it, and the parser that turns JSON into figures. A figure that was not
 * supplied stays distinct from zero throughout: it gives null in the report, a dash in the text
 * and no entry in the parsed map.
 */
#include <gtest/gtest.h>

#include "scoring/score_report.h"

namespace kestrano::scoring {
namespace {

using nlohmann::ordered_json;

TEST(ScoreReport, FiguresMetricsTotalAndAdvice) {
  const auto report = score_report({{"attendance_pct", 95.5}, {"referrals_given", 20}}, "bni_2026");
  EXPECT_EQ(report["version"], "bni_2026");
  // Figures are held as doubles, but a whole one is written as 20 and not as 20.0.
  EXPECT_EQ(report["figures"].dump(), R"({"attendance_pct":95.5,"referrals_given":20})");
  // All seven rows appear although only two figures were given, and they keep the table's order.
  ASSERT_EQ(report["metrics"].size(), 7u);
  EXPECT_EQ(report["metrics"].begin().key(), "attendance_pct");
  const auto& refs = report["metrics"]["referrals_given"];
  EXPECT_EQ(refs["value"], 20);
  EXPECT_EQ(refs["score"], 15);
  EXPECT_EQ(refs["max"], 25);
  EXPECT_EQ(refs["light"], "red");
  EXPECT_TRUE(report["metrics"]["tyfcb_amount"]["score"].is_null());
  // Attendance at 95.5 earns 5 and 20 referrals earn 15. That makes 20, which is 70 - 20 = 50
  // short of green.
  EXPECT_EQ(report["total"], 20);
  EXPECT_EQ(report["light"], "gray");
  EXPECT_EQ(report["to_green"], 50);
  EXPECT_EQ(report["advice"], "⚪ 灰燈 20/100,離綠燈剩 50 分,各項都需補強。");
}

TEST(ScoreReport, UnknownVersionScoresAs2026AndLegacyUsesItsTable) {
  EXPECT_EQ(score_report({}, "nope")["version"], "bni_2026");
  const auto legacy = score_report({{"attendance_absences", 1}}, "taichung_2025");
  EXPECT_EQ(legacy["metrics"].size(), 6u);
  EXPECT_EQ(legacy["metrics"]["attendance_absences"]["score"], 15);
  // One absence scores 15, so 70 - 15 = 55 points are missing.
  EXPECT_EQ(legacy["advice"], "灰燈 · 距綠燈 55 分");
  // With no figures at all the total is null, not 0, and there is no distance to green to state.
  const auto empty = score_report({}, "taichung_2025");
  EXPECT_TRUE(empty["total"].is_null());
  EXPECT_TRUE(empty["to_green"].is_null());
  EXPECT_EQ(empty["light"], "none");
}

TEST(ScoreReport, TextTableNamesEveryMetric) {
  const std::string text = score_report_text(score_report({{"tyfcb_amount", 52000}}, "bni_2026"));
  EXPECT_NE(text.find("tyfcb_amount\t引薦金額\tvalue 52000\tscore 2/5\tred"), std::string::npos)
      << text;
  EXPECT_NE(text.find("referrals_given\t業務引薦\tvalue -\tscore -/25\tnone"), std::string::npos);
  EXPECT_NE(text.find("total: 2/100\tgray"), std::string::npos);
}

TEST(StatsFromJson, AcceptsNumbersAndNullsRefusesTheRest) {
  const auto stats = stats_from_json(ordered_json::parse(
      R"({"attendance_pct": 95.5, "visitors_joined": null, "tyfcb_amount": 1234567})"));
  // The null entry is left out of the map, so the metric counts as not supplied instead of as
  // zero.
  EXPECT_EQ(stats, (TrafficStats{{"attendance_pct", 95.5}, {"tyfcb_amount", 1234567}}));
  // In turn: not an object, an unknown key, a number written as text, a boolean and a nested
  // object. None of them is converted or skipped.
  const char* bad[] = {R"([1, 2])", R"({"attendance": 1})", R"({"referrals_given": "12"})",
                       R"({"referrals_given": true})", R"({"referrals_given": {}})"};
  for (const char* text : bad) {
    EXPECT_THROW(stats_from_json(ordered_json::parse(text)), std::invalid_argument) << text;
  }
}

}  // namespace
}  // namespace kestrano::scoring
