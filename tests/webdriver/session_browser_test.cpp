// WebDriver client against headless Chromium and small pages served from memory.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "webdriver/chrome_fixture.h"
#include "webdriver/chrome_service.h"
#include "webdriver/keys.h"
#include "webdriver/page_server.h"
#include "webdriver/process_signals.h"
#include "webdriver/wait.h"

namespace kestrano::webdriver {
namespace {

using testing::PageServer;
using testing::SharedChrome;

// The tests share one browser session and one page server, and each loads its own small page
// first. open() does not switch frames, so a test that enters one goes back to the top document
// before it ends.
class SessionTest : public ::testing::Test {
 protected:
  static PageServer& server() {
    static PageServer s;
    return s;
  }
  Session& s() { return SharedChrome::session(); }
  // Publishing at a path again replaces the page there, so tests can share the default path.
  void open(const std::string& body, const std::string& path = "/page") {
    s().navigate(server().put(path, "<!doctype html><html><head><title>T</title></head><body>" +
                                        body + "</body></html>"));
  }
};

TEST_F(SessionTest, NavigatesAndReadsUrlAndTitle) {
  open("<p>hi</p>", "/nav");
  EXPECT_EQ(s().current_url(), server().url("/nav"));
  EXPECT_EQ(s().title(), "T");
}

TEST_F(SessionTest, FindsByEveryStrategyIncludingIdsThatNeedEscaping) {
  // Both ids break a plain "#id" selector: in CSS, "a:b.c" would read as a pseudo-class and a
  // class, and an identifier cannot start with a digit. The name contains a double quote, which
  // would end a quoted attribute value early.
  open(R"(<input id="a:b.c" name='we"ird' class="k"><input id="1st"><span>x</span>)");
  struct Case {
    By by;
    std::string expected_id;
  } cases[] = {
      {By::id("a:b.c"), "a:b.c"},
      {By::id("1st"), "1st"},
      {By::name("we\"ird"), "a:b.c"},
      {By::css("input.k"), "a:b.c"},
      {By::xpath("//input[@id='1st']"), "1st"},
      {By::tag("input"), "a:b.c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.by.value);
    // A missing id becomes an empty string and fails the comparison, rather than throwing.
    EXPECT_EQ(s().find(c.by).attribute("id").value_or(""), c.expected_id);
  }
  EXPECT_EQ(s().find_all(By::tag("input")).size(), 2u);
  // No match is an empty list here, whereas find() throws NoSuchElementError.
  EXPECT_TRUE(s().find_all(By::tag("textarea")).empty());
}

TEST_F(SessionTest, W3cErrorsBecomeTypedErrors) {
  open(R"(<button id="b" onclick="this.textContent='done'">go</button>
          <div id="cover" style="position:fixed;left:0;top:0;width:100%;height:100%;z-index:9"></div>
          <input id="hidden" style="display:none">)");
  EXPECT_THROW(s().find(By::id("nope")), NoSuchElementError);
  // A malformed expression is told apart from a valid one that matches nothing.
  EXPECT_THROW(s().find(By::xpath("//[")), InvalidSelectorError);
  EXPECT_THROW(s().find(By::id("b")).click(), ElementClickInterceptedError);
  EXPECT_THROW(s().find(By::id("hidden")).send_keys("x"), ElementNotInteractableError);
  EXPECT_THROW(s().alert_text(), NoSuchAlertError);
  Element stale = s().find(By::id("b"));
  // Reloading builds a new document. The button is there again with the same id, but the old
  // reference points to a node that is gone, and this is reported ahead of the cover lying over
  // it.
  s().refresh();
  EXPECT_THROW(stale.click(), StaleElementReferenceError);
  EXPECT_THROW(s().execute("throw new Error('boom')"), JavascriptError);
}

TEST_F(SessionTest, ElementStateAttributePropertyTextRect) {
  open(R"(<input id="t" value="start"><input id="d" disabled>
          <input type="checkbox" id="c" checked><p id="p" style="width:120px">Hello <b>there</b></p>
          <p id="h" hidden>ghost</p>)");
  Element t = s().find(By::id("t"));
  EXPECT_TRUE(t.is_displayed());
  EXPECT_TRUE(t.is_enabled());
  EXPECT_FALSE(s().find(By::id("d")).is_enabled());
  EXPECT_TRUE(s().find(By::id("c")).is_selected());
  EXPECT_FALSE(s().find(By::id("h")).is_displayed());
  t.send_keys("!");
  // The attribute keeps the markup's value; the property follows typing.
  EXPECT_EQ(t.attribute("value").value_or(""), "start");
  EXPECT_EQ(t.property_text("value"), "start!");
  // An absent attribute gives no value, which differs from an empty one.
  EXPECT_FALSE(t.attribute("placeholder").has_value());
  EXPECT_EQ(s().find(By::id("p")).text(), "Hello there");
  EXPECT_EQ(s().find(By::id("p")).tag_name(), "p");
  EXPECT_DOUBLE_EQ(s().find(By::id("p")).rect().width, 120);
}

TEST_F(SessionTest, ClickClearAndKeyChords) {
  open(
      R"(<input id="t"><button id="b" onclick="document.getElementById('t').value='clicked'">b</button>)");
  Element t = s().find(By::id("t"));
  s().find(By::id("b")).click();
  EXPECT_EQ(t.property_text("value"), "clicked");
  t.clear();
  EXPECT_EQ(t.property_text("value"), "");
  t.send_keys("abc 中文");
  EXPECT_EQ(t.property_text("value"), "abc 中文");
  // CONTROL stays down until NULL_KEY releases the modifiers, so "a" selects everything and
  // Backspace then arrives as a plain key that deletes the selection. Starting with a std::string
  // makes each + a concatenation.
  t.send_keys(std::string(keys::CONTROL) + "a" + keys::NULL_KEY + keys::BACKSPACE);
  EXPECT_EQ(t.property_text("value"), "");
}

TEST_F(SessionTest, ExecuteScriptPassesAndReturnsElements) {
  open(R"(<ul><li>a</li><li>b</li></ul><input id="t">)");
  Element t = s().find(By::id("t"));
  // t.ref() reaches the script as the DOM node itself. The node that comes back compares equal to
  // t, so an element keeps its identity on the way through a script.
  auto back = s().execute_element("arguments[0].value = arguments[1]; return arguments[0];",
                                  {t.ref(), "set by script"});
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, t);
  EXPECT_EQ(t.property_text("value"), "set by script");
  auto items = s().elements_from(s().execute("return document.querySelectorAll('li');"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].text(), "b");
  EXPECT_EQ(s().execute("return 1 + arguments[0];", {41}).get<int>(), 42);
  EXPECT_FALSE(s().execute_element("return null;").has_value());
}

TEST_F(SessionTest, FramesSwitchInAndOut) {
  open(
      R"(<p id="outer">out</p><iframe id="f" srcdoc="<p id='inner'>in</p><iframe id='g' srcdoc='<b id=deep>deep</b>'></iframe>"></iframe>)");
  // Frames with srcdoc load on their own. A complete readyState alone could belong to the empty
  // document a frame starts with, so the nested frame must exist too.
  Wait(5).until([&] {
    return s()
        .execute(
            "return document.getElementById('f').contentDocument.readyState === 'complete' && "
            "!!document.getElementById('f').contentDocument.getElementById('g');")
        .get<bool>();
  });
  s().switch_to_frame(s().find(By::id("f")));
  EXPECT_EQ(s().find(By::id("inner")).text(), "in");
  EXPECT_THROW(s().find(By::id("outer")), NoSuchElementError);
  // The index counts frames within the current one, so 0 is "g" inside "f".
  s().switch_to_frame(0);
  // The nested frame may still be loading; the wait repeats the lookup while the element is not
  // found.
  EXPECT_EQ(Wait(5).until([&] { return s().find(By::id("deep")).text(); }), "deep");
  // Goes up one level only, to "f" and not to the top page.
  s().switch_to_parent_frame();
  EXPECT_EQ(s().find(By::id("inner")).text(), "in");
  s().switch_to_default_content();
  EXPECT_EQ(s().find(By::id("outer")).text(), "out");
}

TEST_F(SessionTest, AlertsAcceptDismissAndText) {
  open(
      R"(<p id="r"></p><button id="c" onclick="document.getElementById('r').textContent = confirm('sure?') ? 'yes' : 'no'">c</button>)");
  // confirm() holds up the page's handler until the dialog is answered, so the text of "r" is set
  // only after accept_alert() or dismiss_alert().
  s().find(By::id("c")).click();
  EXPECT_EQ(s().alert_text(), "sure?");
  s().accept_alert();
  EXPECT_EQ(s().find(By::id("r")).text(), "yes");
  s().find(By::id("c")).click();
  s().dismiss_alert();
  EXPECT_EQ(s().find(By::id("r")).text(), "no");
  EXPECT_THROW(s().accept_alert(), NoSuchAlertError);
}

TEST_F(SessionTest, WindowHandles) {
  open("<p>w</p>");
  std::string h = s().window_handle();
  auto all = s().window_handles();
  ASSERT_FALSE(all.empty());
  EXPECT_NE(std::find(all.begin(), all.end(), h), all.end());
  s().switch_to_window(h);
  EXPECT_EQ(s().window_handle(), h);
}

TEST_F(SessionTest, WaitSeesLateElementsAndTimesOut) {
  open(R"(<script>setTimeout(() => { const d = document.createElement('div'); d.id = 'late';
          d.textContent = 'here'; document.body.appendChild(d); }, 300);</script>)");
  // find() throws until the script has added the element after 300 ms, and the wait tries again.
  // The optional gives the wait something to test for success; value() then unwraps the element.
  Element late =
      Wait(5).until([&] { return std::optional<Element>(s().find(By::id("late"))); }).value();
  EXPECT_EQ(late.text(), "here");
  int looks = 0;
  // Even with no time to wait, the condition is tried once before the timeout is raised.
  EXPECT_THROW(Wait(0).until([&] {
    ++looks;
    return false;
  }),
               TimeoutError);
  EXPECT_EQ(looks, 1);
}

TEST(ChromeDriverServiceSignals, DriverStartsWithDefaultSignalsWhateverItsCallerBlocks) {
  // The remote agent blocks these on its threads while it waits for Ctrl+C.
  sigset_t blocked, old;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old), 0);
  {
    ChromeDriverService service(find_on_path("chromedriver"));
    // On Linux SIGTERM is 15 and SIGINT is 2, so the bits are 0x4000 and 0x2 and the mask is
    // 0x4002. Other signals are left out of the check.
    const auto term_and_int = testing::signal_bit(SIGTERM) | testing::signal_bit(SIGINT);
    EXPECT_EQ(testing::proc_signal_mask(service.pid(), "SigBlk") & term_and_int, 0u);
    EXPECT_EQ(testing::proc_signal_mask(service.pid(), "SigIgn") & term_and_int, 0u);
  }
  // Restores the test thread's mask after the service has gone out of scope, so later tests do not
  // start processes with these signals blocked.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// A ChromeDriver profile (its own "scoped_dir", no --user-data-dir) and Chrome's socket folder
// stay in the driver's private temporary folder and go with it, also under a temporary folder
// too deep for Chrome's socket path.
TEST(ChromeTemporaryFiles, NothingIsLeftInTheTemporaryFolderAfterQuit) {
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer from getenv. Afterwards the pointer serves
  // only to tell whether the variable was set.
  const std::string before = saved ? saved : "";
  // Depth 0 uses the temporary folder itself, 80 adds a folder name of 80 characters. Linux allows
  // a Unix socket path only 108 bytes, which the longer one leaves little room for.
  for (std::size_t depth : {0u, 80u}) {
    testing::TempDir tmp;
    std::filesystem::path deep = tmp.path() / std::string(depth, 'd');
    std::filesystem::create_directories(deep);
    ::setenv("TMPDIR", deep.c_str(), 1);
    ChromeOptions options = testing::test_chrome_options("");
    // Relies on --user-data-dir being the last argument that test_chrome_options() adds.
    options.args.pop_back();  // no --user-data-dir: ChromeDriver makes the profile
    std::filesystem::path profile;
    {
      auto session = start_chrome(find_on_path("chromedriver"), options);
      // Kept outside the block because the session is gone by the time the folder is checked.
      profile = session->profile_dir();
      EXPECT_FALSE(profile.empty()) << depth;
      session->navigate("data:text/html,<input id=x>");
      session->find(By::id("x")).send_keys("typed@example.com");
      session->quit();
    }
    EXPECT_FALSE(std::filesystem::exists(profile)) << profile;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(deep))
      left.push_back(entry.path().filename().string());
    // left.front() is evaluated only when the check fails, that is when the list has an entry.
    EXPECT_TRUE(left.empty()) << depth << ": " << left.front();
    // Unsets the variable if it was not set before; an empty TMPDIR would not be the same thing.
    saved ? ::setenv("TMPDIR", before.c_str(), 1) : ::unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace kestrano::webdriver
