// The session's own DevTools socket against headless Chromium: page scripts give what
// ChromeDriver gives, across navigations; a dropped socket never repeats a press and ends on the
// driver; a dead Chrome is a clear error, not a hang.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>

#include "support/temp_dir.h"
#include "webdriver/chrome.h"
#include "webdriver/chrome_fixture.h"
#include "webdriver/devtools_channel.h"
#include "webdriver/devtools_script.h"
#include "webdriver/input.h"
#include "webdriver/page_server.h"
#include "webdriver/process.h"

namespace kestrano::webdriver {
namespace {

using nlohmann::json;
using testing::PageServer;

// The folder stays with the caller and must outlive the session, since Chrome keeps its user data
// there.
std::unique_ptr<Session> new_chrome(const testing::TempDir& profile) {
  return start_chrome(find_on_path("chromedriver"),
                      testing::test_chrome_options(profile.path().string()));
}

// Each press adds one to window.presses, which is undefined after every load, so a test can count
// the clicks that really landed.
constexpr const char* kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body>
<p id="greeting">你好 <b>world</b></p>
<ul><li class="item">one</li><li class="item">two</li></ul>
<button id="press" onclick="window.presses = (window.presses || 0) + 1">press</button>
<button id="ask" onclick="window.answer = confirm('Send it?')">ask</button>
<input id="agree" type="checkbox" checked><input id="name" value="Ann">
</body></html>)HTML";

// One Chrome for the tests that keep it alive; each test says which path it wants.
class DevToolsChannelTest : public ::testing::Test {
 protected:
  // PageScriptTest inherits this, so each of the two suites starts its own Chrome into the same
  // static pointers. That holds because gtest tears one suite down before it sets up the next.
  static void SetUpTestSuite() {
    profile_ = new testing::TempDir;
    session_ = new_chrome(*profile_).release();
  }
  static void TearDownTestSuite() {
    // The session goes before the folder its browser runs in.
    delete session_;
    delete profile_;
  }
  static PageServer& server() {
    static PageServer s;
    return s;
  }
  Session& s() { return *session_; }
  // The session is shared, so the path is set first: an earlier test may have left it on the other
  // one. The fresh load also clears window.presses.
  void open(DevToolsPath path, const std::string& at = "/page") {
    s().set_devtools_path(path);
    s().navigate(server().put(at, kPage));
  }
  // Requests that reached ChromeDriver while `work` ran.
  template <class Work>
  std::uint64_t driver_requests(Work work) {
    // The counter runs on for the whole session, so only the difference belongs to `work`.
    const auto before = s().commands_sent();
    work();
    return s().commands_sent() - before;
  }

  static inline testing::TempDir* profile_ = nullptr;
  static inline Session* session_ = nullptr;
};

// The same page scripts on both paths: values, elements both ways, and the errors.
class PageScriptTest : public DevToolsChannelTest,
                       public ::testing::WithParamInterface<DevToolsPath> {};

TEST_P(PageScriptTest, ScriptsGiveWhatChromeDriverGives) {
  open(GetParam());
  // JSON has neither undefined nor NaN, so both must arrive as null.
  EXPECT_EQ(s().execute("return [1, 'two', null, {a: true}, undefined, NaN];"),
            json::parse(R"([1, "two", null, {"a": true}, null, null])"));
  EXPECT_EQ(s().execute("return arguments[0] + arguments[1].n;", json::array({2, {{"n", 3}}})),
            5);

  // An element out, read by ChromeDriver's own command, and back in as an argument.
  const auto greeting = s().execute_element("return document.getElementById('greeting');");
  ASSERT_TRUE(greeting);
  EXPECT_EQ(greeting->text(), "你好 world");
  EXPECT_EQ(s().execute("return arguments[0].id + ':' + arguments[1];",
                        json::array({greeting->ref(), "x"})),
            "greeting:x");
  const auto items = s().elements_from(
      s().execute("return {list: document.querySelectorAll('.item')};")["list"]);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].text(), "two");
  // The same reference passed twice must resolve to one and the same node. Index 1 picks that
  // comparison; index 0 is the element itself.
  EXPECT_EQ(s().execute("return [arguments[0], arguments[0] === arguments[1]];",
                        json::array({items[0].ref(), items[0].ref()}))[1],
            true);

  EXPECT_THROW(s().execute("throw new Error('boom');"), JavascriptError);
  // Removing the node leaves its reference behind, and using it must fail as stale rather than
  // read the detached node.
  s().execute("arguments[0].remove();", json::array({greeting->ref()}));
  EXPECT_THROW(s().execute("return arguments[0].id;", json::array({greeting->ref()})),
               StaleElementReferenceError);
}

TEST_P(PageScriptTest, FindsAndElementReadsGiveWhatChromeDriverGives) {
  open(GetParam());
  EXPECT_EQ(s().current_url(), server().url("/page"));
  EXPECT_EQ(s().find_all(By::css("li.item")).size(), 2u);
  EXPECT_EQ(s().find_all(By::xpath("//li[text()='two']")).at(0).text(), "two");
  EXPECT_EQ(s().find(By::tag("b")).text(), "world");
  const Element list = s().find(By::css("ul"));
  EXPECT_EQ(list.find_all(By::tag("li")).size(), 2u);
  EXPECT_EQ(list.find(By::xpath("./li[2]")).text(), "two");
  // The page has two buttons, but outside the list: a search from an element sees only what is
  // below it.
  EXPECT_THROW(list.find(By::css("button")), NoSuchElementError);
  EXPECT_THROW(s().find_all(By::css("li[")), InvalidSelectorError);
  // A valid XPath, but it selects text nodes, which are no elements.
  EXPECT_THROW(s().find_all(By::xpath("//li/text()")), InvalidSelectorError);
  EXPECT_EQ(s().find(By::id("name")).property("value"), "Ann");
  EXPECT_TRUE(s().find(By::id("agree")).is_selected());
  EXPECT_FALSE(s().find(By::id("name")).is_selected());
}

INSTANTIATE_TEST_SUITE_P(Paths, PageScriptTest,
                         ::testing::Values(DevToolsPath::direct, DevToolsPath::driver),
                         [](const auto& param_info) {
                           return param_info.param == DevToolsPath::direct ? "direct" : "driver";
                         });

TEST_F(DevToolsChannelTest, ReadsAndInputNeverReachTheDriverOnTheDirectPath) {
  open(DevToolsPath::direct);
  const Element press = s().find(By::id("press"));
  Input input(s(), InputMode::devtools);
  s().execute("return 0;");  // opening the socket asks the driver which window it is on
  // The page must have counted the two presses as well: zero requests alone would also fit clicks
  // that never happened.
  EXPECT_EQ(driver_requests([&] {
              input.click(press);
              input.click(press);
              EXPECT_EQ(s().execute("return window.presses;"), 2);
            }),
            0u);
  EXPECT_EQ(s().devtools_path(), DevToolsPath::direct);
}

TEST_F(DevToolsChannelTest, ANavigationToAnotherSiteKeepsTheSocketAndEndsOldElements) {
  open(DevToolsPath::direct);
  const auto old = s().execute_element("return document.getElementById('press');");
  ASSERT_TRUE(old);
  // Another host name is another site: Chrome moves the page to a new process.
  const std::string other = "http://localhost:" + std::to_string(server().port()) + "/other";
  server().put("/other", kPage);
  s().navigate(other);
  EXPECT_EQ(driver_requests([&] {
              EXPECT_EQ(s().execute("return location.href;"), other);
            }),
            0u);
  // The new page has a press button of its own, yet the old reference must not match it: it
  // belongs to the document that is gone.
  EXPECT_THROW(s().execute("return arguments[0].id;", json::array({old->ref()})),
               StaleElementReferenceError);
  const auto fresh = s().execute_element("return document.getElementById('press');");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(s().execute("return arguments[0].textContent;", json::array({fresh->ref()})),
            "press");
  EXPECT_EQ(s().devtools_path(), DevToolsPath::direct);
}

TEST_F(DevToolsChannelTest, ANativeDialogOpenedByAClickIsLeftToTheDriverToAnswer) {
  open(DevToolsPath::direct, "/dialog");
  Input input(s(), InputMode::devtools);
  // confirm() stops the page's script until it is answered, so click() has to return while the
  // dialog is still open.
  input.click(s().find(By::id("ask")));
  EXPECT_EQ(s().alert_text(), "Send it?");
  // Accepting makes confirm() return true, which the page stores in window.answer.
  s().accept_alert();
  EXPECT_EQ(s().execute("return window.answer;"), true);
  EXPECT_THROW(s().alert_text(), NoSuchAlertError);
}

TEST_F(DevToolsChannelTest, ASocketDroppedAfterAPressNeverPressesAgainAndEndsOnTheDriver) {
  open(DevToolsPath::direct, "/drop");
  const Element press = s().find(By::id("press"));
  Input input(s(), InputMode::devtools);
  s().execute("return 1;");  // the socket is open
  DevToolsChannel* first = s().open_channel();
  ASSERT_NE(first, nullptr);
  // The hook runs after a message has gone out. Cutting at mouseReleased means that the whole
  // click was sent but its answer is lost, so the click can be neither confirmed nor simply tried
  // again.
  first->set_after_send([&](std::string_view, const json& params) {
    if (params.value("type", "") == "mouseReleased") first->break_connection();
  });
  EXPECT_THROW(input.click(press), ClickUncertainError);
  // Opened once more: the press landed once and is read back without the driver.
  EXPECT_EQ(driver_requests([&] { EXPECT_EQ(s().execute("return window.presses;"), 1); }), 0u);

  // The read above opened a new channel, so it is fetched again and needs a hook of its own.
  DevToolsChannel* second = s().open_channel();
  ASSERT_NE(second, nullptr);
  second->set_after_send([&](std::string_view, const json&) { second->break_connection(); });
  EXPECT_THROW(s().execute("return 2;"), DevToolsChannelError);
  // Twice dropped: the rest of the session goes through the driver, and still works.
  EXPECT_GT(driver_requests([&] { EXPECT_EQ(s().execute("return window.presses;"), 1); }), 0u);
  EXPECT_EQ(s().devtools_path(), DevToolsPath::driver);
  input.click(press);
  EXPECT_EQ(s().execute("return window.presses;"), 2);
}

// Has a Chrome of its own, since killing the shared one would break the other tests.
TEST(DevToolsChannelDeadChrome, ADeadChromeIsAClearErrorNotAHang) {
  testing::TempDir profile;
  auto session = new_chrome(profile);
  session->set_devtools_path(DevToolsPath::direct);
  session->navigate("data:text/html,<p>here</p>");
  ASSERT_EQ(session->execute("return 1;"), 1);
  const int pid = session->capabilities().value("goog:processID", 0);
  // Guards the kill below: a pid of 0, the default when the capability is missing, would signal
  // the test's own process group.
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(session->execute("return 2;"), WebDriverError);
  // The element id is made up but well formed, with frame x, document y and node 1; no page is
  // left to look it up in.
  EXPECT_THROW(Input(*session, InputMode::devtools).click(Element(session.get(), "f.x.d.y.e.1")),
               WebDriverError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(DevToolsChannelAddress, OnlyTheLoopbackIsDialled) {
  EXPECT_EQ(loopback_address("localhost:33319"), std::make_pair(std::string("127.0.0.1"),
                                                                std::string("33319")));
  EXPECT_TRUE(loopback_address("127.0.0.1:9222"));
  // Refused are other hosts, an empty or non-numeric port, a missing host, and a name that merely
  // begins with localhost: the whole host has to match.
  for (const char* refused : {"example.com:9222", "10.0.0.2:9222", "localhost:", "localhost:x1",
                              "9222", "localhost.evil.com:9222"})
    EXPECT_FALSE(loopback_address(refused)) << refused;
  EXPECT_THROW(DevToolsChannel("ws://10.0.0.2:9222/devtools/page/x", {}), DevToolsChannelError);
}

TEST(DevToolsChannelAddress, ElementIdsAreReadAndWrittenBack) {
  const auto parts = parse_element_id("f.AB12.d.CD34.e.57");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->frame, "AB12");
  EXPECT_EQ(parts->document, "CD34");
  EXPECT_EQ(parts->node, 57);
  EXPECT_EQ(element_id(*parts), "f.AB12.d.CD34.e.57");
  // In turn: empty, no parts at all, no node number, a letter after the number, an empty frame,
  // and no frame part. A partly readable id counts as unreadable.
  for (const char* odd : {"", "abc", "f.A.d.B.e.", "f.A.d.B.e.5x", "f..d.B.e.5", "d.B.e.5"})
    EXPECT_FALSE(parse_element_id(odd)) << odd;
}

}  // namespace
}  // namespace kestrano::webdriver
