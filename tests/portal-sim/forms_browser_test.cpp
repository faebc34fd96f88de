// The dashboard's referral and one-to-one forms and their cross-chapter search in headless
// Chromium: real controlled MUI inputs, the hidden copies ahead of them, the confirmation
// after a pick and the fault switches, checked against /__sim/records.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sim_browser_fixture.h"

namespace kestrano::sim::test {
namespace {

// Matches the hidden copy's Select as well as the dialog's, so callers filter by visibility.
const char* const kCombobox = "div[role='combobox'].MuiSelect-select";
// The WebDriver key code U+E00C in UTF-8. It is sent like ordinary text.
const char* const kEscape = "\xee\x80\x8c";
// The literal is split before the letter a because a is also a hex digit, and \x89a would be read
// as one escape. The code U+E000 after it releases Ctrl, so that Backspace arrives as a plain key.
const char* const kClearField =
    "\xee\x80\x89"
    "a\xee\x80\x80\xee\x80\x83";  // Ctrl+A, Backspace

// Helpers that drive the forms as a user would. They return element references as strings, with an
// empty string for nothing found, and search the page anew on each call instead of keeping
// references across renders. Tests set their switches first, then open a form, fill it, press a
// button and compare the outcome with the server's records.
class SimFormsBrowserTest : public SimBrowserFixture {
 protected:

  // Loads the dashboard (signing in when needed) with the switches in force now.
  void dashboard() {
    // The same address serves either the sign-in form or the dashboard, so the password field
    // decides whether to sign in. A test that resets the server or loses its session can therefore
    // just call this again.
    wd().go(server_->sign_in_url());
    if (!wd().find_all("#loginPassword").empty()) {
      wd().type(wd().find("#username"), "member@example.com");
      wd().type(wd().find("#loginPassword"), "kestrano-demo");
      wd().click(wd().find("#loginButton"));
    }
    // The cards are awaited before the overlay, since a page that has not rendered yet has no
    // overlay either and would pass the second wait at once. A failed ASSERT here leaves only this
    // helper, and the calling test goes on.
    ASSERT_TRUE(eventually([&] { return !wd().find_all(".opener-card").empty(); }));
    ASSERT_TRUE(eventually([&] { return wd().find_all("#loadingOverlay").empty(); }));
  }

  // The marker must be displayed, not merely present, because the hidden copy holds a field of the
  // same name before the dialog opens.
  void open_form(const std::string& opener_css, const std::string& marker_css) {
    dashboard();
    wd().click(wd().find(opener_css));
    ASSERT_TRUE(eventually([&] { return !visible(marker_css).empty(); }));
  }
  void open_referral() { open_form(".opener-card button", "input[name='phoneNumber']"); }
  // The one-to-one opener is a div styled as a button, so it is found by its class and not by tag.
  void open_one_to_one() { open_form(".opener-card .card-submit", "input[name='location']"); }

  // Returns the first displayed match in document order, which steps over the hidden copies that
  // precede the dialog's fields.
  std::string visible(const std::string& css) {
    for (const auto& el : wd().find_all(css))
      if (wd().displayed(el)) return el;
    return "";
  }
  std::vector<std::string> all_visible(const std::string& css) {
    std::vector<std::string> out;
    for (const auto& el : wd().find_all(css))
      if (wd().displayed(el)) out.push_back(el);
    return out;
  }
  // A dialog's button; the dashboard behind has a 提交 of its own.
  std::string button(const std::string& text) {
    // The text must match in full. 提交 would otherwise also hit 提交並新建, which does something else.
    for (const auto& b : all_visible("[role='dialog'] button"))
      if (wd().text(b) == text) return b;
    return "";
  }
  void press(const std::string& text) {
    std::string b = button(text);
    ASSERT_FALSE(b.empty()) << text;
    wd().click(b);
  }
  // Counts displayed Selects only. Index 0 is the member in both forms, and index 1 is the inviter
  // in the one-to-one form. An index past the end gives an empty string.
  std::string combobox(size_t n) {
    auto list = all_visible(kCombobox);
    return n < list.size() ? list[n] : "";
  }
  // The id MUI keeps in the input right after the combobox.
  std::string member_id(size_t n) {
    // The displayed name cannot tell two members of the same name apart, but this value can. With
    // nobody chosen it is "-1" in a fresh one-to-one form and empty in a referral form just
    // cleared by a save.
    return wd()
        .script("return arguments[0].nextElementSibling.value;",
                json::array({WebDriverLite::ref(combobox(n))}))
        .get<std::string>();
  }
  // Leaves the list open, so the caller must pick an entry or close it. The wait's result is not
  // checked: a list that never appears gives an empty vector, and the failure shows up in the
  // caller.
  std::vector<std::string> open_options(size_t n) {
    wd().click(combobox(n));
    std::vector<std::string> texts;
    eventually([&] { return !all_visible("ul[role='listbox'] li[role='option']").empty(); });
    for (const auto& o : wd().find_all("ul[role='listbox'] li[role='option']"))
      texts.push_back(wd().text(o));
    return texts;
  }
  void choose(size_t n, const std::string& name) {
    open_options(n);
    // Compares the text in C++ instead of building a selector from it, so names holding both kinds
    // of quotes need no escaping.
    for (const auto& o : wd().find_all("ul[role='listbox'] li[role='option']"))
      if (wd().text(o) == name) return wd().click(o);
    FAIL() << "no option " << name;
  }
  void type_into(const std::string& css, const std::string& text) {
    std::string field = visible(css);
    ASSERT_FALSE(field.empty()) << css;
    wd().type(field, text);
  }
  // Reads the live property. The value attribute need not follow what was typed.
  std::string value_of(const std::string& css) { return wd().property(visible(css), "value"); }
  void script_click(const std::string& css) {
    // Clicks from script the first match in the document, displayed or not. The native inputs
    // behind styled radio buttons and checkboxes may not accept a real pointer click.
    wd().script("arguments[0].click();", json::array({WebDriverLite::ref(wd().find(css))}));
  }

  // Opens the form's search, looks for Chen Mei and waits for her two chapters' rows.
  void search_chen_mei() {
    // Expects the dialog to be open already. The search fields exist only visibly after this
    // button, so the wait comes before typing. Two rows mean that both chapters' members, 72101
    // and 73101, have arrived.
    wd().click(visible("button[name='showHideSearch']"));
    ASSERT_TRUE(eventually([&] { return !visible("#ccFirstName").empty(); }));
    wd().type(visible("#ccFirstName"), "Chen");  // labelled 名字, searches surnames
    wd().type(visible("#ccLastName"), "Mei");
    press("查找");
    ASSERT_TRUE(eventually([&] { return wd().find_all(".MuiDataGrid-row").size() == 2; }));
  }
  // Appends the grid's checkbox cell to a row selector, so the row can be named by data-id or by
  // data-rowindex.
  std::string row_checkbox(const std::string& row_css) {
    return wd().find(row_css + " [data-field='__check__'] input[type='checkbox']");
  }
  // The driver reports a missing alert by throwing, which is turned into false here so that
  // eventually can poll it. An open alert stays open.
  bool alert_open() {
    try {
      wd().alert_text();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  bool search_open() { return !visible("#ccFirstName").empty(); }

};

// Goes through one form's life in order: an untouched submit with errors, a save that empties the
// form, a save that leaves it filled, and closing. The record counts 0, 1, 2 and again 2 show that
// no step sends twice.
TEST_F(SimFormsBrowserTest, ReferralFormKeepsValuesInReactAndRecordsEachSubmitOnce) {
  server_->set_switches({{"overlay_seconds", 1}});
  open_referral();
  // The hidden copy comes first; only the dialog's fields are visible.
  auto phones = wd().find_all("input[name='phoneNumber']");
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_FALSE(wd().displayed(phones[0]));
  EXPECT_TRUE(wd().displayed(phones[1]));
  // The first Select in the document belongs to the hidden copy, so a plain find would return the
  // wrong one.
  EXPECT_FALSE(wd().displayed(wd().find(kCombobox)));
  EXPECT_EQ(all_visible(kCombobox).size(), 1u);

  // A value put only into the DOM is gone at the next render.
  wd().script("arguments[0].value = '0912345678';", json::array({WebDriverLite::ref(phones[1])}));
  // Typing in another field makes React render again, and the phone field falls back to its state,
  // which is still empty.
  type_into("input[name='referralPersonName']", "x");
  EXPECT_EQ(value_of("input[name='phoneNumber']"), "");
  // The name must be empty again, or the submit below would report two errors instead of three.
  type_into("input[name='referralPersonName']", kClearField);

  press("提交");
  // Waits for all three messages before reading any, so that a half-rendered form is not compared.
  ASSERT_TRUE(
      eventually([&] { return all_visible(".MuiFormHelperText-root.Mui-error").size() == 3; }));
  std::vector<std::string> messages;
  for (const auto& m : all_visible(".MuiFormHelperText-root.Mui-error[role='alert']"))
    messages.push_back(wd().text(m));
  EXPECT_EQ(messages,
            (std::vector<std::string>{"請選擇會員", "請輸入引薦對象姓名", "請輸入電話號碼"}));
  EXPECT_TRUE(server_->records().empty());

  choose(0, "Chen Mei");
  // The label is awaited before the id is read, since the click returns before the form has
  // necessarily rendered the choice.
  ASSERT_TRUE(eventually([&] { return wd().text(combobox(0)) == "Chen Mei"; }));
  EXPECT_EQ(member_id(0), "51001");
  type_into("input[name='referralPersonName']", "王先生 保險規劃");
  type_into("input[name='phoneNumber']", "0912 345 678");
  type_into("input[name='emailAddress']", "wang@example.com");
  type_into("textarea[name='address']", "台北市信義路 1 號");
  type_into("textarea[name='comments']", "請於週五前聯絡");
  script_click("input[name='referralType'][value='OUTSIDE']");
  script_click("input[name='cardGiven']");
  // This button saves and keeps the dialog for another entry, which is why the next choice below
  // is made without reopening the form.
  press("提交並新建");
  ASSERT_TRUE(eventually([&] { return server_->records().size() == 1; }));
  // Saved: the form is emptied, member included, behind a short loading veil.
  EXPECT_TRUE(eventually([&] { return !wd().find_all("#loadingOverlay").empty(); }, 1));
  // The veil has to be seen before its absence means anything. Without the previous wait this one
  // could pass before the veil appears, and the fields would be read too early.
  ASSERT_TRUE(eventually([&] { return wd().find_all("#loadingOverlay").empty(); }));
  EXPECT_EQ(value_of("input[name='phoneNumber']"), "");
  EXPECT_EQ(value_of("textarea[name='comments']"), "");
  // The member is checked by id, because a Select can look empty while its input still holds the
  // old one.
  EXPECT_EQ(member_id(0), "");
  json first = server_->records()[0];
  EXPECT_EQ(first["to_member"], "Chen Mei");
  EXPECT_EQ(first["to_member_id"], "51001");
  EXPECT_EQ(first["referral_name"], "王先生 保險規劃");
  EXPECT_EQ(first["address"], "台北市信義路 1 號");
  EXPECT_EQ(first["referral_type"], "OUTSIDE");
  EXPECT_EQ(first["card_given"], true);
  // Its checkbox was left alone, and the record still carries an explicit false.
  EXPECT_EQ(first["call_required"], false);

  // A portal that keeps the form open after saving: values stay, one record.
  server_->set_switches({{"form_stays_open", true}});
  // This name has an apostrophe and double quotes, and must come through the list and the record
  // unchanged.
  choose(0, "O'Neil \"Bo\" Brown");
  type_into("input[name='referralPersonName']", "李小姐");
  type_into("input[name='phoneNumber']", "02-2345-6789");
  press("提交");
  ASSERT_TRUE(eventually([&] { return server_->records().size() == 2; }));
  // That nothing further happens cannot be polled for. The pause gives the form time to close or a
  // second record time to arrive before both are checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(value_of("input[name='phoneNumber']"), "02-2345-6789");
  EXPECT_EQ(server_->records()[1]["to_member"], "O'Neil \"Bo\" Brown");
  press("關閉");
  EXPECT_TRUE(eventually([&] { return visible("input[name='phoneNumber']").empty(); }));
  EXPECT_EQ(server_->records().size(), 2u);
}

// Runs the same pick under three confirmation styles, refusing first and accepting afterwards. The
// form's member may change only after the last confirmation.
TEST_F(SimFormsBrowserTest, CrossChapterPickWaitsForTheConfirmationThenFillsTheFirstSelect) {
  for (const char* style : {"native", "dom", "both"}) {
    SCOPED_TRACE(style);
    // The reset comes first because it puts the switches back to their defaults, and would undo
    // the style if it ran second. It also empties the records, so each round counts from zero.
    server_->reset(json{{"today", "2025-09-01"}});
    server_->set_switches({{"confirm_style", style}});
    open_referral();
    search_chen_mei();
    // Requires id and position on the same row: 73101 must be the second result.
    const std::string daan = ".MuiDataGrid-row[data-id='73101'][data-rowindex='1']";
    ASSERT_EQ(wd().find_all(daan).size(), 1u);
    EXPECT_NE(wd().text(wd().find(daan)).find("大安分會 - Daan"), std::string::npos);
    // "both" makes both flags true, "native" only the first and "dom" only the second.
    bool native = std::string(style) != "dom";
    bool in_page = std::string(style) != "native";

    // Saying no leaves the row unticked and the form without a member.
    wd().click(row_checkbox(daan));
    // For "both" only the browser alert is answered here, as refusing it ends the pick and no
    // in-page question follows.
    if (native) {
      ASSERT_TRUE(eventually([&] { return alert_open(); }));
      EXPECT_EQ(wd().alert_text(), "您確定嗎?");
      wd().dismiss_alert();
    } else {
      ASSERT_TRUE(eventually([&] { return !button("取消").empty(); }));
      press("取消");
    }
    // Ticking asks before it selects, so a refusal has to leave the row's state and the search
    // dialog as they were.
    EXPECT_EQ(wd().attribute(wd().find(daan), "aria-selected"), "false");
    EXPECT_TRUE(search_open());

    wd().click(row_checkbox(daan));
    if (native) {
      ASSERT_TRUE(eventually([&] { return alert_open(); }));
      wd().accept_alert();
    }
    // Under "both" this second question follows the accepted alert. The search must still be open
    // at that point, since half a confirmation picks nobody.
    if (in_page) {
      ASSERT_TRUE(eventually([&] { return !button("確定").empty(); }));
      EXPECT_TRUE(search_open());
      press("確定");
    }
    ASSERT_TRUE(eventually([&] { return !search_open(); }));
    EXPECT_EQ(wd().text(combobox(0)), "Chen Mei");
    // Both results show the same name, so only the id proves that 73101 was picked and not 72101.
    EXPECT_EQ(member_id(0), "73101");

    type_into("input[name='referralPersonName']", "張小姐");
    type_into("input[name='phoneNumber']", "0912 000 111");
    press("提交");
    ASSERT_TRUE(eventually([&] { return server_->records().size() == 1; }));
    EXPECT_EQ(server_->records()[0]["to_member_id"], "73101");
    EXPECT_EQ(server_->records()[0]["to_chapter"], "大安分會 - Daan");
    // The form is awaited closed before the next round resets the server and loads the dashboard
    // again.
    EXPECT_TRUE(eventually([&] { return visible("input[name='phoneNumber']").empty(); }));
  }
}

// Each switch spoils one thing about the search, and the table says what can still be relied on:
// whether rows have ids, whether the dialog closes, and which id ends up in the form. The second
// row, 73101, is the one clicked throughout.
TEST_F(SimFormsBrowserTest, SearchSwitchesDropIdsSwapTheIdOrKeepTheDialogOpen) {
  struct Case {
    const char* sw;
    bool row_ids;
    bool closes;
    const char* id_after;  // in the one-to-one form's first Select
  } cases[] = {
      {"search_without_ids", false, true, "73101"},
      {"selection_id_mismatch", true, true, "72101"},  // the other chapter's Chen Mei
      {"search_dialog_stuck", true, false, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sw);
    server_->reset(json{{"today", "2025-09-01"}});
    server_->set_switches({{c.sw, true}});
    open_one_to_one();
    search_chen_mei();
    auto rows = wd().find_all(".MuiDataGrid-row");
    EXPECT_EQ(wd().attribute(rows[1], "data-rowindex"), "1");
    // A row without data-id reads as an empty string, which must happen exactly when the table
    // says so.
    EXPECT_EQ(!wd().attribute(rows[1], "data-id").empty(), c.row_ids);
    // The row is addressed by its index, because the first case has no ids to select by.
    wd().click(row_checkbox(".MuiDataGrid-row[data-rowindex='1']"));
    ASSERT_TRUE(eventually([&] { return alert_open(); }));
    wd().accept_alert();
    if (!c.closes) {
      // Waits out the time a working dialog would need to close, as the check is that it stays.
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      EXPECT_TRUE(search_open());
      // 返回 leaves the search without a pick, so the form's member remains "-1".
      press("返回");
    }
    ASSERT_TRUE(eventually([&] { return !search_open(); }));
    // With the mismatch switch the click on 73101 puts 72101 into the form. The name checked next
    // still looks right, so a caller has to compare ids to notice.
    EXPECT_EQ(member_id(0), c.id_after);
    if (c.closes) {
      EXPECT_EQ(wd().text(combobox(0)), "Chen Mei");
    }
  }
}

// Four switches are on together, so date order, direction marks, the dropped member and the
// shuffled list are all met in one filled form.
TEST_F(SimFormsBrowserTest, OneToOneFormStartsWithTodayAndTheMemberAndSurvivesItsSwitches) {
  server_->set_switches({{"date_format", "MM/DD/YYYY"},
                         {"date_direction_marks", true},
                         {"member_drops_on_fill", true},
                         {"shuffle_options", true}});
  open_one_to_one();
  EXPECT_EQ(wd().property(wd().find(".opener-card .card-submit"), "tagName"), "DIV");
  ASSERT_EQ(all_visible(kCombobox).size(), 2u);
  // "-1" is the form's own value for nobody chosen, while the inviter already holds the signed-in
  // member.
  EXPECT_EQ(member_id(0), "-1");
  EXPECT_EQ(wd().text(combobox(1)), "王大明 (David Wang)");
  std::string date_css = "input[placeholder='DD/MM/YYYY']";
  EXPECT_FALSE(wd().displayed(wd().find(date_css)));  // the hidden copy's comes first
  // U+2066 and U+2069 are invisible direction marks around each part, so a comparison with plain
  // "09/01/2025" would fail. The month comes first although the placeholder says DD/MM/YYYY.
  EXPECT_EQ(value_of(date_css), "\u206609\u2069/\u206601\u2069/\u20662025\u2069");

  // Every opening of the list shows another order; the empty entry stays on top.
  auto first = open_options(0);
  // Escape closes the list without choosing. The closing is awaited so that the next opening does
  // not read the old list.
  wd().type(visible("ul[role='listbox']"), kEscape);
  ASSERT_TRUE(eventually([&] { return visible("ul[role='listbox']").empty(); }));
  auto second = open_options(0);
  wd().type(visible("ul[role='listbox']"), kEscape);
  ASSERT_TRUE(eventually([&] { return visible("ul[role='listbox']").empty(); }));
  EXPECT_EQ(first.front(), "");
  EXPECT_EQ(second.front(), "");
  EXPECT_NE(first, second);
  // Sorting comes after the order has been compared. Equal sorted lists show that shuffling
  // neither lost nor added an entry.
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(first, second);

  // The first typing drops the chosen member, once.
  choose(0, "Jose Rizal");
  ASSERT_TRUE(eventually([&] { return member_id(0) != "-1"; }));
  // Typing the place resets the member to "-1", so it is chosen again. The later typing into the
  // comments must leave that second choice alone.
  type_into("input[name='location']", "星巴克");
  EXPECT_EQ(member_id(0), "-1");
  choose(0, "Jose Rizal");
  ASSERT_TRUE(eventually([&] { return wd().text(combobox(0)) == "Jose Rizal"; }));
  type_into("textarea[name='comments']", "交流引薦需求");
  EXPECT_EQ(wd().text(combobox(0)), "Jose Rizal");

  // Month first for this account; the picker wraps the parts in direction marks on blur.
  type_into(date_css, kClearField);
  type_into(date_css, "03/05/2025");
  // Clicking another field takes the focus from the date, which is when the picker rewrites its
  // text.
  wd().click(visible("input[name='location']"));
  EXPECT_TRUE(eventually(
      [&] { return value_of(date_css) == "\u206603\u2069/\u206605\u2069/\u20662025\u2069"; }));
  press("提交");
  ASSERT_TRUE(eventually([&] { return server_->records().size() == 1; }));
  json record = server_->records()[0];
  EXPECT_EQ(record["met_member"], "Jose Rizal");
  EXPECT_EQ(record["met_chapter"], "長勝分會 - Victory");
  EXPECT_EQ(record["inviter"], "王大明 (David Wang)");
  EXPECT_EQ(record["location"], "星巴克");
  EXPECT_EQ(record["topic"], "交流引薦需求");
  // Typed as 03/05/2025 and recorded as 5 March, so the month-first reading reached the server.
  // Read day first it would have been 3 May.
  EXPECT_EQ(record["date"], "2025-03-05");
  EXPECT_TRUE(eventually([&] { return visible("input[name='location']").empty(); }));
}

// Each form is submitted twice, first against a refusal and then against an expiring session.
// Neither may leave a record.
TEST_F(SimFormsBrowserTest, RefusedSubmitShowsInTheFormAndExpiryLeavesForTheSignInPage) {
  for (bool referral : {true, false}) {
    SCOPED_TRACE(referral ? "referral" : "one-to-one");
    server_->reset(json{{"today", "2025-09-01"}});
    server_->set_switches({{"reject_submit", "系統忙碌中，請稍後再試"}});
    if (referral) {
      open_referral();
      choose(0, "張志明");
      type_into("input[name='referralPersonName']", "陳先生");
      type_into("input[name='phoneNumber']", "0912 345 678");
    } else {
      open_one_to_one();
      choose(0, "張志明");
      type_into("input[name='location']", "公司");
      type_into("textarea[name='comments']", "合作");
    }
    press("提交");
    ASSERT_TRUE(eventually([&] { return !visible(".MuiFormHelperText-root.Mui-error").empty(); }));
    EXPECT_EQ(wd().text(visible("[role='alert']")), "系統忙碌中，請稍後再試");
    // The dialog is still there with its values, so the same press can be repeated below without
    // filling it again.
    EXPECT_FALSE(button("提交").empty());

    // An empty text turns the refusal off. Left on, it could answer before the expiry is reached.
    server_->set_switches({{"reject_submit", ""}, {"expire_on_submit", true}});
    press("提交");
    // The address is polled because the page leaves only after the answer to the submit has come
    // back.
    ASSERT_TRUE(eventually([&] { return wd().url().find("/web/login") != std::string::npos; }));
    EXPECT_TRUE(server_->records().empty());
  }
}

// The switch brings a cleared value back once: clearing 0912 and typing it again gives 09120912,
// and a second clearing holds. Code that fills a field therefore has to read it back and may need
// to retry.
TEST_F(SimFormsBrowserTest, TypingOverAHeldValueAppendsOnceInTheFormsToo) {
  server_->set_switches({{"typing_appends", true}});
  open_referral();
  type_into("input[name='phoneNumber']", "0912");
  type_into("input[name='phoneNumber']", kClearField);
  type_into("input[name='phoneNumber']", "0912");
  EXPECT_EQ(value_of("input[name='phoneNumber']"), "09120912");
  type_into("input[name='phoneNumber']", kClearField);
  type_into("input[name='phoneNumber']", "0912");
  EXPECT_EQ(value_of("input[name='phoneNumber']"), "0912");
}

// Only the MUI card class is gone. The .opener-card boxes and their submit div remain, so
// selectors must not depend on .MuiCard-root.
TEST_F(SimFormsBrowserTest, DashboardWithoutCardsStillOpensTheFormsFromTheirBoxes) {
  server_->set_switches({{"dashboard_without_cards", true}});
  dashboard();
  EXPECT_TRUE(wd().find_all(".MuiCard-root").empty());
  EXPECT_NE(wd().body_text().find("一對一會面跟進"), std::string::npos);
  wd().click(wd().find(".opener-card .card-submit"));
  EXPECT_TRUE(eventually([&] { return !visible("input[name='location']").empty(); }));
}

}  // namespace
}  // namespace kestrano::sim::test
