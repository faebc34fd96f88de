// Session rules that need no browser: match text, XPath literals, dates, URLs, pacing,
// Chrome arguments and the ChromeDriver path fix.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "portal/form_text.h"
#include "portal/pacing.h"
#include "portal/portal_url.h"
#include "portal/session.h"
#include "support/scoped_env.h"
#include "webdriver/chrome_fixture.h"

namespace kestrano::portal {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Punctuation, spacing and case must not tell two spellings apart: "Chen, Da-Wei" and "chen dawei"
// both come out as "chendawei". Input is JSON, so null gives empty text and the number 350 gives
// "350". Accents survive the folding, as the ί in the Greek row shows.
TEST(MatchText, KeepsLettersAndDigitsAndFoldsCase) {
  struct Case {
    nlohmann::json in;
    std::string out;
  } cases[] = {
      {"Chen, Da-Wei", "chendawei"},
      {"chen dawei", "chendawei"},
      {"王大明 (David Wang)", "王大明davidwang"},
      {"Straße_Nr.5", "strassenr5"},  // full folding: ß -> ss; underscore and dot removed
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},         // final sigma folds to σ
      {"O'Neil \"Bo\" Brown", "oneilbobrown"},
      {"  \t\u3000 ", ""},
      {nullptr, ""},
      {350, "350"},
      {"Ｆｕｌｌ１２", "ｆｕｌｌ１２"},  // full-width letters and digits count
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the dumped input
  // tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(normalize_member_match_text(c.in), c.out) << c.in.dump();
}

// XPath 1.0 has no escape inside a string literal, so text holding both kinds of quote must be
// built with concat. O'Neil "Bo" is cut at the apostrophe: the pieces around it go in single
// quotes and the apostrophe itself in double quotes. An apostrophe at either end leaves an empty
// '' piece there.
TEST(XPathLiteral, QuotesEveryText) {
  struct Case {
    nlohmann::json in;
    std::string out;
  } cases[] = {
      {"Chen Mei", "'Chen Mei'"},
      {"O'Neil", "\"O'Neil\""},
      {"O'Neil \"Bo\"", "concat('O', \"'\", 'Neil \"Bo\"')"},
      {"'a\"'", "concat('', \"'\", 'a\"', \"'\", '')"},
      {"", "''"},
      {nullptr, "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(xpath_literal(c.in), c.out) << c.in.dump();
}

// The comparison is by calendar day, not by text. Expected 05/03/2025 is 5 March; actual
// 03/05/2025 matches when read month first, while 06/03/2025 is 6 March or 3 June and matches
// neither way. Invisible direction marks and stray spaces in the actual value are ignored. An
// expected value that is no real day, or not in D/M/Y form, fails even against identical text.
TEST(DateMatching, AcceptsDayFirstMonthFirstAndIsoReadings) {
  struct Case {
    const char* expected;
    const char* actual;
    bool match;
  } cases[] = {
      {"05/03/2025", "05/03/2025", true},
      {"05/03/2025", "03/05/2025", true},  // month-first picker
      {"05/03/2025", "\u200E2025-03-05", true},
      {"05/03/2025", "\u20665\u2069/\u20663\u2069/\u20662025\u2069", true},
      {"05/03/2025", " 5 . 3 . 2025 ", true},
      {"5/3/2025", "2025/3/5", true},
      {" 05/03/2025 ", "05-03-2025", true},
      {"05/03/2025", "06/03/2025", false},
      {"05/03/2025", "05/03/25", false},
      {"05/03/2025", "2025.03.05", false},  // Y.M.D is not a reading
      {"05/03/2025", "", false},
      {"31/02/2025", "31/02/2025", false},  // no such day
      {"29/02/2024", "29/02/2024", true},
      {"29/02/2023", "29/02/2023", false},
      {"2025-03-05", "2025-03-05", false},  // expected must be D/M/Y
      {"05/03/2025/1", "05/03/2025", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(date_field_matches(c.expected, c.actual), c.match)
        << c.expected << " vs " << c.actual;
}

// The origin lower-cases scheme and host and keeps the port; the authority drops any user and
// password. The path loses query and fragment but keeps its trailing slash. An http URL without a
// path gives "/", whereas about: and data: URLs have no such parts and give empty text.
TEST(PortalUrl, OriginAuthorityAndPath) {
  EXPECT_EQ(url_origin("HTTPS://Www.Example.com/web/dashboard?x=1"), "https://www.example.com");
  EXPECT_EQ(url_origin("http://127.0.0.1:8080/web/dashboard"), "http://127.0.0.1:8080");
  EXPECT_EQ(url_authority("http://user:pw@127.0.0.1:8080/x"), "127.0.0.1:8080");
  EXPECT_EQ(url_path("http://h/web/dashboard/?a#b"), "/web/dashboard/");
  EXPECT_EQ(url_path("http://h"), "/");
  EXPECT_EQ(url_path("about:blank"), "");
  EXPECT_EQ(url_authority("data:text/html,hi"), "");
}

TEST(PortalOrigin, FollowsLoginBaseUrl) {
  // The variable must be set before the Session is constructed, so that a lookup through it during
  // construction already lands in the temporary directory.
  testing::TempDir home;
  ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  const ConfigMap config = {{"login", {{"base_url", "http://127.0.0.1:5123/web/dashboard"}}}};
  Session session(config);
  // Only the origin of base_url is used: port 5123 stays, and its /web/dashboard path is replaced
  // by the one asked for.
  EXPECT_EQ(session.portal_url("/web/secure/x"), "http://127.0.0.1:5123/web/secure/x");
  // Erasing the key on a live session must change the answer, so the origin cannot be fixed at
  // construction. Without base_url the built-in portal address applies.
  session.config()["login"].erase("base_url");
  EXPECT_EQ(session.portal_origin(), "https://www.bniconnectglobal.com");
  session.set_credentials("a@b.c", "pw");
  EXPECT_EQ(session.config()["login"]["email"], "a@b.c");
  EXPECT_EQ(session.config()["login"]["password"], "pw");
  // The session works on its own copy: the caller's map never holds the password.
  EXPECT_FALSE(config["login"].contains("password"));
  // Without a browser nothing is asked of it and nothing crashes.
  EXPECT_FALSE(session.driver());
  // With no browser, login reports failure through its result instead of throwing, and the session
  // counts as interrupted.
  EXPECT_FALSE(session.login().ok);
  EXPECT_TRUE(session.session_interrupted());
  EXPECT_FALSE(session.dashboard_ready());
  EXPECT_FALSE(session.find_first(ACCOUNT_FIELD_LOCATORS()));
  session.close();
}

// FAIL ends the test if construction succeeds. The exception text must quote the rejected level,
// so that whoever edits the settings can find it.
TEST(Session, BadLogLevelFailsConstruction) {
  ConfigMap config = {{"logging", {{"level", "LOUD"}}}};
  try {
    Session session(config);
    FAIL() << "constructed";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("LOUD"), std::string::npos);
  }
}

// A usable environment value wins over the setting, and the setting over the default of 1.0. Zero
// is a valid scale, so "0" beats 0.25; "fast" is not a number and falls through to 0.25; the
// negative setting -2 falls back to 1.0.
TEST(Pacing, ScaleFromEnvironmentThenSetting) {
  ::unsetenv("KESTRANO_PACE_SCALE");
  EXPECT_DOUBLE_EQ(Pace::from_config({}).scale(), 1.0);
  EXPECT_DOUBLE_EQ(Pace::from_config({{"browser", {{"pace_scale", 0.25}}}}).scale(), 0.25);
  EXPECT_DOUBLE_EQ(Pace::from_config({{"browser", {{"pace_scale", -2}}}}).scale(), 1.0);
  ::setenv("KESTRANO_PACE_SCALE", "0", 1);
  EXPECT_DOUBLE_EQ(Pace::from_config({{"browser", {{"pace_scale", 0.25}}}}).scale(), 0.0);
  ::setenv("KESTRANO_PACE_SCALE", "fast", 1);
  EXPECT_DOUBLE_EQ(Pace::from_config({{"browser", {{"pace_scale", 0.25}}}}).scale(), 0.25);
  ::unsetenv("KESTRANO_PACE_SCALE");
}

// Each source counts only if it names a mode, ignoring case and surrounding spaces; otherwise the
// next one decides. With "fast" in the environment and "webdriver" in the settings, the result is
// webdriver.
TEST(InputSetting, EnvironmentThenSettingThenDevTools) {
  using webdriver::InputMode;
  struct Case {
    const char* env;         // KESTRANO_BROWSER_INPUT; null: unset
    nlohmann::json setting;  // browser.input; null: absent
    InputMode mode;
  } cases[] = {
      {nullptr, nullptr, InputMode::devtools},
      {nullptr, "webdriver", InputMode::webdriver},
      {nullptr, "WebDriver ", InputMode::webdriver},
      {nullptr, "chromedriver", InputMode::devtools},  // not a mode: the default
      {nullptr, 1, InputMode::devtools},
      {"webdriver", "devtools", InputMode::webdriver},
      {"devtools", "webdriver", InputMode::devtools},
      {"", "webdriver", InputMode::webdriver},  // an empty variable forces nothing
      {"fast", "webdriver", InputMode::webdriver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.env ? c.env : "(unset)") + " / " + c.setting.dump());
    testing::ScopedEnv env("KESTRANO_BROWSER_INPUT", c.env);
    ConfigMap config = ConfigMap::object();
    // A null row leaves the key out altogether, so it tests an absent setting rather than a JSON
    // null.
    if (!c.setting.is_null()) config["browser"]["input"] = c.setting;
    EXPECT_EQ(input_mode(config), c.mode);
  }
}

// On the real clock: the scale never shortens a bound, only a wait limit does. The upper
// limits are far off, so a busy machine cannot fail them.
TEST(Pacing, BoundedPollKeepsItsWholeBoundOnTheRealClockAndLooksAtLeastTwice) {
  using std::chrono::milliseconds;
  struct Case {
    double scale, timeout, interval;
    std::optional<double> limit;
    milliseconds at_least, below;
  };
  // Times are in seconds, and at_least allows 10 ms of slack. Row one must last its full 0.3 s
  // although the scale is 0; row two asks for 30 s but stops at the 0.2 s limit. Both intervals
  // are longer than the effective bound, yet the poll must still look twice.
  const Case cases[] = {
      {0, 0.3, 1, std::nullopt, milliseconds(290), milliseconds(10000)},  // not scaled away
      {0.01, 30, 0.5, 0.2, milliseconds(190), milliseconds(10000)},       // the limit cuts it
  };
  for (const Case& c : cases) {
    int looks = 0;
    const auto start = std::chrono::steady_clock::now();
    // The comma expression counts the look and then yields false, so the condition is never met
    // and the poll runs to its end.
    EXPECT_FALSE(Pace(c.scale, core::system_clock(), c.limit)
                     .poll(c.timeout, c.interval, [&] { return ++looks, false; }));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, c.at_least) << c.scale << " " << c.timeout;
    EXPECT_LT(took, c.below) << c.scale << " " << c.timeout;
    EXPECT_GE(looks, 2) << c.scale << " " << c.timeout;
  }
  int looks = 0;
  // The third look succeeds and must be the last; one more call would leave the count at 4.
  EXPECT_TRUE(Pace(1).poll(5, 0.01, [&] { return ++looks == 3; }));
  EXPECT_EQ(looks, 3);
}

TEST(BrowserStart, OptionsInOrderHeadlessFirst) {
  auto headless = browser_arguments(true);
  auto windowed = browser_arguments(false);
  // Calling front() on an empty vector is undefined, so this check has to stop the test first.
  ASSERT_FALSE(headless.empty());
  EXPECT_EQ(headless.front(), "--headless");
  EXPECT_EQ(std::count(windowed.begin(), windowed.end(), "--headless"), 0);
  EXPECT_EQ(windowed.front(), "--no-sandbox");
  // Together with the check on the first argument, this pins headless mode to one extra entry.
  EXPECT_EQ(headless.size(), windowed.size() + 1);
  EXPECT_NE(std::find(windowed.begin(), windowed.end(), "--renderer-process-limit=2"),
            windowed.end());
  // Chrome's password-saving and leak-warning bubbles could cover the page being driven. The
  // dotted names are single flat keys here, not nested objects.
  auto prefs = browser_preferences();
  EXPECT_EQ(prefs["credentials_enable_service"], false);
  EXPECT_EQ(prefs["profile.password_manager_enabled"], false);
  EXPECT_EQ(prefs["profile.password_manager_leak_detection"], false);
}

// The temporary stream closes at the end of the statement, so the file is complete on disk before
// the next call looks for it. An existing file is overwritten.
void touch(const fs::path& p, const std::string& text = "x") {
  std::ofstream(p) << text;
}

TEST(ChromedriverPath, NoticeFileLeadsToTheExecutableBesideIt) {
  TempDir dir;
  const fs::path notices = dir.path() / "THIRD_PARTY_NOTICES.chromedriver";
  touch(notices);
  EXPECT_EQ(resolve_chromedriver_path(notices.string()), notices.string());  // nothing beside
  touch(dir.path() / "chromedriver.exe");
  EXPECT_EQ(resolve_chromedriver_path(notices.string()),
            (dir.path() / "chromedriver.exe").string());
  // With both candidates present, the plain name must win over the .exe. Mode 0600 removes the
  // execute bit, so the check below proves that resolving the path also sets the mode to 0755.
  touch(dir.path() / "chromedriver");
  ::chmod((dir.path() / "chromedriver").c_str(), 0600);
  EXPECT_EQ(resolve_chromedriver_path(notices.string()), (dir.path() / "chromedriver").string());
  struct stat st {};
  ::stat((dir.path() / "chromedriver").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The sub directory does not exist: a path already ending in the executable's name is returned
  // without needing the file.
  const std::string direct = (dir.path() / "sub" / "chromedriver").string();
  EXPECT_EQ(resolve_chromedriver_path(direct), direct);  // the executable's own name: as is
}

TEST(ChromedriverPath, QuarantineIsOnlyAMacosMatter) {
  // Elsewhere no xattr or codesign runs; the answer is true for any path.
  TempDir dir;
  const fs::path marker = dir.path() / "ran";
  // The value is copied into a string because setenv may invalidate the pointer getenv returned,
  // and it is needed to restore PATH at the end.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const char* tool : {"xattr", "codesign"}) {
    std::ofstream(dir.path() / tool) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    ::chmod((dir.path() / tool).c_str(), 0755);
  }
  ::setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
  touch(dir.path() / "chromedriver");
  EXPECT_TRUE(strip_macos_quarantine((dir.path() / "chromedriver").string()));
  EXPECT_TRUE(strip_macos_quarantine(""));
  ::setenv("PATH", old_path.c_str(), 1);
#if !defined(__APPLE__)
  EXPECT_FALSE(fs::exists(marker));
#endif
}

}  // namespace
}  // namespace kestrano::portal
