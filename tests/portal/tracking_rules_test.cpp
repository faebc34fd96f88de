/*
 * Checks the rules for reading a referral tracking sheet: taking the id out of a link, sorting
 * rows into categories, and turning settings into a page size, a day count, a status filter and a
 * sheet path. The functions work on plain strings, rows and JSON, so the tests need no page or
 * network. Texts are compared after spacing is evened out, and unusable settings fall back to
 * defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portal/tracking_row.h"
#include "portal/tracking_settings.h"

namespace kestrano::portal {
namespace {

using Json = nlohmann::ordered_json;

// The parameter name must match whole but in either letter case, so xreferralTrackingId yields
// nothing. An escaped &amp; separates parameters like a bare &, the value stops at # and escapes
// are decoded: a%20b+c becomes "a b c".
TEST(TrackingIdFromHref, ExactParameterValue) {
  struct Case {
    const char* href;
    const char* id;
  } cases[] = {
      {"/web/secure/referralTrackingLineEdit?referralTrackingId=40&x=1", "40"},
      {"/web/secure/referralTrackingLineEdit?a=1&amp;referralTrackingId=400#top", "400"},
      {"/x?REFERRALTRACKINGID=405", "405"},
      {"/x?foo=1&referralTrackingId=a%20b+c", "a b c"},
      {"/x?xreferralTrackingId=9", ""},
      {"/x?other=1", ""},
      {"", ""},
      {"/x?referralTrackingId=&y=2", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tracking_id_from_href(c.href), c.id) << c.href;
}

TrackingRow row(const std::string& status, const std::string& html = "") {
  TrackingRow r;
  r.status = status;
  r.tyfcb_html = html;
  return r;
}

// Spaces, full-width ones too, are ignored, but extra text after the status makes the row "other".
// A won deal is "done" only if its cell holds the fa-check icon; 300 characters of other content
// leave it pending.
TEST(Categorize, WholeStatusTextDecides) {
  struct Case {
    TrackingRow row;
    const char* category;
  } cases[] = {
      {row("Not Contacted"), "not_contacted"},
      {row("尚 未 聯　絡"), "not_contacted"},
      {row("尚未聯絡（已轉介）"), "other"},
      {row("得到了生意"), "pending_tyfcb"},
      {row("Got Business", "<i class='fa fa-check'></i>"), "done"},
      {row("business won", "<I CLASS='FA-CHECK'>"), "done"},
      {row("得到了生意", std::string(300, 'x')), "pending_tyfcb"},
      {row("已聯絡"), "other"},
      {row(""), "other"},
  };
  for (const auto& c : cases) EXPECT_EQ(categorize(c.row), c.category) << c.row.status;
  EXPECT_EQ(category_label("pending_tyfcb"), "已得生意・未填金額");
  EXPECT_EQ(category_label("bogus"), "");
}

// For a wish of 100 an exact 100 is taken, else 50 as the largest of the smaller options or 200 as
// the smallest of the larger ones. "-1" and words are not candidates.
TEST(PageSize, ChoosesNearestOption) {
  EXPECT_EQ(choose_page_size({"10", "25", "50", "-1"}, 100), "50");
  EXPECT_EQ(choose_page_size({"200", "500"}, 100), "200");
  EXPECT_EQ(choose_page_size({"10", "100"}, 100), "100");
  EXPECT_EQ(choose_page_size({"-1", "all"}, 100), std::nullopt);
}

// Both settings read the same value, so one table covers them; they differ in the default, 170
// days against 100 rows. Zero counts as unset, but -1 passes through unchanged.
TEST(Settings, DaysBackAndPageSizeDefaults) {
  struct Case {
    Json value;
    int days, size;
  } cases[] = {
      {nullptr, 170, 100}, {"", 170, 100}, {0, 170, 100}, {"abc", 170, 100},
      {30, 30, 30},        {"45", 45, 45}, {-1, -1, -1},  {12.0, 12, 12},
  };
  for (const auto& c : cases) {
    Json config = {{"referral_days_back", c.value}, {"referral_page_size", c.value}};
    EXPECT_EQ(referral_days_back(config), c.days) << c.value.dump();
    EXPECT_EQ(referral_page_size(config), c.size) << c.value.dump();
  }
  EXPECT_EQ(referral_days_back(Json::object()), 170);
}

// Case and outer spaces are ignored, and true or "1" means not contacted. Null, false and unknown
// words leave the page's filter alone.
TEST(Settings, StatusFilterRequest) {
  struct Case {
    Json value;
    StatusFilter want;
  } cases[] = {
      {"not_contacted", StatusFilter::NotContacted},
      {" Pending ", StatusFilter::NotContacted},
      {true, StatusFilter::NotContacted},
      {"1", StatusFilter::NotContacted},
      {" ALL", StatusFilter::All},
      {false, StatusFilter::LeaveAlone},
      {"none", StatusFilter::LeaveAlone},
      {nullptr, StatusFilter::LeaveAlone},
  };
  for (const auto& c : cases) EXPECT_EQ(status_filter_request(c.value), c.want) << c.value.dump();
}

TEST(Settings, StatusOptionTests) {
  EXPECT_TRUE(option_means_all("全部"));
  EXPECT_TRUE(option_means_all(" All Statuses "));
  EXPECT_FALSE(option_means_all("全部分會"));                 // exact match only
  EXPECT_TRUE(option_means_not_contacted("尚未聯絡（新）"));  // containment
  EXPECT_TRUE(option_means_not_contacted("Not　Yet Contacted"));
  EXPECT_FALSE(option_means_not_contacted("得到了生意"));
}

// Each id falls back on its own: with no region given, 7700 stays beside the configured country.
// Values are percent-encoded, so "9&x=1" remains one chapter id and adds no parameter.
TEST(Settings, SheetAddress) {
  EXPECT_EQ(tracking_sheet_path(Json::object()),
            "/web/secure/referralTrackingSheet?countryId=7699&regionId=7700&chapterId=21216");
  Json config = {{"referral_tracking", {{"country_id", 1}, {"chapter_id", "9&x=1"}}}};
  EXPECT_EQ(tracking_sheet_path(config),
            "/web/secure/referralTrackingSheet?countryId=1&regionId=7700&chapterId=9%26x%3D1");
}

}  // namespace
}  // namespace kestrano::portal
