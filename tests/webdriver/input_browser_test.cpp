// DevTools input against headless Chromium: where clicks land (scrolled, covered, inside nested
// frames), typing and key events, and the same operations in W3C mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "webdriver/chrome_fixture.h"
#include "webdriver/input.h"
#include "webdriver/page_server.h"
#include "webdriver/wait.h"

namespace kestrano::webdriver {
namespace {

using nlohmann::json;
using testing::PageServer;
using testing::SharedChrome;

// Every click records what it hit, whether the browser made the event and where it was.
constexpr const char* kRecorder = R"(<script>
window.hits = [];
document.addEventListener('click', (e) => hits.push(
    {id: e.target.id, trusted: e.isTrusted, x: e.clientX, y: e.clientY}), true);
</script>)";

// Each test publishes its HTML on the server, loads it into the browser session it shares with the
// other tests, and then asks the page itself which clicks it saw. The click events recorded in the
// page are the evidence, so a click that went to the wrong place shows up even when the call
// reported no error.
class InputTest : public ::testing::Test {
 protected:
  // A function-local static: the server starts on first use and keeps its port until the process
  // ends, so a URL written into an iframe stays valid.
  static PageServer& server() {
    static PageServer s;
    return s;
  }
  Session& s() { return SharedChrome::session(); }
  Input devtools() { return Input(s(), InputMode::devtools); }
  // Publishes without navigating, which lets a test build the innermost page first and put its URL
  // into the page around it. The recorder follows the body, so scripts in the body run before
  // window.hits exists.
  std::string page(const std::string& path, const std::string& body) {
    return server().put(path, "<!doctype html><html><head><meta charset='utf-8'></head><body>" +
                                  body + kRecorder + "</body></html>");
  }
  // Leaves any frame an earlier test entered, so that lookups after the navigation start from the
  // top document.
  void open(const std::string& path, const std::string& body) {
    s().switch_to_default_content();
    s().navigate(page(path, body));
  }
  // Reads the array of the frame that is currently selected. Each framed page carries its own
  // recorder, so the answer changes with switch_to_frame.
  json hits() { return s().execute("return window.hits;"); }
};

TEST_F(InputTest, ClickScrollsToTheElementAndIsTrustedBrowserInput) {
  open("/far", R"(<div style="height:3000px"></div><button id="far">far</button>)");
  Input input = devtools();
  ASSERT_EQ(input.mode(), InputMode::devtools);
  Element far = s().find(By::id("far"));
  // Taken after find(), so the lookup is not part of the difference.
  const auto before = s().commands_sent();
  input.click(far);
  // One page script and three mouse events: the DevTools path, not ChromeDriver's click.
  EXPECT_EQ(s().commands_sent() - before, 4u);
  const json h = hits();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["id"], "far");
  EXPECT_TRUE(h[0]["trusted"].get<bool>());
}

TEST_F(InputTest, CoveredElementIsInterceptedNamingTheCoverAndNothingIsClicked) {
  open("/veiled", R"(<button id="under" style="margin:40px">under</button>
      <div id="veil" class="MuiBackdrop-root" style="position:fixed;inset:0;z-index:5"></div>)");
  try {
    devtools().click(s().find(By::id("under")));
    FAIL() << "a covered button was clicked";
  } catch (const ElementClickInterceptedError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("Other element would receive the click: <div id=\"veil\" "
                           "class=\"MuiBackdrop-root\">"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("<button id=\"under\">"), std::string::npos) << message;
  }
  // Has to come before the next open(): a new page starts with a new, empty window.hits.
  EXPECT_TRUE(hits().empty());
  // A hidden box and a disabled button are not clicked either.
  open("/unusable", R"(<button id="gone" style="display:none">x</button>
      <button id="off" disabled>y</button>)");
  EXPECT_THROW(devtools().click(s().find(By::id("gone"))), ElementNotInteractableError);
  EXPECT_THROW(devtools().click(s().find(By::id("off"))), ElementNotInteractableError);
  EXPECT_TRUE(hits().empty());
}

TEST_F(InputTest, ClickInsideNestedFramesLandsOnTheFramedButton) {
  // Borders, padding and margins move each frame; a decoy sits where a click that ignored the
  // offsets would land.
  const std::string inner = page("/inner", R"(<button id="deep" style="margin:30px 0 0 50px;
      width:80px;height:30px">deep</button>)");
  const std::string middle =
      page("/middle", R"(<iframe id="g" src=")" + inner + R"(" style="margin:20px;border:7px solid;
      padding:5px;width:300px;height:200px"></iframe>)");
  // The button's centre is at about (98, 53) in its own frame, and in the outer page that point
  // lies on the 200 by 120 decoy. With the offsets added, x becomes 150 + 3 + 8 + 20 + 7 + 5 + 98
  // = 291, well clear of it.
  open("/outer", R"(<button id="decoy" style="position:absolute;left:0;top:0;width:200px;
      height:120px">decoy</button><iframe id="f" src=")" +
                     middle + R"(" style="position:absolute;left:150px;top:90px;border:3px solid;
      width:420px;height:320px"></iframe>)");
  // All three pages come from one server and so share an origin, which is what lets this script
  // reach through contentDocument. Until both frames have their content it returns false, and the
  // wait asks again.
  Wait(5).until([&] {
    return s()
        .execute(R"(const g = document.getElementById('f').contentDocument.getElementById('g');
            return !!g && !!g.contentDocument.getElementById('deep');)")
        .get<bool>();
  });
  // The order matters: find() searches the selected frame, so "g" can only be found once "f" has
  // been entered.
  s().switch_to_frame(s().find(By::id("f")));
  s().switch_to_frame(s().find(By::id("g")));
  Element deep = s().find(By::id("deep"));
  const auto before = s().commands_sent();
  devtools().click(deep);
  // The same four commands as in a page without frames, so working out the frame offsets may not
  // cost further requests.
  EXPECT_EQ(s().commands_sent() - before, 4u);
  const json h = hits();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["id"], "deep");
  EXPECT_TRUE(h[0]["trusted"].get<bool>());
  // The centre of the button in its own frame's coordinates.
  EXPECT_NEAR(h[0]["x"].get<double>(), 8 + 50 + 40, 1.5);
  s().switch_to_default_content();
  EXPECT_TRUE(hits().empty());  // the decoy saw nothing
}

TEST_F(InputTest, FrameCoveredByItsParentsOverlayIsIntercepted) {
  const std::string inner = page("/framed", R"(<button id="in">in</button>)");
  // The veil belongs to the outer page. Within the frame's own document nothing covers the button,
  // so a check made there alone would call it clear.
  open("/frame-veiled", R"(<iframe id="f" src=")" + inner + R"("></iframe>
      <div id="veil" style="position:fixed;inset:0;z-index:5"></div>)");
  Wait(5).until([&] {
    return s()
        .execute("return !!document.getElementById('f').contentDocument.getElementById('in');")
        .get<bool>();
  });
  s().switch_to_frame(s().find(By::id("f")));
  EXPECT_THROW(devtools().click(s().find(By::id("in"))), ElementClickInterceptedError);
  EXPECT_TRUE(hits().empty());
}

TEST_F(InputTest, TypingKeysAndClearingInBothModes) {
  for (InputMode mode : {InputMode::devtools, InputMode::webdriver}) {
    SCOPED_TRACE(mode == InputMode::devtools ? "devtools" : "webdriver");
    // The handler returns false to stop the form from navigating, otherwise window.sent would be
    // lost with the page. Opening the page again for each mode also resets the value and the
    // recorded events.
    open("/typing", R"(<input id="t" value="old value"><input id="next">
        <form onsubmit="window.sent = document.getElementById('t').value; return false;">
        <input id="enter"></form>
        <script>window.events = []; for (const t of ['keydown', 'input'])
          document.getElementById('t').addEventListener(t, (e) => events.push(t));</script>)");
    Input input(s(), mode);
    Element t = s().find(By::id("t"));
    input.click(t);
    input.clear_by_keys(t);
    EXPECT_EQ(t.property_text("value"), "");
    input.type(t, "Chen 陳 O'Neil");
    EXPECT_EQ(t.property_text("value"), "Chen 陳 O'Neil");
    // Typing goes to the element asked for even when another field has the focus.
    s().execute("document.getElementById('next').focus();");
    input.type(t, "!");
    EXPECT_EQ(t.property_text("value"), "Chen 陳 O'Neil!");
    EXPECT_EQ(s().find(By::id("next")).property_text("value"), "");
    input.press(t, Key::tab);
    EXPECT_EQ(s().execute("return document.activeElement.id;"), "next");
    // The focus is on "next" after the tab, so press() has to bring it back to t before the key
    // can remove the "!".
    input.press(t, Key::backspace);
    EXPECT_EQ(t.property_text("value"), "Chen 陳 O'Neil");
    // This field is alone in a form without a submit button, the case in which HTML lets Enter
    // submit the form.
    Element enter = s().find(By::id("enter"));
    input.press(enter, Key::enter);
    EXPECT_EQ(s().execute("return window.sent;"), "Chen 陳 O'Neil");
    // The page saw key and input events, as from a keyboard.
    const json events = s().execute("return window.events;");
    // Only presence is checked, not a count: in DevTools mode text is inserted as a whole, so
    // keydown events need not match the characters typed.
    EXPECT_NE(std::find(events.begin(), events.end(), "keydown"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "input"), events.end());
  }
}

}  // namespace
}  // namespace kestrano::webdriver
