// Session and FormFiller against headless Chromium: sign-in on the portal simulator, the
// session tests and the form primitives on the simulator's MUI page and on small pages of our
// own.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "portal/form_filler.h"
#include "portal/form_text.h"
#include "portal/portal_bot.h"
#include "support/portal_world.h"

namespace kestrano::portal {
namespace {

using nlohmann::json;
using testing::PortalWorld;

constexpr const char* kPassword = testing::SIM_PASSWORD;

// Set up before any test runs, and shared by them all: the fixture below takes its browser,
// simulator and log from here.
PortalWorld& world = PortalWorld::install({"DEBUG", 2, 0.1, std::nullopt});

// The fixture object is new for each test, but the browser behind it is shared, so sign-in state
// and the open page carry over. Tests that need the dashboard therefore check for it and sign in
// themselves. The order of the members matters: session comes from bot, and forms and s are built
// from session.
class BotTest : public ::testing::Test {
 protected:
  PortalBot& bot = world.browser();
  Session& session = bot.session();
  FormFiller forms{session};
  sim::SimServer& sim = world.sim();
  // The driver is dereferenced while the fixture is built, so world.browser() must already have
  // opened the browser.
  webdriver::Session& s = *session.driver();

  // Undoes what an earlier test or the environment may have left: a pace setting, log lines that
  // would upset the searches for missing text, and the wrong password some tests set.
  void SetUp() override {
    ::unsetenv("KESTRANO_PACE_SCALE");
    world.clear_log();
    bot.set_credentials("member@example.com", kPassword);
  }
  std::string log() const { return world.log(); }
  void sign_out() {
    // WebDriver deletes only the cookies that belong to the page now open, so the browser must be
    // on the portal before they are cleared.
    s.navigate(sim.base_url() + "/web/login");
    s.delete_all_cookies();
  }
  // Serves body under path as a complete page and returns what the tests navigate to. The charset
  // is needed for the Chinese headings and labels in some bodies.
  std::string page(const std::string& path, const std::string& body) {
    return world.pages().put(
        path,
        "<!doctype html><html><head><meta charset='utf-8'></head><body>" + body + "</body></html>");
  }
  // Reads the live property, not the attribute: the attribute keeps the value from the markup
  // whatever is typed later.
  std::string value_of(const std::string& id) { return s.find(By::id(id)).property_text("value"); }
};

TEST_F(BotTest, SignsInThroughTheVisibleFormAndLogsNoPassword) {
  sign_out();
  ASSERT_TRUE(session.login().ok) << log();
  EXPECT_TRUE(session.dashboard_ready());
  // One copy of the log, taken before the next page is opened, serves all the searches below.
  const std::string text = log();
  for (const char* line : {"正在訪問: ", "載入後 URL: ", "登入後 URL: ", "登錄成功"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find(kPassword), std::string::npos);
  // The hidden legacy form came first in the page and stayed empty.
  s.navigate(sim.base_url() + "/web/login");
  EXPECT_EQ(s.find(By::css("#legacyLogin input[name='email']")).property_text("value"), "");
  // No field needed a second attempt at clearing while signing in.
  EXPECT_EQ(std::string(text).find("清空未生效"), std::string::npos);
}

TEST_F(BotTest, SigningInAgainOnALiveSessionTouchesNoField) {
  if (!session.dashboard_ready()) {
    sign_out();
    ASSERT_TRUE(session.login().ok);
  }
  // The sign-in above may have just logged the lines whose absence is checked below, so the log
  // has to be emptied between the two.
  world.clear_log();
  EXPECT_TRUE(session.login().ok);
  EXPECT_NE(log().find("BNI 工作台已登入"), std::string::npos);
  // These lines belong to a real sign-in, so their absence shows that login() returned as soon as
  // it found the dashboard.
  EXPECT_EQ(log().find("載入後 URL"), std::string::npos);
  EXPECT_EQ(log().find("登入帳號"), std::string::npos);
}

// The dashboard never comes: the wait ends at its bound (cut here to 3 s), not before.
TEST_F(BotTest, WrongPasswordEndsAtTheBoundOfTheDashboardWait) {
  sign_out();
  bot.set_credentials("member@example.com", "wrong-password");
  // Declared after the sign-out, so that the short bound covers only the login measured here and
  // is undone when the test ends.
  const testing::ScopedWaitLimit limit(session.config(), 3);
  auto start = std::chrono::steady_clock::now();
  const Outcome refused = session.login();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.reason, DASHBOARD_NOT_READY_REASON);
  // 100 ms under the 3 s bound allows for timer rounding. The wide upper limit tolerates a slow
  // machine.
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  EXPECT_LT(took, std::chrono::seconds(20));
  // A password that fails must stay out of the log just like one that works.
  EXPECT_EQ(log().find("wrong-password"), std::string::npos);
  EXPECT_TRUE(session.session_interrupted());  // still on the sign-in form
}

TEST_F(BotTest, SessionInterruptedForOtherHostErrorPathAndPasswordField) {
  if (!session.dashboard_ready()) {
    sign_out();
    ASSERT_TRUE(session.login().ok);
  }
  EXPECT_FALSE(session.session_interrupted());
  s.navigate(page("/elsewhere", "<p>another site</p>"));
  EXPECT_TRUE(session.session_interrupted());
  s.navigate(sim.base_url() + "/web/Error/page");
  EXPECT_TRUE(session.session_interrupted());
  // Being away from the dashboard is not an interruption in itself: this page is on the portal's
  // host, has no error path and asks for no password.
  s.navigate(sim.base_url() + "/__sim/mui-test");
  EXPECT_FALSE(session.session_interrupted());
  // Only the password field is added to the page that just passed, so it alone causes the change.
  s.execute(
      "const i = document.createElement('input'); i.type = 'password'; document.body.prepend(i);");
  EXPECT_TRUE(session.session_interrupted());
}

TEST_F(BotTest, DashboardNeedsTheExactPathAndAMarker) {
  if (!session.dashboard_ready()) {
    sign_out();
    ASSERT_TRUE(session.login().ok);
  }
  // replaceState changes the address without loading anything, so the dashboard's content stays
  // and only the path is tested. A final slash is accepted, a longer path is not.
  s.execute("history.replaceState(null, '', '/web/dashboard/');");
  EXPECT_TRUE(session.dashboard_ready());
  s.execute("history.replaceState(null, '', '/web/dashboard/more');");
  EXPECT_FALSE(session.dashboard_ready());
  // The right path is put back first, so that the emptied body is the only possible cause of the
  // last refusal.
  s.execute("history.replaceState(null, '', '/web/dashboard');");
  s.execute("document.body.innerHTML = '<p>loading</p>';");
  EXPECT_FALSE(session.dashboard_ready());
}

TEST_F(BotTest, FindFirstSkipsHiddenAndDisabledMatches) {
  s.navigate(page("/find", R"(<div style="display:none"><input name="email" id="legacy"></div>
      <input name="email" id="off" disabled><input type="email" id="live">)"));
  // The three inputs fit the account locators, but one is hidden through its parent and one is
  // disabled, so the last one must be returned.
  auto found = session.find_first(ACCOUNT_FIELD_LOCATORS());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->attribute("id").value_or(""), "live");
  // The second locator is broken XPath. It must count as no match and not throw, so that one bad
  // locator cannot end a search.
  EXPECT_FALSE(session.find_first({By::id("legacy"), By::xpath("//[")}));
}

TEST_F(BotTest, ReplaceValueOnTheAppendingFieldGives350Not350350) {
  s.navigate(sim.base_url() + "/__sim/mui-test?glitch=1&text=350");
  Element field = session.wait()
                      ->until([&] { return std::optional<Element>(s.find(By::id("textValue"))); })
                      .value();
  // The value is passed as a number and typed as text. The field already holds 350, so typing
  // without clearing would give 350350.
  ASSERT_TRUE(forms.replace_element_value(field, 350, "金額"));
  EXPECT_EQ(value_of("textValue"), "350");
  // The echo comes from the page's own state, which a value written only to the element would not
  // reach.
  EXPECT_NE(s.find(By::id("stateEcho")).text().find("\"text\":\"350\""), std::string::npos);
}

TEST_F(BotTest, FieldThatRefusesToClearFailsAfterThreeAttemptsWithNothingTyped) {
  // This field puts its old text back after each event and every 5 ms, so no clearing lasts. It
  // also counts digits that arrive by key or by input event.
  s.navigate(page("/stuck", R"(<input id="f" value="stuck">
    <script>
      window.typed = 0;
      const f = document.getElementById('f');
      f.addEventListener('keydown', (e) => { if (/^[0-9]$/.test(e.key)) window.typed++; });
      f.addEventListener('beforeinput', (e) => { if (/[0-9]/.test(e.data || '')) window.typed++; });
      const restore = () => { if (f.value !== 'stuck') f.value = 'stuck'; };
      ['input', 'change', 'keyup'].forEach((t) => f.addEventListener(t, () => setTimeout(restore, 0)));
      setInterval(restore, 5);
    </script>)"));
  EXPECT_FALSE(forms.replace_element_value(s.find(By::id("f")), "123", "測試欄位"));
  // Typing into a field that was not cleared would leave old and new text mixed, so the helper
  // must give up before the first digit.
  EXPECT_EQ(s.execute("return window.typed;").get<int>(), 0);
  const std::string text = log();
  // The lengths are those of 123 and stuck. The message gives lengths, not contents.
  for (const char* line : {"測試欄位 第 1 次清空未生效", "測試欄位 第 3 次清空未生效",
                           "測試欄位 無法穩定填入（預期長度 3，實際長度 5）"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(BotTest, EmptyValueOnlyClears) {
  s.navigate(page("/empty", R"(<textarea id="t">old text</textarea>)"));
  // A null value means to leave the field empty, and clearing it is the whole success.
  EXPECT_TRUE(forms.replace_element_value(s.find(By::id("t")), nullptr));
  EXPECT_EQ(value_of("t"), "");
}

TEST_F(BotTest, SelectInMuiExactBeatsPartialAndTwoPartialsFail) {
  s.navigate(sim.base_url() + "/__sim/mui-test");
  // Looks the box up anew for each use, so a choice that makes the page draw it again cannot leave
  // the test with an outdated element.
  auto combo = [&] { return session.wait()->until([&] { return forms.mui_combobox(0); }).value(); };
  // The other names contain chenmei as well, but the exact match wins, so this is not ambiguous.
  EXPECT_TRUE(forms.select_in_mui(combo(), "chen mei"));
  EXPECT_EQ(normalize_member_match_text(combo().text()), "chenmei");
  // "Chen Meiling" holds "chenmei" too, and so do "Chen Mei A" and "Chen Mei B".
  EXPECT_TRUE(forms.select_in_mui(combo(), "CHEN-MEILING"));
  EXPECT_EQ(normalize_member_match_text(combo().text()), "chenmeiling");
  EXPECT_EQ(log().find("選擇會員失敗"), std::string::npos) << log();
}

TEST_F(BotTest, SelectInMuiRefusesAmbiguousPartialMatches) {
  s.navigate(sim.base_url() + "/__sim/mui-test");
  Element combo = session.wait()->until([&] { return forms.mui_combobox(1); }).value();
  // "Rizal" is a whole word of "Jose Rizal" and of "Jose Rizal Jr.": two candidates, none taken.
  EXPECT_FALSE(forms.select_in_mui(combo, "Rizal"));
  EXPECT_NE(log().find("無法唯一核對會員，符合 2 筆"), std::string::npos) << log();
  // A refused choice must leave the box as it was, with neither Jose in it.
  EXPECT_EQ(combo.text().find("Jose"), std::string::npos);
  // A piece of a word names nobody.
  EXPECT_FALSE(forms.select_in_mui(combo, "Jose Riz"));
  EXPECT_NE(log().find("無法唯一核對會員，符合 0 筆"), std::string::npos) << log();
  // A full name with both kinds of quotation mark must still be found, and on the same box after
  // two refusals.
  EXPECT_TRUE(forms.select_in_mui(combo, "O'Neil \"Bo\" Brown"));
  // The page has two boxes, counted from 0, so index 2 gives nothing and does not throw.
  EXPECT_FALSE(forms.mui_combobox(2));
}

// An option clicked while its list still grows is hit at a point it is about to leave: this
// page drops such clicks, as a real list hands them to a neighbour.
TEST_F(BotTest, SelectInMuiClicksOnlyOnceTheListStoppedGrowing) {
  // The list opens at half height and grows for 0.6 s. Rows are 30 px high, so the middle of Chen
  // Mei, the third, is first at 37.5 px and ends at 75 px. A click aimed at 37.5 px would land on
  // Ben Lee once the list is full. Reading the rectangle before adding the class makes the browser
  // start from the half height.
  s.navigate(page("/growing", R"(
    <style>
      ul { list-style: none; margin: 0; padding: 0; position: absolute; top: 40px; width: 300px;
           transform-origin: top; transform: scale(1, 0.5); }
      ul.grown { transition: transform 0.6s linear; transform: scale(1, 1); }
      li { height: 30px; }
    </style>
    <div role="combobox" class="MuiSelect-select" id="box" tabindex="0">-</div>
    <script>
      window.early = 0;
      const box = document.getElementById('box');
      box.addEventListener('mousedown', () => {
        if (document.querySelector('ul')) return;
        const ul = document.createElement('ul');
        ul.setAttribute('role', 'listbox');
        for (const name of ['Amy Wu', 'Ben Lee', 'Chen Mei', 'Dan Ho']) {
          const li = document.createElement('li');
          li.setAttribute('role', 'option');
          li.textContent = name;
          li.addEventListener('click', () => {
            if (ul.getAnimations().length) { window.early++; return; }
            box.textContent = name;
            ul.remove();
          });
          ul.appendChild(li);
        }
        document.body.appendChild(ul);
        ul.getBoundingClientRect();
        ul.classList.add('grown');
      });
    </script>)"));
  EXPECT_TRUE(forms.select_in_mui(s.find(By::id("box")), "Chen Mei")) << log();
  EXPECT_EQ(s.find(By::id("box")).text(), "Chen Mei");
  // A helper that clicked too early and then tried again would also end with the right name, so
  // the early clicks are counted separately.
  EXPECT_EQ(s.execute("return window.early;").get<int>(), 0);
}

TEST_F(BotTest, NamedFieldsDatesCheckboxAndDialogButtons) {
  s.navigate(sim.base_url() + "/__sim/mui-test?marks=1");
  // The form is drawn by script, so its first box is awaited before any field is used.
  session.wait()->until([&] { return forms.mui_combobox(0); });
  EXPECT_TRUE(forms.fill_named("input", "textValue", "O'Neil \"Bo\""));
  EXPECT_FALSE(forms.fill_named("input", "missing", "x"));
  EXPECT_NE(log().find("填 input[name=missing] 失敗: 找不到可見欄位"), std::string::npos);
  Element date = s.find(By::name("dateValue"));
  EXPECT_TRUE(forms.replace_date_element_value(date, "05/03/2025"));
  EXPECT_FALSE(forms.replace_date_element_value(date, "31/02/2025"));
  // The impossible 31/02 was refused without damage: the field still holds the earlier date. The
  // comparison goes through date_field_matches because the page may show the date in a different
  // form from the one typed.
  EXPECT_TRUE(date_field_matches("05/03/2025", date.property_text("value")));
  auto [ok, message] =
      forms.verify_named_values({{"input", "textValue", "O'Neil \"Bo\""},
                                 {"input", "dateValue", date.property_text("value")}},
                                "測試表單");
  EXPECT_TRUE(ok) << message;
  // A changed field and a field that is not on the page both count as failures, the second even
  // though an empty value was expected. The message names them in the order given.
  auto [bad, why] = forms.verify_named_values(
      {{"input", "textValue", "else"}, {"input", "nope", ""}}, "測試表單");
  EXPECT_FALSE(bad);
  EXPECT_EQ(why, "測試表單送出前欄位內容被改動或未正確清空：textValue、nope");
  EXPECT_TRUE(forms.set_named_checkbox("cardGiven", true));
  EXPECT_TRUE(s.find(By::name("cardGiven")).is_selected());
  // Asking for a state the box already has must succeed and change nothing; a plain click would
  // have turned it off again.
  EXPECT_TRUE(forms.set_named_checkbox("cardGiven", true));
  EXPECT_TRUE(forms.set_named_checkbox("cardGiven", false));
  EXPECT_FALSE(forms.click_modal_button_by_text("不存在"));
  EXPECT_TRUE(forms.click_modal_button_by_text("提交並新建"));
  EXPECT_NE(s.find(By::id("submitLog")).text().find("O'Neil"), std::string::npos);
}

TEST_F(BotTest, DateFieldThatIgnoresScriptWritesIsTypedWithTrustedKeys) {
  s.navigate(sim.base_url() + "/__sim/mui-test?marks=1");
  session.wait()->until([&] { return forms.mui_combobox(0); });
  // The test depends on this input mode: its keys reach the page as trusted events, the only kind
  // the script below lets through.
  ASSERT_EQ(session.input().mode(), webdriver::InputMode::devtools);
  // Like a page that only believes real typing: script-made input events are swallowed and
  // the field gets its last typed value back.
  s.execute(R"(
    window.trustedInputs = 0;
    const field = document.querySelector('input[name=dateValue]');
    const put = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    let kept = field.value;
    for (const type of ['input', 'change'])
      window.addEventListener(type, (e) => {
        if (e.target !== field) return;
        if (e.isTrusted) { window.trustedInputs++; kept = field.value; return; }
        e.stopImmediatePropagation();
        put.call(field, kept);
      }, true);)");
  Element date = s.find(By::name("dateValue"));
  EXPECT_TRUE(forms.replace_date_element_value(date, "05/03/2025", "測試日期"));
  EXPECT_TRUE(date_field_matches("05/03/2025", date.property_text("value")));
  // Shows that real key input did the work, since the page counts only trusted events.
  EXPECT_GT(s.execute("return window.trustedInputs;").get<int>(), 0);
  // The page's own state took the typed date, not only the element.
  EXPECT_NE(s.find(By::id("stateEcho")).text().find("2025"), std::string::npos);
  // The log line tells that the whole value was written and read back first, so typing was the
  // second resort.
  EXPECT_NE(log().find("測試日期 完整值寫入後讀回長度"), std::string::npos) << log();
}

// Two cards whose buttons note in window.opened which one was pressed. The first heading ends in a
// colon that the tests leave out of their title, and the second button has its text inside a span.
// What is passed as extra follows the cards, so cards(cards("")) gives each card twice.
std::string cards(const std::string& extra) {
  return R"(<div class="MuiCard-root" style="margin:40px"><h3>提供引薦：</h3><p>說明</p>
      <button id="ref" onclick="window.opened = 'ref'">提交</button></div>
      <div class="MuiCard-root"><h3>一對一會面</h3><button onclick="window.opened = 'one'"><span>提交</span></button></div>)" +
         extra;
}

TEST_F(BotTest, CoveredCardOpenerWaitsForTheOverlay) {
  s.navigate(
      page("/cards-covered",
           cards(R"(<div id="veil" style="position:fixed;inset:0;z-index:5;background:#0003"></div>
      <script>setTimeout(() => document.getElementById('veil').remove(), 400);</script>)")));
  auto start = std::chrono::steady_clock::now();
  const auto opened = forms.open_dashboard_card({"提供引薦"});
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->ok) << opened->reason;
  // The veil goes 400 ms after the page's script ran, and part of that may pass before the clock
  // starts, hence the lower 300.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(s.execute("return window.opened;"), "ref");
}

TEST_F(BotTest, CardOpenerThatStaysCoveredFailsWithTheReason) {
  // A page here never appears: its waits end at this bound, not at the full one.
  const testing::ScopedWaitLimit limit(session.config(), 2);
  s.navigate(
      page("/cards-veiled", cards(R"(<div style="position:fixed;inset:0;z-index:5"></div>)")));
  const auto opened = forms.open_dashboard_card({"提供引薦"}, 8);
  // The outer optional says whether a card was found, the inner ok whether its button opened the
  // form. Here the card is there, but the button stays covered.
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->ok);
  EXPECT_EQ(opened->reason, "儀表板按鈕仍被遮住或頁面尚未穩定，尚未開啟填單表單");
  // No click got through. The script turns an unset value into null so that it can be compared.
  EXPECT_EQ(s.execute("return window.opened || null;"), nullptr);
}

TEST_F(BotTest, CardOpenerCasesWithoutWaiting) {
  s.navigate(page("/cards", cards("")));
  const auto one = forms.open_dashboard_card({"一對一會面"});
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->ok);
  EXPECT_EQ(s.execute("return window.opened;"), "one");
  s.navigate(page("/cards-twice", cards(cards(""))));
  auto start = std::chrono::steady_clock::now();
  const auto twice = forms.open_dashboard_card({"提供引薦"}, 100);
  ASSERT_TRUE(twice);
  EXPECT_FALSE(twice->ok);
  // Two cards with the same title are refused at once: waiting would not make the choice clear, so
  // even the 100 passed in must not delay the answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  s.navigate(page("/no-cards", "<p>none</p>"));
  // A page without the card gives no outcome at all, unlike a card that was found but could not be
  // opened.
  EXPECT_EQ(forms.open_dashboard_card({"提供引薦"}), std::nullopt);
}

TEST_F(BotTest, RadioAndVisibleClickHelpers) {
  s.navigate(page("/radio",
                  R"(<input type="radio" name="kind" value="new" style="opacity:0;width:0;height:0">
      <input type="radio" name="kind" value="repeat"><button id="b" disabled>x</button>
      <button id="c" onclick="this.dataset.hit = 1">y</button>)"));
  // The first radio is transparent and has no size, as styled form controls often are, yet it must
  // still be chosen.
  EXPECT_TRUE(forms.click_radio("kind", "new"));
  EXPECT_TRUE(forms.click_radio("kind", "repeat"));
  EXPECT_FALSE(forms.click_radio("kind", "other"));
  auto clicked = forms.click_visible({By::id("b"), By::id("c")});
  ASSERT_TRUE(clicked);
  // The disabled button is passed over, and the element returned is the one pressed: its own click
  // handler set the mark.
  EXPECT_EQ(clicked->attribute("data-hit").value_or(""), "1");
}

TEST_F(BotTest, OpenSessionWithWrongPasswordStopsAtLoginAndClosesItsBrowser) {
  ConfigMap settings = world.settings();
  settings["browser"]["wait_limit"] = 3;  // the dashboard never comes
  // A separate bot with its own settings, so that its failure does not close the browser the other
  // tests share.
  PortalBot other(settings);
  other.set_credentials("member@example.com", "nope");
  const SessionOpening opening = other.open_session();
  EXPECT_FALSE(opening.ok);
  EXPECT_EQ(opening.stage, "login");
  // A failed opening must leave nothing running: driver and wait are both gone, while the reason
  // for the failure is kept.
  EXPECT_FALSE(other.session().driver());
  EXPECT_FALSE(other.session().wait());
  EXPECT_EQ(opening.reason, DASHBOARD_NOT_READY_REASON);
}

}  // namespace
}  // namespace kestrano::portal
