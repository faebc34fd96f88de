// The input layer against a stand-in driver: which requests each answer of the page and the
// driver leads to, the one-time fallback without the DevTools endpoint, and a click that fails
// after the button went down.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "webdriver/errors.h"
#include "webdriver/input.h"
#include "webdriver/keys.h"
#include "webdriver/session.h"

namespace kestrano::webdriver {
namespace {

using nlohmann::json;

// Answers the commands the input layer sends and logs them as "METHOD path [cdp command]".
class InputDriver {
 public:
  // Routes and logger are registered before the listening thread starts, and the port is bound
  // before that too, so url() is usable as soon as the constructor returns. The browser name is
  // echoed in the session's capabilities, which lets a test pose as another browser.
  explicit InputDriver(std::string browser = "chrome") : browser_(std::move(browser)) {
    server_.Post("/session", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          json({{"value", {{"sessionId", "s1"}, {"capabilities", {{"browserName", browser_}}}}}})
              .dump(),
          "application/json");
    });
    // Gives the same answer to every script, whatever its text. The test thus decides what the
    // page "said", and the answer stays until page_answers() replaces it.
    server_.Post("/session/s1/execute/sync",
                 [this](const httplib::Request&, httplib::Response& res) {
                   std::lock_guard lock(mutex_);
                   res.set_content(json({{"value", page_answer_}}).dump(), "application/json");
                 });
    // Handlers run on the server's threads while the test thread changes the settings, hence the
    // lock. The body is stored before the outcome is chosen, so cdp() also lists commands that
    // were refused.
    server_.Post("/session/s1/goog/cdp/execute", [this](const httplib::Request& req,
                                                        httplib::Response& res) {
      std::lock_guard lock(mutex_);
      const json body = json::parse(req.body);
      // For a mouse press this is "Input.dispatchMouseEvent mousePressed", so fail_on() can match
      // either the command or the event type.
      const std::string what = body.value("cmd", "") + " " + body["params"].value("type", "");
      cdp_.push_back(body);
      // A missing endpoint wins over fail_on(). The two failures differ on purpose: "unknown
      // command" means the driver lacks the endpoint, "unknown error" means that one command
      // failed.
      if (!has_devtools_) {
        res.status = 404;
        res.set_content(R"({"value":{"error":"unknown command","message":"unknown command"}})",
                        "application/json");
      } else if (!fail_on_.empty() && what.find(fail_on_) != std::string::npos) {
        res.status = 500;
        res.set_content(R"({"value":{"error":"unknown error","message":"renderer gone"}})",
                        "application/json");
      } else {
        res.set_content(R"({"value":{}})", "application/json");
      }
    });
    // The W3C element commands succeed without doing anything; a test only looks at whether they
    // were sent. "e1" is the one element this driver knows.
    for (const char* tail : {"/click", "/value", "/clear"})
      server_.Post(std::string("/session/s1/element/e1") + tail,
                   [](const httplib::Request&, httplib::Response& res) {
                     res.set_content(R"({"value":null})", "application/json");
                   });
    server_.Delete("/session/s1", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"value":null})", "application/json");
    });
    // One logger for all routes keeps the requests in a single sequence, so a test can compare the
    // order across endpoints.
    server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      std::string line = req.method + " " + req.path;
      if (req.path.ends_with("/cdp/execute")) {
        const json body = json::parse(req.body);
        // The type is empty for commands that have none, which leaves a trailing space, as in
        // "Input.insertText ".
        line += " " + body.value("cmd", "") + " " + body["params"].value("type", "");
      }
      if (req.path.ends_with("/value")) line += " " + json::parse(req.body).value("text", "");
      log_.push_back(line);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() makes listen_after_bind() return so that join() can finish. The thread uses the other
  // members and must have ended before they are destroyed.
  ~InputDriver() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void page_answers(json answer) {
    std::lock_guard lock(mutex_);
    page_answer_ = std::move(answer);
  }
  void without_devtools() {
    std::lock_guard lock(mutex_);
    has_devtools_ = false;
  }
  void fail_on(std::string what) {
    std::lock_guard lock(mutex_);
    fail_on_ = std::move(what);
  }
  // Requests after the session was made, and forgets them.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // Compares the whole line, so only the creation of the session is dropped and paths below
    // "/session/s1" stay.
    for (const auto& l : log_)
      if (l != "POST /session") out.push_back(l);
    log_.clear();
    return out;
  }
  // Copies the full command bodies since the driver was made. take() does not reset them, unlike
  // the log.
  std::vector<json> cdp() {
    std::lock_guard lock(mutex_);
    return cdp_;
  }

 private:
  std::string browser_;
  httplib::Server server_;
  std::mutex mutex_;
  json page_answer_ = json::object();
  bool has_devtools_ = true;
  std::string fail_on_;
  std::vector<std::string> log_;
  std::vector<json> cdp_;
  int port_ = 0;
  std::thread thread_;
};

const std::string kScript = "POST /session/s1/execute/sync";
const std::string kW3cClick = "POST /session/s1/element/e1/click";
const std::string kCdp = "POST /session/s1/goog/cdp/execute ";

using Lines = std::vector<std::string>;

TEST(InputMode, ParsesTheTwoNamesOnly) {
  EXPECT_EQ(parse_input_mode("devtools"), InputMode::devtools);
  // Case and surrounding spaces are ignored, while an unknown or empty name gives no mode instead
  // of a default.
  EXPECT_EQ(parse_input_mode(" WebDriver "), InputMode::webdriver);
  EXPECT_EQ(parse_input_mode("w3c"), std::nullopt);
  EXPECT_EQ(parse_input_mode(""), std::nullopt);
}

TEST(DevToolsClick, ThePagesAnswerDecidesWhatIsSent) {
  struct Case {
    const char* name;
    json answer;
    Lines sent;
  };
  // A point leads to move, press and release. A "delegate" answer, or one that is no object at
  // all, hands the click to the driver's own W3C command after the one script.
  const Case cases[] = {
      {"clear point",
       {{"x", 12.5}, {"y", 40}},
       {kScript, kCdp + "Input.dispatchMouseEvent mouseMoved",
        kCdp + "Input.dispatchMouseEvent mousePressed",
        kCdp + "Input.dispatchMouseEvent mouseReleased"}},
      {"native list option", {{"delegate", "list option"}}, {kScript, kW3cClick}},
      {"unreadable answer", nullptr, {kScript, kW3cClick}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new driver and session for each case, so neither the log nor a fallback carries over.
    InputDriver driver;
    Session s(driver.url(), json::object());
    driver.page_answers(c.answer);
    Input(s, InputMode::devtools).click(Element(&s, "e1"));
    EXPECT_EQ(driver.take(), c.sent);
  }
  InputDriver driver;
  Session s(driver.url(), json::object());
  driver.page_answers({{"x", 12.5}, {"y", 40}});
  Input(s, InputMode::devtools).click(Element(&s, "e1"));
  const auto events = driver.cdp();
  ASSERT_EQ(events.size(), 3u);
  // The whole object is compared, so an additional or missing field fails too. JSON numbers
  // compare by value: 40 and 40.0 are equal.
  EXPECT_EQ(events[1]["params"], json({{"type", "mousePressed"},
                                       {"x", 12.5},
                                       {"y", 40},
                                       {"button", "left"},
                                       {"buttons", 1},
                                       {"clickCount", 1}}));
}

TEST(DevToolsClick, CoveredOrUnusableElementsRaiseTheW3cErrorsAndNothingIsPressed) {
  InputDriver driver;
  Session s(driver.url(), json::object());
  Input input(s, InputMode::devtools);
  // The answer holds a point as well as "covered"; the cover must win, and the point serves only
  // for the message.
  driver.page_answers(
      {{"covered", "<div id=\"veil\">"}, {"element", "<button id=\"go\">"}, {"x", 5}, {"y", 6}});
  try {
    input.click(Element(&s, "e1"));
    ADD_FAILURE() << "no error for a covered element";
  } catch (const ElementClickInterceptedError& e) {
    EXPECT_EQ(std::string(e.what()),
              "element click intercepted: Element <button id=\"go\"> is not clickable at point "
              "(5.000000, 6.000000). Other element would receive the click: <div id=\"veil\">");
  }
  driver.page_answers({{"hidden", "element is disabled"}});
  EXPECT_THROW(input.click(Element(&s, "e1")), ElementNotInteractableError);
  // One script for each click and nothing else: both errors come from the page's answer, without a
  // mouse event or a W3C click to provoke them.
  EXPECT_EQ(driver.take(), (Lines{kScript, kScript}));
}

TEST(DevToolsClick, AFailureOnceTheButtonWentDownCountsAsPressed) {
  struct Case {
    const char* failing;
    bool uncertain;  // else ChromeDriver's click is used instead
  };
  // After a failed move nothing has been pressed, so a W3C click can safely replace it. Once the
  // press was sent, the page may have seen it even though the driver reported an error, and a
  // second click could act twice.
  for (const Case& c :
       {Case{"mouseMoved", false}, Case{"mousePressed", true}, Case{"mouseReleased", true}}) {
    SCOPED_TRACE(c.failing);
    InputDriver driver;
    Session s(driver.url(), json::object());
    driver.page_answers({{"x", 1}, {"y", 2}});
    driver.fail_on(c.failing);
    if (c.uncertain)
      EXPECT_THROW(Input(s, InputMode::devtools).click(Element(&s, "e1")), ClickUncertainError);
    else
      EXPECT_NO_THROW(Input(s, InputMode::devtools).click(Element(&s, "e1")));
    const Lines sent = driver.take();
    // Never a second press: the W3C click follows only a failed move.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kW3cClick), c.uncertain ? 0 : 1);
  }
}

TEST(DevToolsInput, DriverWithoutTheEndpointIsAskedOnceThenW3cInputIsUsed) {
  InputDriver driver;
  // Set before the session exists, yet the session still starts out believing in the endpoint. It
  // learns otherwise only from the first refused command.
  driver.without_devtools();
  Session s(driver.url(), json::object());
  Input input(s, InputMode::devtools);
  Element e(&s, "e1");
  driver.page_answers({{"x", 1}, {"y", 2}});
  input.click(e);
  // The finding is kept in the session, and the Input made for DevTools now reports the W3C mode.
  EXPECT_FALSE(s.devtools_available());
  EXPECT_EQ(input.mode(), InputMode::webdriver);
  input.click(e);
  input.type(e, "abc");
  input.clear_by_keys(e);
  const Lines sent = driver.take();
  // The first click costs a script and one refused move before it falls back. The second goes
  // straight to the W3C command. The last line selects everything and then sends U+E003,
  // WebDriver's code for Backspace, here as its UTF-8 bytes ee 80 83.
  const Lines expected = {
      kScript,
      kCdp + "Input.dispatchMouseEvent mouseMoved",
      kW3cClick,
      kW3cClick,
      "POST /session/s1/element/e1/value abc",
      "POST /session/s1/element/e1/value " + select_all_chord() + "\xee\x80\x83"};
  EXPECT_EQ(sent, expected);
  // Throws without sending a request, which is why the driver still counts just the one refused
  // command below.
  EXPECT_THROW(s.cdp("Input.insertText", {{"text", "x"}}), DevToolsUnavailableError);
  EXPECT_EQ(driver.cdp().size(), 1u);
}

TEST(DevToolsInput, WebDriverModeAndOtherBrowsersNeverUseTheEndpoint) {
  struct Case {
    const char* browser;
    InputMode wanted;
  };
  // The first case avoids the endpoint by choice, the second because the browser is not Chrome
  // although DevTools input was asked for.
  for (const Case& c :
       {Case{"chrome", InputMode::webdriver}, Case{"firefox", InputMode::devtools}}) {
    SCOPED_TRACE(c.browser);
    InputDriver driver(c.browser);
    Session s(driver.url(), json::object());
    driver.page_answers(true);
    Input input(s, c.wanted);
    Element e(&s, "e1");
    input.click(e);
    input.type(e, "abc");
    input.press(e, Key::tab);
    input.clear_by_keys(e);
    EXPECT_TRUE(driver.cdp().empty());
    // Four actions, four requests: in this mode no page script runs ahead of the W3C command.
    EXPECT_EQ(driver.take().size(), 4u);
  }
}

TEST(DevToolsInput, TypingGoesToTheFocusedElementOrThroughW3c) {
  InputDriver driver;
  Session s(driver.url(), json::object());
  Input input(s, InputMode::devtools);
  Element e(&s, "e1");
  driver.page_answers(true);  // the element holds the focus
  input.type(e, "陳 350");
  driver.page_answers(false);  // it would not take it: the W3C command focuses it itself
  input.type(e, "x");
  // The script's answer picks the path: true leads to one insertText with the complete text, false
  // to the element's value command. The script itself runs both times.
  EXPECT_EQ(driver.take(), (Lines{kScript, kCdp + "Input.insertText ", kScript,
                                  "POST /session/s1/element/e1/value x"}));
  EXPECT_EQ(driver.cdp().at(0)["params"], json({{"text", "陳 350"}}));
}

}  // namespace
}  // namespace kestrano::webdriver
