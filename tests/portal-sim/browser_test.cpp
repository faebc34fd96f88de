// The simulator's pages in headless Chromium, driven over plain WebDriver.
#include <gtest/gtest.h>

#include "sim_browser_fixture.h"

namespace kestrano::sim::test {
namespace {

// Adds page helpers to SimBrowserFixture, which supplies wd() and server_. Elements are passed
// around as strings, and visible() returns an empty one when nothing matches, which lets tests
// poll it. Pages may update after a command returns, so tests set switches, act, and then wait
// with eventually().
class SimBrowserTest : public SimBrowserFixture {
 protected:
  std::string url(const std::string& path) { return server_->base_url() + path; }

  void sign_in() {
    wd().go(server_->sign_in_url());
    if (wd().find_all("#loginPassword").empty()) return;  // still signed in
    wd().type(wd().find("#username"), "member@example.com");
    wd().type(wd().find("#loginPassword"), "kestrano-demo");
    wd().click(wd().find("#loginButton"));
    // A failed ASSERT leaves just this helper, not the calling test, so later steps may fail as a
    // consequence. The dashboard text is the sign of success because the address does not change.
    ASSERT_TRUE(eventually([&] { return wd().body_text().find("提供引薦") != std::string::npos; }));
  }

  // The tracking sheet, queried from `days` days before its end date (2025-09-01).
  void open_sheet(const std::string& from_text) {
    // from_text must match the date format the page is using; a test that changes date_format does
    // so before calling this, as the page is loaded here.
    sign_in();
    wd().go(url("/web/secure/referralTrackingSheet?countryId=7699&regionId=7700&chapterId=21216"));
    ASSERT_TRUE(eventually([&] { return !wd().find_all("#datalist tbody tr").empty(); }));
    // The date field is read-only to typing. Assigning value from a script fires no event, so a
    // bubbling change event is sent by hand for the page to notice.
    wd().script(
        "const f = document.getElementById('fromDate'); f.removeAttribute('readonly');"
        "f.value = arguments[0]; f.dispatchEvent(new Event('change', {bubbles: true}));",
        json::array({from_text}));
    // Returns without waiting for the result: the rows present at this moment may still belong to
    // the first load, so callers poll for what they expect.
    wd().click(wd().find("#searchButton"));
  }

  // The document holds just the rows of the current page, so the count depends on the page length
  // as well as the query.
  std::vector<std::string> row_ids() {
    std::vector<std::string> out;
    for (const auto& tr : wd().find_all("#datalist tbody tr"))
      out.push_back(wd().attribute(tr, "data-tracking-id"));
    return out;
  }

  // The pages keep hidden copies of forms under the same id, so find() could return one that
  // cannot be used; this picks the first displayed match.
  std::string visible(const std::string& css) {
    for (const auto& el : wd().find_all(css))
      if (wd().displayed(el)) return el;
    return "";
  }

};

TEST_F(SimBrowserTest, SignInShowsTheDashboardMarkersNameAndPeriods) {
  // A session may still be open, as sign_in() allows for, so logging out makes the sign-in form
  // appear.
  wd().go(url("/web/logout"));
  wd().go(server_->sign_in_url());
  // The hidden legacy form comes first; only the visible one is usable.
  EXPECT_FALSE(wd().displayed(wd().find("input[name='email']")));
  wd().type(wd().find("#username"), "member@example.com");
  wd().type(wd().find("#loginPassword"), "kestrano-demo");
  wd().click(wd().find("#loginButton"));
  ASSERT_TRUE(eventually([&] { return wd().body_text().find("一對一會面") != std::string::npos; }));
  // The dashboard is shown at the sign-in address, so the URL cannot tell whether sign-in worked;
  // the missing password field can.
  EXPECT_EQ(wd().url(), server_->sign_in_url());
  EXPECT_TRUE(wd().find_all("input[type='password']").empty());
  EXPECT_EQ(wd().text(wd().find("button.member-name")), "王大明 (David Wang)");
  EXPECT_NE(wd().body_text().find("長勝分會 - Victory"), std::string::npos);

  // Two cards open forms with a 提交 button each.
  auto cards = wd().find_all(".MuiCard-root.opener-card");
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(wd().text(wd().find_all_in(cards[0], "button")[0]), "提交");

  // Six months selected, figures shown once the cards stop pending.
  auto six = wd().find("p[isbackground]");
  EXPECT_EQ(wd().text(six), "過去6個月");
  EXPECT_EQ(wd().attribute(six, "isbackground"), "true");
  ASSERT_TRUE(eventually([&] { return wd().find_all("[isstatspending='true']").empty(); }));
  // The figure stands on the line after its label: 15 for six months, and 31 after the tab click
  // below.
  EXPECT_NE(wd().body_text().find("提供引薦\n15"), std::string::npos);
  EXPECT_NE(wd().body_text().find("NT$ 1,234,567"), std::string::npos);

  auto tabs = wd().find_all("[role='tab']");
  ASSERT_GE(tabs.size(), 2u);
  wd().click(tabs[1]);
  EXPECT_EQ(wd().attribute(tabs[1], "aria-selected"), "true");
  // Checked once, straight after the click, to catch the pending state before the new figures
  // arrive.
  EXPECT_FALSE(wd().find_all("[isstatspending='true']").empty());
  ASSERT_TRUE(
      eventually([&] { return wd().body_text().find("提供引薦\n31") != std::string::npos; }));
}

TEST_F(SimBrowserTest, WrongPasswordStaysOnTheSignInForm) {
  wd().go(url("/web/logout"));
  wd().go(server_->sign_in_url());
  wd().type(wd().find("#username"), "member@example.com");
  wd().type(wd().find("#loginPassword"), "nope");
  wd().click(wd().find("#loginButton"));
  ASSERT_TRUE(eventually([&] { return wd().url().find("/web/login") != std::string::npos; }));
  EXPECT_TRUE(wd().displayed(wd().find("#loginPassword")));
  EXPECT_EQ(wd().body_text().find("提供引薦"), std::string::npos);
}

TEST_F(SimBrowserTest, ValueWrittenOnlyToTheDomIsLostAtTheNextRender) {
  wd().go(url("/__sim/mui-test?text=350"));
  ASSERT_TRUE(eventually([&] { return !wd().find_all("#textValue").empty(); }));
  auto field = wd().find("#textValue");
  // A script write reaches the DOM node but not React's state, which still holds 350, so the next
  // render puts 350 back. A lasting value has to go through key input, as below.
  wd().script("arguments[0].value = '999';", json::array({WebDriverLite::ref(field)}));
  EXPECT_EQ(wd().property(field, "value"), "999");
  wd().click(wd().find("#rerender"));
  ASSERT_TRUE(eventually([&] { return wd().property(field, "value") == "350"; }));

  // Typed text goes through React and survives a render.
  wd().type(field,
            "\xee\x80\x89"
            "a\xee\x80\x80\xee\x80\x83"
            "42");  // Ctrl+A, Backspace
  wd().click(wd().find("#rerender"));
  EXPECT_EQ(wd().property(field, "value"), "42");
  // The echo shows the state itself, so 42 is held by the component and not merely displayed.
  EXPECT_NE(wd().text(wd().find("#stateEcho")).find("\"text\":\"42\""), std::string::npos);
}

TEST_F(SimBrowserTest, TypingOverAHeldValueAppendsOnceWhenSwitchedOn) {
  server_->set_switches({{"typing_appends", true}});
  wd().go(url("/__sim/mui-test?text=350"));
  ASSERT_TRUE(eventually([&] { return !wd().find_all("#textValue").empty(); }));
  auto field = wd().find("#textValue");
  // The literals are split because a hex escape takes as many hex digits as follow: \x89 joined to
  // the letter a would read as one escape.
  const std::string clear =
      "\xee\x80\x89"
      "a\xee\x80\x80\xee\x80\x83";
  wd().type(field, clear);
  EXPECT_EQ(wd().property(field, "value"), "");
  // With the switch on, the first typing after clearing gives the text twice; clearing and typing
  // again gives it once. Reading the field back is what reveals the difference.
  wd().type(field, "350");
  EXPECT_EQ(wd().property(field, "value"), "350350");
  wd().type(field, clear);
  wd().type(field, "350");
  EXPECT_EQ(wd().property(field, "value"), "350");
}

TEST_F(SimBrowserTest, PagerKeepsOnlyTheCurrentPageRowsInTheDocument) {
  open_sheet("15/03/2025");  // 170 days: all 16 rows, 10 per page
  ASSERT_TRUE(eventually([&] { return row_ids().size() == 10; }));
  // 40022 is one of the six rows on page two, and it is absent from the document, not merely
  // hidden.
  EXPECT_TRUE(wd().find_all("a[href*='referralTrackingId=40022']").empty());
  EXPECT_FALSE(wd().find_all("a[href*='referralTrackingId=40']").empty());
  auto pager = wd().find("#datalist_paginate");
  auto numbers = wd().find_all_in(pager, "span.fg-button");
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(wd().text(numbers[1]), "2");
  EXPECT_EQ(wd().text(wd().find("#datalist_info")), "顯示第 1 至 10 項結果，共 16 項");

  wd().click(wd().find("#datalist_next"));
  ASSERT_TRUE(eventually([&] { return row_ids().size() == 6; }));
  EXPECT_FALSE(wd().find_all("a[href*='referralTrackingId=40022']").empty());
  // $= asks for an id of exactly 40; the *= used above would also match 40022, which is on this
  // page.
  EXPECT_TRUE(wd().find_all("a[href$='referralTrackingId=40']").empty());
  EXPECT_NE(wd().attribute(wd().find("#datalist_next"), "class").find("ui-state-disabled"),
            std::string::npos);

  wd().click(wd().find("select[name='datalist_length'] option[value='25']"));
  ASSERT_TRUE(eventually([&] { return row_ids().size() == 16; }));
  EXPECT_EQ(wd().find_all_in(wd().find("#datalist_paginate"), "span.fg-button").size(), 1u);
}

TEST_F(SimBrowserTest, RangesOfMoreThan170DaysAreRefused) {
  // 15 March to 1 September is 170 days and passes; 14 March makes 171 and is refused. In the last
  // row, 1 January is 243 days away.
  struct Case {
    const char* format;
    const char* from;  // end date is 2025-09-01
    bool refused;
  } cases[] = {
      {"DD/MM/YYYY", "15/03/2025", false}, {"DD/MM/YYYY", "14/03/2025", true},
      {"MM/DD/YYYY", "03/14/2025", true},  {"MM/DD/YYYY", "03/15/2025", false},
      {"YYYY-MM-DD", "2025-01-01", true},
  };
  for (const Case& c : cases) {
    server_->set_switches({{"date_format", c.format}});
    open_sheet(c.from);
    // For an accepted range the message does not come, so the full 1.5 seconds pass before the
    // rows are counted.
    bool refused = eventually(
        [&] { return wd().body_text().find("只能顯示最近6個月") != std::string::npos; }, 1.5);
    EXPECT_EQ(refused, c.refused) << c.format << " " << c.from;
    if (!c.refused) {
      EXPECT_EQ(row_ids().size(), 10u);
    }
  }
}

TEST_F(SimBrowserTest, StatusFormMovesIntoAnIframeWithTheSwitch) {
  for (bool in_iframe : {false, true}) {
    // A fresh start for the second pass: the record count below must be 1 again, and the fixed day
    // goes with the sheet's end date of 2025-09-01.
    server_->reset(json{{"today", "2025-09-01"}});
    server_->set_switches({{"status_form_in_iframe", in_iframe}});
    open_sheet("15/03/2025");
    ASSERT_TRUE(eventually([&] { return row_ids().size() == 10; }));
    wd().click(wd().find("tr[data-tracking-id='400'] a.option-link"));
    ASSERT_TRUE(eventually([&] {
      return !visible("#referralEditFrame").empty() || !visible("#referralTrackingStatus").empty();
    }));
    EXPECT_EQ(wd().find_all("#referralEditFrame").size(), in_iframe ? 1u : 0u);
    // The top document holds the hidden template only when the form is not framed.
    EXPECT_EQ(wd().find_all("#referralTrackingStatus").size(), in_iframe ? 0u : 2u);
    // From here on lookups run inside the frame, until frame(std::nullopt) returns to the top
    // document.
    if (in_iframe) wd().frame(wd().find("#referralEditFrame"));
    ASSERT_TRUE(eventually([&] { return !visible("#referralTrackingStatus").empty(); }));
    EXPECT_EQ(wd().find_all("#referralTrackingStatus").size(), 2u);  // live form + template
    auto list = visible("#referralTrackingStatus");
    // Searching inside the visible list avoids the template, which has the same id.
    wd().click(wd().find_all_in(list, "option[value='3']")[0]);
    EXPECT_EQ(wd().property(visible("#referralTrackingComments"), "value"), "預計成交 $12,000");
    // The submit button belongs to the dialog in the top document even when the form is framed.
    wd().frame(std::nullopt);
    wd().click(wd().find("div[role='dialog'] button.MuiButton-contained"));
    // Submitting status 3 leads on to the amount form, which is looked for in the top document in
    // both passes.
    ASSERT_TRUE(eventually([&] { return !visible("#forReferralAmountInDollar").empty(); }))
        << "in_iframe=" << in_iframe;
    json records = server_->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["status"], "3");
    EXPECT_EQ(records[0]["comment"], "預計成交 $12,000");
  }
}

TEST_F(SimBrowserTest, EachSubmitIsRecordedOnceAndRejectionsNotAtAll) {
  // Keeps the form open after a successful submit, so its staying visible cannot be taken as a
  // failure.
  server_->set_switches({{"form_stays_open", true}});
  open_sheet("15/03/2025");
  ASSERT_TRUE(eventually([&] { return row_ids().size() == 10; }));
  // A got-business row without amount has the + link straight to the amount form.
  wd().click(wd().find("tr[data-tracking-id='40011'] a.tyfcb-add"));
  ASSERT_TRUE(eventually([&] { return !visible("#forReferralAmountInDollar").empty(); }));
  wd().type(visible("#forReferralAmountInDollar"), "30000");
  wd().click(wd().find("input[name='repeatBusinessFlag'][value='N']"));
  wd().click(wd().find("input[name='referralTypeDescKey'][value='referraltype.inside']"));
  wd().type(visible("#comments"), "十二萬分感謝你");

  server_->set_switches({{"reject_submit", "交易金額需經審核"}});
  // The same button is used again after the rejection, which relies on the dialog staying in
  // place.
  auto submit = wd().find("div[role='dialog'] button.MuiButton-contained");
  wd().click(submit);
  ASSERT_TRUE(eventually([&] { return !visible(".MuiFormHelperText-root.Mui-error").empty(); }));
  EXPECT_EQ(wd().text(visible("[role='alert']")), "交易金額需經審核");
  EXPECT_TRUE(server_->records().empty());

  server_->set_switches({{"reject_submit", ""}});
  wd().click(submit);
  ASSERT_TRUE(eventually([&] { return server_->records().size() == 1; }));
  // Leaves time for a duplicate record or a late close to appear; the checks below could otherwise
  // pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_FALSE(visible("#forReferralAmountInDollar").empty());  // the form did not close
  json records = server_->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["kind"], "tyfcb");
  EXPECT_EQ(records[0]["tracking_id"], "40011");
  EXPECT_EQ(records[0]["amount"], 30000);
  EXPECT_EQ(records[0]["business_type"], "N");
  EXPECT_EQ(records[0]["comment"], "十二萬分感謝你");
  EXPECT_NE(wd().text(wd().find("tr[data-tracking-id='40011']")).find("NT$30,000"),
            std::string::npos);
  EXPECT_FALSE(wd().find_all("tr[data-tracking-id='40011'] .fa-check").empty());
}

TEST_F(SimBrowserTest, SelfReferralOpensNoAmountForm) {
  open_sheet("15/03/2025");
  ASSERT_TRUE(eventually([&] { return row_ids().size() == 10; }));
  // Showing all 16 rows puts 40017 in the document whichever page it falls on.
  wd().click(wd().find("select[name='datalist_length'] option[value='25']"));
  ASSERT_TRUE(eventually([&] { return row_ids().size() == 16; }));
  wd().click(wd().find("tr[data-tracking-id='40017'] a.option-link"));
  ASSERT_TRUE(eventually([&] { return !visible("#referralTrackingStatus").empty(); }));
  wd().click(wd().find_all_in(visible("#referralTrackingStatus"), "option[value='3']")[0]);
  wd().click(wd().find("div[role='dialog'] button.MuiButton-contained"));
  ASSERT_TRUE(eventually([&] { return visible("#referralTrackingStatus").empty(); }));
  // Polling cannot prove that something does not happen, so the test waits a second before it
  // looks. The same status opens the amount form in the iframe test.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(visible("#forReferralAmountInDollar").empty());
  EXPECT_EQ(server_->records().size(), 1u);
}

TEST_F(SimBrowserTest, ExpiredSessionSendsTheBrowserToTheSignInPage) {
  // The switch acts at submit, so signing in and opening the sheet still work.
  server_->set_switches({{"expire_on_submit", true}});
  open_sheet("15/03/2025");
  ASSERT_TRUE(eventually([&] { return row_ids().size() == 10; }));
  wd().click(wd().find("tr[data-tracking-id='40'] a.option-link"));
  ASSERT_TRUE(eventually([&] { return !visible("#referralTrackingStatus").empty(); }));
  wd().click(wd().find("div[role='dialog'] button.MuiButton-contained"));
  ASSERT_TRUE(eventually([&] { return wd().url().find("/web/login") != std::string::npos; }));
  EXPECT_FALSE(visible("input[type='password']").empty());
  EXPECT_TRUE(server_->records().empty());
}

TEST_F(SimBrowserTest, OverlayCoversTheCardOpenersForTheGivenSeconds) {
  // Signing in first keeps the overlay off the sign-in clicks; loading the page again then shows
  // it.
  sign_in();
  server_->set_switches({{"overlay_seconds", 3}});
  wd().go(server_->sign_in_url());
  ASSERT_TRUE(eventually([&] { return !wd().find_all(".opener-card button").empty(); }));
  // Asks which element lies at the button's centre: the button or a child of it means a click
  // would land, while a covering overlay would be returned instead.
  const std::string topmost =
      "const b = document.querySelector('.opener-card button');"
      "const r = b.getBoundingClientRect();"
      "const t = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);"
      "return b === t || b.contains(t);";
  EXPECT_FALSE(wd().script(topmost).get<bool>());
  EXPECT_TRUE(eventually([&] { return wd().script(topmost).get<bool>(); }, 5));
}

TEST_F(SimBrowserTest, StatusListCanAppearOnlyAfterTheFirstQuery) {
  server_->set_switches({{"status_filter_after_query", true}});
  open_sheet("15/03/2025");
  ASSERT_TRUE(eventually([&] { return !wd().find_all("select[name='referralStatus']").empty(); }));
  wd().click(wd().find("select[name='referralStatus'] option[value='1']"));
  wd().click(wd().find("#searchButton"));
  ASSERT_TRUE(eventually([&] { return row_ids().size() == 10; }));
  for (const auto& tr : wd().find_all("#datalist tbody tr"))
    EXPECT_NE(wd().text(tr).find("尚未聯絡"), std::string::npos);
  server_->reset(json{{"today", "2025-09-01"}});
  server_->set_switches({{"status_filter_after_query", true}});
  // Loaded directly, because open_sheet would search and so bring up the list.
  wd().go(url("/web/secure/referralTrackingSheet?countryId=7699&regionId=7700&chapterId=21216"));
  ASSERT_TRUE(eventually([&] { return !wd().find_all("#datalist tbody tr").empty(); }));
  EXPECT_TRUE(wd().find_all("select[name='referralStatus']").empty());
}

TEST_F(SimBrowserTest, MuiSelectListsTheMembersAndShowsTheChoice) {
  wd().go(url("/__sim/mui-test"));
  ASSERT_TRUE(eventually(
      [&] { return wd().find_all("div[role='combobox'].MuiSelect-select").size() == 2; }));
  wd().click(wd().find_all("div[role='combobox'].MuiSelect-select")[0]);
  ASSERT_TRUE(
      eventually([&] { return !wd().find_all("ul[role='listbox'] li[role='option']").empty(); }));
  auto options = wd().find_all("ul[role='listbox'] li[role='option']");
  EXPECT_EQ(options.size(), 22u);
  std::string quoted;
  // The name holds both kinds of quote, so comparing text in C++ avoids escaping it inside a
  // selector.
  for (const auto& o : options)
    if (wd().text(o) == "O'Neil \"Bo\" Brown") quoted = o;
  ASSERT_FALSE(quoted.empty());
  wd().click(quoted);
  ASSERT_TRUE(eventually([&] {
    return wd().text(wd().find_all("div[role='combobox'].MuiSelect-select")[0]) ==
           "O'Neil \"Bo\" Brown";
  }));
}

TEST_F(SimBrowserTest, DateFieldMayWrapItsPartsInDirectionMarks) {
  wd().go(url("/__sim/mui-test?marks=1"));
  ASSERT_TRUE(eventually([&] { return !wd().find_all("#dateValue").empty(); }));
  wd().type(wd().find("#dateValue"), "05/03/2025");
  wd().click(wd().find("#textValue"));
  EXPECT_TRUE(eventually([&] {
    // U+2066 and U+2069 are invisible direction marks around the three parts, with the slashes
    // outside; comparing the value with plain 05/03/2025 would fail.
    return wd().property(wd().find("#dateValue"), "value") ==
           "\u206605\u2069/\u206603\u2069/\u20662025\u2069";
  }));
}

TEST_F(SimBrowserTest, SubmitAndNewEmptiesTheFormSubmitClosesIt) {
  wd().go(url("/__sim/mui-test"));
  ASSERT_TRUE(eventually([&] { return !wd().find_all("#textValue").empty(); }));
  wd().type(wd().find("#textValue"), "first");
  auto buttons = wd().find_all("#testForm button");
  std::string submit_new, submit;
  for (const auto& b : buttons) {
    // 提交 is also the start of 提交並新建, so the texts are compared whole.
    if (wd().text(b) == "提交並新建") submit_new = b;
    if (wd().text(b) == "提交") submit = b;
  }
  ASSERT_FALSE(submit_new.empty());
  ASSERT_FALSE(submit.empty());
  wd().click(submit_new);
  ASSERT_TRUE(eventually([&] { return wd().find_all("#submitLog li").size() == 1; }));
  EXPECT_EQ(wd().property(wd().find("#textValue"), "value"), "");
  wd().type(wd().find("#textValue"), "second");
  wd().click(submit);
  ASSERT_TRUE(eventually([&] { return wd().find_all("#submitLog li").size() == 2; }));
  EXPECT_TRUE(wd().find_all("#testForm").empty());
  EXPECT_NE(wd().text(wd().find_all("#submitLog li")[1]).find("second"), std::string::npos);
}

TEST_F(SimBrowserTest, SlowFormsOpenLate) {
  server_->set_switches({{"slow_form_ms", 1500}});
  open_sheet("15/03/2025");
  ASSERT_TRUE(eventually([&] { return row_ids().size() == 10; }));
  wd().click(wd().find("tr[data-tracking-id='40'] a.option-link"));
  // 600 ms is well inside the 1500 ms delay, so the form must still be missing; the wait after it
  // allows up to 4 more seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(visible("#referralTrackingStatus").empty());
  EXPECT_TRUE(eventually([&] { return !visible("#referralTrackingStatus").empty(); }, 4));
}

}  // namespace
}  // namespace kestrano::sim::test
