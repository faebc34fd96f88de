/*
 * Checks how a member's figures become a total and a traffic light. Two tests call total_to_light
 * and distance_to_green directly; the others pass figures to evaluate_traffic_metrics and read
 * back the total, its light and the per-metric rows. The metric table passed in decides which
 * figures count. A missing figure stays distinct from a zero: the first has no score and the light
 * "none", the second is scored.
 */
#include <gtest/gtest.h>

#include "scoring/traffic_scoring.h"

namespace kestrano::scoring {
namespace {

// Each band is pinned at its lowest total and one below: 70 is green but 69 yellow, 50 yellow but
// 49 red, 30 red but 29 gray.
TEST(TotalLight, BandsAtEveryEdge) {
  const std::pair<int, const char*> cases[] = {{100, "green"}, {70, "green"}, {69, "yellow"},
                                               {50, "yellow"}, {49, "red"},   {30, "red"},
                                               {29, "gray"},   {0, "gray"},   {-5, "gray"}};
  for (const auto& [total, light] : cases) EXPECT_EQ(total_to_light(total), light) << total;
  EXPECT_EQ(total_to_light(std::nullopt), "none");
}

// The distance is 70 minus the total and stops at zero: 55 gives 15, and 95 gives 0 rather than
// -25.
TEST(TotalLight, DistanceToGreen) {
  EXPECT_EQ(distance_to_green(55), 15);
  EXPECT_EQ(distance_to_green(69), 1);
  EXPECT_EQ(distance_to_green(70), 0);
  EXPECT_EQ(distance_to_green(95), 0);
  EXPECT_EQ(distance_to_green(std::nullopt), std::nullopt);
}

TEST(Evaluate, OnlyAttendanceCountsAloneAndIsNotScaled) {
  // The 10 points are not rescaled to the figures present, so one perfect figure still lands in
  // gray.
  const auto ev = evaluate_traffic_metrics({{"attendance_pct", 100}});
  EXPECT_EQ(ev.total, 10);
  EXPECT_EQ(ev.light, "gray");
  ASSERT_EQ(ev.per.size(), TRAFFIC_METRICS.size());
  EXPECT_EQ(ev.per.at("attendance_pct").light, "green");
  EXPECT_EQ(ev.per.at("attendance_pct").value, 100);
  const auto& missing = ev.per.at("referrals_given");
  EXPECT_EQ(missing.value, std::nullopt);
  EXPECT_EQ(missing.score, std::nullopt);
  EXPECT_EQ(missing.max, 25);
  EXPECT_EQ(missing.light, "none");
}

TEST(Evaluate, EmptyFiguresGiveNoTotal) {
  for (MetricTable table : {MetricTable(TRAFFIC_METRICS), MetricTable(LEGACY_METRICS)}) {
    const auto ev = evaluate_traffic_metrics({}, table);
    EXPECT_EQ(ev.total, std::nullopt);
    EXPECT_EQ(ev.light, "none");
  }
}

// The two lights use different bands: a zero total is gray, while the zero metric itself is red.
TEST(Evaluate, ZeroScoresStillMakeATotal) {
  const auto ev = evaluate_traffic_metrics({{"referrals_given", 0}});
  EXPECT_EQ(ev.total, 0);
  EXPECT_EQ(ev.light, "gray");
  EXPECT_EQ(ev.per.at("referrals_given").light, "red");
}

TEST(Evaluate, FullFiguresSumAndMetricLights) {
  const TrafficStats stats = {{"attendance_pct", 92},   {"training_hours", 20},
                              {"one_to_one_count", 13}, {"referrals_given", 26},
                              {"visitors_count", 3},    {"visitors_joined", 1},
                              {"tyfcb_amount", 130000}, {"attendance_absences", 7}};
  const auto ev = evaluate_traffic_metrics(stats);
  // 5 + 10 + 10 + 20 + 15 + 5 + 3; absences are not a row of this version.
  EXPECT_EQ(ev.total, 68);
  EXPECT_EQ(ev.light, "yellow");
  EXPECT_EQ(ev.per.count("attendance_absences"), 0u);
  EXPECT_EQ(ev.per.at("training_hours").light, "green");
  EXPECT_EQ(ev.per.at("visitors_joined").light, "green");
  EXPECT_EQ(ev.per.at("one_to_one_count").light, "red");
}

TEST(Evaluate, LegacyTableScoresItsOwnRows) {
  // attendance_pct has no row in the legacy table, so its 10 neither adds points nor appears in
  // the result.
  const TrafficStats stats = {{"attendance_absences", 0}, {"training_hours", 6},
                              {"one_to_one_count", 52},   {"referrals_given", 39},
                              {"visitors_count", 12},     {"tyfcb_amount", 2000000},
                              {"attendance_pct", 10}};
  const auto ev = evaluate_traffic_metrics(stats, LEGACY_METRICS);
  EXPECT_EQ(ev.total, 100);
  EXPECT_EQ(ev.light, "green");
  EXPECT_EQ(ev.per.count("attendance_pct"), 0u);
}

}  // namespace
}  // namespace kestrano::scoring
