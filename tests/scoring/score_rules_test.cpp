// Every band edge of every metric of both versions.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scoring/scoring_tables.h"

namespace kestrano::scoring {
namespace {

// One figure and the points it must earn. The tables below list values on and just beside each
// edge, so a moved or wrongly inclusive comparison shows up.
struct Case {
  const char* key;
  double figure;
  int points;
};

// Looks up the row by key and applies its rule. EXPECT_NE does not stop the test, so the null
// check is still needed before the row is used; a missing key then returns no score and fails the
// comparison as well.
std::optional<int> score_of(MetricTable table, const char* key, std::optional<double> figure) {
  const MetricRule* row = find_rule(table, key);
  EXPECT_NE(row, nullptr) << key;
  return row ? row->rule(figure) : std::nullopt;
}

// Several edges are weekly averages over 26 weeks. One-to-one steps at 0.75 × 26 = 19.5, which
// already earns 15, and referrals reach 25 at 1.25 × 26 = 32.5. Training must exceed 0.5 × 26 =
// 13, so 13 stays at 5 and 13.01 earns 10. Amounts step at multiples of 26,000: 2, 5, 15 and 30
// times give 52,000, 130,000, 390,000 and 780,000. Negative figures score 0.
const Case k2026Cases[] = {
    {"attendance_pct", -5, 0},      {"attendance_pct", 0, 0},       {"attendance_pct", 87.99, 0},
    {"attendance_pct", 88, 5},      {"attendance_pct", 95.9, 5},    {"attendance_pct", 96, 10},
    {"attendance_pct", 100, 10},    {"training_hours", -3, 0},      {"training_hours", 0, 0},
    {"training_hours", 0.1, 5},     {"training_hours", 13, 5},      {"training_hours", 13.01, 10},
    {"training_hours", 40, 10},     {"one_to_one_count", -1, 0},    {"one_to_one_count", 6, 0},
    {"one_to_one_count", 7, 5},     {"one_to_one_count", 12, 5},    {"one_to_one_count", 13, 10},
    {"one_to_one_count", 19, 10},   {"one_to_one_count", 19.5, 15}, {"one_to_one_count", 20, 15},
    {"one_to_one_count", 25.9, 15}, {"one_to_one_count", 26, 20},   {"referrals_given", 6, 0},
    {"referrals_given", 7, 5},      {"referrals_given", 12, 5},     {"referrals_given", 13, 10},
    {"referrals_given", 19, 10},    {"referrals_given", 20, 15},    {"referrals_given", 25, 15},
    {"referrals_given", 26, 20},    {"referrals_given", 32, 20},    {"referrals_given", 32.5, 25},
    {"referrals_given", 33, 25},    {"visitors_count", -2, 0},      {"visitors_count", 0, 0},
    {"visitors_count", 0.9, 0},     {"visitors_count", 1, 5},       {"visitors_count", 2, 10},
    {"visitors_count", 3, 15},      {"visitors_count", 4, 20},      {"visitors_count", 4.9, 20},
    {"visitors_count", 5, 25},      {"visitors_count", 7, 25},      {"visitors_joined", 0, 0},
    {"visitors_joined", 0.5, 0},    {"visitors_joined", 1, 5},      {"visitors_joined", 3, 5},
    {"tyfcb_amount", -100, 0},      {"tyfcb_amount", 0, 0},         {"tyfcb_amount", 1, 1},
    {"tyfcb_amount", 51999, 1},     {"tyfcb_amount", 52000, 2},     {"tyfcb_amount", 129999, 2},
    {"tyfcb_amount", 130000, 3},    {"tyfcb_amount", 389999, 3},    {"tyfcb_amount", 390000, 4},
    {"tyfcb_amount", 779999, 4},    {"tyfcb_amount", 780000, 5},    {"tyfcb_amount", 5000000, 5},
};

// Absences match whole numbers exactly: 1 earns 15 and 2 earns 10, but 0.5 and 1.5 earn nothing,
// while -1 counts like 0. Referral edges are weekly averages too: 0.75 × 26 = 19.5, 1.2 × 26 =
// 31.2 and 1.5 × 26 = 39. That is why 19.49 scores 0 and 31.2 already scores 15. The other edges
// belong to the higher band, as with training at 2, 4 and 6.
const Case k2025Cases[] = {
    {"attendance_absences", -1, 20}, {"attendance_absences", 0, 20},
    {"attendance_absences", 0.5, 0}, {"attendance_absences", 1, 15},
    {"attendance_absences", 1.5, 0}, {"attendance_absences", 2, 10},
    {"attendance_absences", 3, 0},   {"training_hours", -1, 0},
    {"training_hours", 1.99, 0},     {"training_hours", 2, 5},
    {"training_hours", 3.99, 5},     {"training_hours", 4, 10},
    {"training_hours", 5.99, 10},    {"training_hours", 6, 15},
    {"one_to_one_count", 12, 0},     {"one_to_one_count", 13, 5},
    {"one_to_one_count", 25, 5},     {"one_to_one_count", 26, 10},
    {"one_to_one_count", 51, 10},    {"one_to_one_count", 52, 15},
    {"referrals_given", 19, 0},      {"referrals_given", 19.49, 0},
    {"referrals_given", 19.5, 5},    {"referrals_given", 20, 5},
    {"referrals_given", 25, 5},      {"referrals_given", 26, 10},
    {"referrals_given", 31, 10},     {"referrals_given", 31.2, 15},
    {"referrals_given", 32, 15},     {"referrals_given", 38, 15},
    {"referrals_given", 39, 20},     {"visitors_count", 5, 0},
    {"visitors_count", 6, 10},       {"visitors_count", 11, 10},
    {"visitors_count", 12, 15},      {"tyfcb_amount", -1, 0},
    {"tyfcb_amount", 399999, 0},     {"tyfcb_amount", 400000, 5},
    {"tyfcb_amount", 799999, 5},     {"tyfcb_amount", 800000, 10},
    {"tyfcb_amount", 1999999, 10},   {"tyfcb_amount", 2000000, 15},
};

TEST(ScoreRules, Version2026BandEdges) {
  for (const auto& c : k2026Cases) {
    // The score is an optional compared with a plain int. An empty optional equals no int, so a
    // missing score cannot pass for 0 points.
    EXPECT_EQ(score_of(TRAFFIC_METRICS, c.key, c.figure), c.points) << c.key << " = " << c.figure;
  }
}

TEST(ScoreRules, Version2025BandEdges) {
  for (const auto& c : k2025Cases) {
    EXPECT_EQ(score_of(LEGACY_METRICS, c.key, c.figure), c.points) << c.key << " = " << c.figure;
  }
}

// A missing figure must not be scored as zero. For absences the difference is largest, since a
// figure of 0 earns the full 20 points.
TEST(ScoreRules, NoFigureGivesNoScoreInEveryRow) {
  for (const auto& row : TRAFFIC_METRICS)
    EXPECT_EQ(row.rule(std::nullopt), std::nullopt) << row.key;
  for (const auto& row : LEGACY_METRICS) EXPECT_EQ(row.rule(std::nullopt), std::nullopt) << row.key;
}

TEST(ScoreRules, TablesSumToOneHundredAndTopBandGivesTheMaximum) {
  // The figures follow the row order of the table and are read by index. A row added or moved in
  // the table needs the same change here, or the loop pairs the wrong values or runs past the
  // array.
  const double top_2026[] = {100, 100, 100, 100, 100, 100, 1e7};
  // The first entry is 0 because the 2025 table counts absences, where the lowest figure earns the
  // most.
  const double top_2025[] = {0, 100, 100, 100, 100, 1e7};
  int sum = 0;
  for (std::size_t i = 0; i < TRAFFIC_METRICS.size(); ++i) {
    sum += TRAFFIC_METRICS[i].max;
    EXPECT_EQ(TRAFFIC_METRICS[i].rule(top_2026[i]), TRAFFIC_METRICS[i].max);
  }
  // Both versions add up to the same maximum, so one scale of totals and lights can serve either
  // table.
  EXPECT_EQ(sum, TRAFFIC_TOTAL_MAX);
  sum = 0;
  for (std::size_t i = 0; i < LEGACY_METRICS.size(); ++i) {
    sum += LEGACY_METRICS[i].max;
    EXPECT_EQ(LEGACY_METRICS[i].rule(top_2025[i]), LEGACY_METRICS[i].max);
  }
  EXPECT_EQ(sum, TRAFFIC_TOTAL_MAX);
}

// Row order is part of the behaviour: reports list the metrics in it, and advice settles a tie in
// favour of the earlier row.
TEST(ScoreRules, TableOrderLabelsAndUnits) {
  const char* keys_2026[] = {"attendance_pct",  "training_hours", "one_to_one_count",
                             "referrals_given", "visitors_count", "visitors_joined",
                             "tyfcb_amount"};
  const char* labels_2026[] = {
      "出席", "培訓", "一對一", "業務引薦", "邀請來賓(邀請數)", "邀請來賓(入會數)", "引薦金額"};
  for (std::size_t i = 0; i < TRAFFIC_METRICS.size(); ++i) {
    // The STREQ form compares the characters. EXPECT_EQ on two char pointers would compare
    // addresses.
    EXPECT_STREQ(TRAFFIC_METRICS[i].key, keys_2026[i]);
    EXPECT_STREQ(TRAFFIC_METRICS[i].label, labels_2026[i]);
  }
  const char* keys_2025[] = {"attendance_absences", "training_hours", "one_to_one_count",
                             "referrals_given",     "visitors_count", "tyfcb_amount"};
  const char* units_2025[] = {"次", "累計分", "次", "筆", "人", "NT$"};
  for (std::size_t i = 0; i < LEGACY_METRICS.size(); ++i) {
    EXPECT_STREQ(LEGACY_METRICS[i].key, keys_2025[i]);
    EXPECT_STREQ(LEGACY_METRICS[i].unit, units_2025[i]);
  }
}

TEST(ScoringVersions, NormalizeKeepsKnownKeysOnly) {
  // Matching is exact. Different capitals, a leading space, an empty name or an unknown year all
  // fall back to bni_2026 instead of being repaired.
  const std::pair<const char*, const char*> cases[] = {
      {"bni_2026", "bni_2026"}, {"taichung_2025", "taichung_2025"}, {"bni_2025", "bni_2026"},
      {"", "bni_2026"},         {"BNI_2026", "bni_2026"},           {" taichung_2025", "bni_2026"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(normalize_version(in), want) << in;
  // Comparing data() pointers shows that the very same table is returned, not one with equal
  // contents.
  EXPECT_EQ(metrics_for_version("taichung_2025").data(), LEGACY_METRICS.data());
  EXPECT_EQ(metrics_for_version("nonsense").data(), TRAFFIC_METRICS.data());
  // The labels are checked by position, so the 2026 version has to stay first.
  EXPECT_STREQ(SCORING_LABELS[0].label, "2026 新版");
  EXPECT_STREQ(SCORING_LABELS[1].label, "台中市區／2025 舊版");
}

}  // namespace
}  // namespace kestrano::scoring
