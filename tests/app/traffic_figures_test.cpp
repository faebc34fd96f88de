/*
 * Checks how typed figures become numbers and how a step is written back as text, each case being
 * one input and its result. Text that can't be read is left out of the stats, while a step counts
 * it as zero.
 */
#include <gtest/gtest.h>

#include "app/traffic_figures.h"

namespace kestrano::app {
namespace {

TEST(TrafficFigures, OnlyPlainDecimalsCountAsFigures) {
  struct Case {
    const char* typed;
    std::optional<double> figure;
  };
  const Case cases[] = {
      {"95.5%", 95.5}, {"1,200", 1200}, {" 12 ", 12},    {"100%%", 100}, {"3 000", 3000},
      {"", std::nullopt}, {"abc", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
      {"-inf", std::nullopt}, {"1e999", std::nullopt}, {"1e3", std::nullopt},
      {"0x10", std::nullopt}, {"%", std::nullopt}, {"1.2.3", std::nullopt},
  };
  for (const Case& c : cases) {
    const scoring::TrafficStats stats = read_tl_stats({{"tyfcb_amount", c.typed}});
    const auto it = stats.find("tyfcb_amount");
    // Unreadable text shows as a missing key, which keeps it apart from a figure of 0.
    const std::optional<double> got =
        it == stats.end() ? std::nullopt : std::optional<double>(it->second);
    EXPECT_EQ(got, c.figure) << c.typed;
  }
}

TEST(TrafficFigures, StepButtonsStartFromZeroOnUnreadableTextAndNeverGoBelowIt) {
  struct Case {
    const char* typed;
    double delta;
    const char* written;
  };
  // 10000 less 26000 stops at 0, and 0.1 plus 0.2 must be written as 0.3 without binary rounding
  // digits.
  const Case cases[] = {
      {"", 26000, "26000"},     {"10000", -26000, "0"}, {"2.5", 1, "3.5"},
      {"1,200", 1, "1201"},     {"nan", 1, "1"},        {"inf", 1, "1"},
      {"0x10", 1, "1"},         {"1e999", -1, "0"},     {"0.1", 0.2, "0.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(tl_bump(c.typed, c.delta), c.written) << c.typed;
}

}  // namespace
}  // namespace kestrano::app
