/*
 * Checks the advice sentences word for word, from a figure through its score to the text a member
 * reads. Figures are first scored by evaluate_traffic_metrics, and the resulting scores are handed
 * to the per-metric and total functions of the 2026 or 2025 wording. The last test goes through
 * the dispatchers, which choose the wording by version name. The gaps are derived from the scoring
 * bands, so changing a band edge changes the expected texts here as well.
 */
#include <gtest/gtest.h>

#include "scoring/advice.h"

namespace kestrano::scoring {
namespace {

// Scores a single figure with the default 2026 table. at() throws if the key is not in that table,
// so a mistyped key fails loudly.
MetricScore scored(const char* key, double figure) {
  return evaluate_traffic_metrics({{key, figure}}).per.at(key);
}

TEST(Advice2026, PerMetricTexts) {
  struct Case {
    const char* key;
    double figure;
    const char* text;
  };
  // Counts are cut to whole numbers first: 7.8 is shown as 7, averages 7 / 26 = 0.27 and lacks 26
  // - 7 = 19. Referrals need 1.25 × 26 = 32.5, so 32 is one short and 33 is full. For the amount,
  // 30 × 26,000 = 780,000, and 100,000 leaves 680,000 to go.
  const Case cases[] = {
      {"attendance_pct", 80, "目前出席率 80%(<88% = 0 分);先衝到 ≥88% 拿 5 分,≥96% 拿滿 10 分。"},
      {"attendance_pct", 95.5, "目前出席率 95.5%(5/10 分);再拉到 ≥96% 可拿滿分 10。"},
      {"attendance_pct", 96, "🟢 已滿分 10/10"},
      {"training_hours", 13,
       "目前 13 分(週均 0.50 分);再上 0.5 分讓週均 > 0.5 可拿滿分 10。"
       "課程積分:MSP=2、新領導團隊=3、一對一/簡報/M1/M2=4、年會=5。"},
      {"training_hours", 0,
       "目前 0 分(週均 0.00 分);再上 13.5 分讓週均 > 0.5 可拿滿分 10。"
       "課程積分:MSP=2、新領導團隊=3、一對一/簡報/M1/M2=4、年會=5。"},
      {"training_hours", 2.25,
       "目前 2.25 分(週均 0.09 分);再上 11.25 分讓週均 > 0.5 可拿滿分 10。"
       "課程積分:MSP=2、新領導團隊=3、一對一/簡報/M1/M2=4、年會=5。"},
      {"one_to_one_count", 7.8,
       "目前 7 次(週均 0.27);再做 19 場達到週均 ≥1(累計 ≥26 次)可拿滿分 20。"},
      {"referrals_given", 32, "目前 32 筆(週均 1.23);再開 1 筆達到週均 ≥1.25 可拿滿分 25。"},
      {"referrals_given", 33, "🟢 已滿分 25/25"},
      {"visitors_count", 2, "目前 2 人;再邀 3 位達到累計 ≥5 人可拿滿分 25。(每多 1 位 +5 分)"},
      {"visitors_joined", 0,
       "目前 0 位入會;只要有 1 位入會即可拿滿分 5。邀來的會員若決定入會請協助跟進。"},
      {"tyfcb_amount", 100000,
       "目前 NT$100,000(基數 26,000);再累積 NT$680,000 達 30 倍(NT$780,000)可拿滿分 5。"
       "提醒被引薦會員回填 TYFCB(『感謝函』功能可協助)。"},
      {"tyfcb_amount", 1234567.9, "🟢 已滿分 5/5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(suggest_one_metric(c.key, scored(c.key, c.figure)), c.text)
        << c.key << " = " << c.figure;
  }
}

TEST(Advice2026, NoScoreAndUnknownKey) {
  EXPECT_EQ(suggest_one_metric("referrals_given", MetricScore{}), "⚪ 尚未取得資料");
  // The key has no 2026 text of its own, so the answer falls back to the bare figure with its
  // score and maximum.
  MetricScore other{12.5, 3, 5, "red"};
  EXPECT_EQ(suggest_one_metric("attendance_absences", other), "目前 12.5 (3/5 分)");
}

TEST(Advice2026, TrainingNeedHasNoBinaryNoise) {
  // In binary floating point 13.5 - 12.9 comes out slightly below 0.6, and the text must show the
  // rounded value without a tail of nines.
  const std::string text = suggest_one_metric("training_hours", scored("training_hours", 12.9));
  EXPECT_NE(text.find("再上 0.6 分"), std::string::npos) << text;
}

TEST(Advice2026, TotalTexts) {
  EXPECT_EQ(suggest_total({}, std::nullopt, "none"), "請先抓 PALMS 或手動輸入各項數據");
  EXPECT_EQ(suggest_total({}, 82, "green"), "🟢 綠燈達標 82/100,繼續保持!");
  // Green starts at 70, so the gap is 70 - 25 = 45. Gray gets general advice instead of a named
  // metric.
  EXPECT_EQ(suggest_total({}, 25, "gray"), "⚪ 灰燈 25/100,離綠燈剩 45 分,各項都需補強。");
  EXPECT_EQ(suggest_total({}, 40, "red"), "🔴 紅燈 40/100,離綠燈剩 30 分。");
  // An unknown light yields the plain total without a gap or advice.
  EXPECT_EQ(suggest_total({}, 40, "purple"), "40/100");
}

TEST(Advice2026, WeakestMetricTieGoesToTheEarlierRow) {
  // 10 + 10 + 10 + 10 + 10 + 5 = 55: referrals and visitors both lack 15 points.
  const auto ev = evaluate_traffic_metrics({{"attendance_pct", 96},
                                            {"training_hours", 20},
                                            {"one_to_one_count", 13},
                                            {"referrals_given", 13},
                                            {"visitors_count", 2},
                                            {"tyfcb_amount", 780000}});
  ASSERT_EQ(ev.total, 55);
  ASSERT_EQ(ev.light, "yellow");
  // Referrals come before visitors in the table, so the tie at 15 names referrals. One-to-one
  // lacks just 10.
  EXPECT_EQ(suggest_total(ev.per, ev.total, ev.light),
            "🟡 黃燈 55/100,離綠燈剩 15 分。 建議優先補:業務引薦(缺 15 分)");
}

TEST(Advice2026, StrictlyLargerGapWinsAndFullScoresNameNone) {
  // Attendance lacks 10 - 0 = 10 and visitors lack 25 - 5 = 20, so the later row wins on the
  // larger gap.
  const auto ev = evaluate_traffic_metrics({{"attendance_pct", 0}, {"visitors_count", 1}});
  // The light is passed in by hand and decides the wording; it is not worked out again from the
  // total of 5.
  EXPECT_EQ(suggest_total(ev.per, ev.total, "red"),
            "🔴 紅燈 5/100,離綠燈剩 65 分。 建議優先補:邀請來賓(邀請數)(缺 20 分)");
  // The one metric with a figure is full at 5 of 5. Metrics without a figure do not count as gaps,
  // otherwise one of them would be named here.
  const auto full = evaluate_traffic_metrics({{"visitors_joined", 1}});
  EXPECT_EQ(suggest_total(full.per, full.total, "yellow"),
            "🟡 黃燈 5/100,離綠燈剩 65 分。");
}

TEST(Advice2025, MetricAndTotalTexts) {
  const auto ev = evaluate_traffic_metrics({{"attendance_absences", 0}, {"referrals_given", 20}},
                                           LEGACY_METRICS);
  EXPECT_EQ(metric_suggestion("attendance_absences", ev.per.at("attendance_absences")),
            "已達滿分。");
  EXPECT_EQ(metric_suggestion("referrals_given", ev.per.at("referrals_given")),
            "六個月整數筆數：≥20=5｜≥26=10｜≥32=15｜≥39=20。");
  // No amount was supplied, yet the row exists in per with no score, so at() is valid here.
  EXPECT_EQ(metric_suggestion("tyfcb_amount", ev.per.at("tyfcb_amount")),
            "尚未取得資料，可手動補登。");
  // The totals sit on both sides of the green edge: 69 is one point short, while 70 has no gap to
  // report.
  const std::pair<std::optional<int>, const char*> totals[] = {{std::nullopt, "尚無資料"},
                                                               {25, "灰燈 · 距綠燈 45 分"},
                                                               {45, "紅燈 · 距綠燈 25 分"},
                                                               {69, "黃燈 · 距綠燈 1 分"},
                                                               {70, "綠燈"},
                                                               {100, "綠燈"}};
  for (const auto& [total, text] : totals) {
    EXPECT_EQ(total_suggestion(total, total_to_light(total)), text);
  }
}

TEST(Advice, VersionDispatch) {
  const auto ev = evaluate_traffic_metrics({{"referrals_given", 0}}, LEGACY_METRICS);
  EXPECT_EQ(advise_total("taichung_2025", ev), "灰燈 · 距綠燈 70 分");
  // An unknown version gets the 2026 wording, even though the scores were computed with the 2025
  // table.
  EXPECT_EQ(advise_total("bogus", ev), "⚪ 灰燈 0/100,離綠燈剩 70 分,各項都需補強。");
  // Row 3 of the legacy table is referrals_given. Below full score the 2025 advice is that row's
  // own description of its bands.
  EXPECT_EQ(advise_metric("taichung_2025", "referrals_given", ev.per.at("referrals_given")),
            LEGACY_METRICS[3].standard);
}

}  // namespace
}  // namespace kestrano::scoring
