// WebDriver client pieces that need no browser: selectors, versions, error mapping, transport.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "support/scoped_env.h"
#include "webdriver/chrome.h"
#include "webdriver/errors.h"
#include "webdriver/http_client.h"
#include "webdriver/locator.h"
#include "webdriver/session.h"

namespace kestrano::webdriver {
namespace {

// Covers the client in two ways: tables of input and expected output for the pure functions, and
// real HTTP over loopback for Session and HttpClient. The session tests share FakeDriver, which
// runs an httplib server on its own thread: a test sets the canned element reply, calls find(),
// then checks the parsed id, the thrown type or a counter. FakeDriver is declared before the
// Session in each of them, so the server is still up while the Session is destroyed. The
// HttpClient tests use a bare server or a closed port instead.
TEST(Locator, IdAndNameBecomeEscapedCss) {
  // A CSS identifier cannot start with a digit, so such a digit is written as its hex code point:
  // '1' is 0x31 and "1st" becomes "\31 st". The space ends the escape and is not part of the id;
  // without it, following hex digits would be read into the code. The newline in a quoted name
  // becomes "\a " by the same rule.
  struct Case {
    By by;
    std::string css;
  } cases[] = {
      {By::id("email"), "#email"},
      {By::id("a:b.c"), "#a\\:b\\.c"},
      {By::id("1st"), "#\\31 st"},
      {By::id("-9x"), "#-\\39 x"},
      {By::id("-"), "#\\-"},
      {By::id("帳號"), "#帳號"},
      {By::name("password"), "[name=\"password\"]"},
      {By::name("a\"b\\c"), "[name=\"a\\\"b\\\\c\"]"},
      {By::name("line\nbreak"), "[name=\"line\\a break\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    // W3C WebDriver has no id or name strategy, so both have to travel as CSS selectors.
    EXPECT_EQ(c.by.strategy, "css selector");
    EXPECT_EQ(c.by.value, c.css);
  }
  EXPECT_EQ(By::xpath("//a").strategy, "xpath");
  EXPECT_EQ(By::tag("input").strategy, "tag name");
}

// A run of numbers counts as a whole or not at all: "1.2.3.4.5" has five parts and is skipped
// rather than cut to four, so the search goes on to "7.8.9". "12.3" has too few parts and gives
// the empty string, the same result as empty input.
TEST(BrowserVersion, TakesFirstDottedNumberOfThreeOrFourParts) {
  struct Case {
    const char* text;
    const char* version;
  } cases[] = {
      {"Chromium 156.0.8078.149 built on Debian GNU/Linux 12 (bookworm)\n", "156.0.8078.149"},
      {"Google Chrome 120.0.6099.109 \n", "120.0.6099.109"},
      {"ChromeDriver 120.0.6099.71 (abc-refs/branch-heads/6099@{#1})", "120.0.6099.71"},
      {"Chrome 12.3", ""},
      {"v1.2.3.4.5 then 7.8.9", "7.8.9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_version(c.text), c.version) << c.text;
}

// True when throw_for_code throws an E that still carries the code and the 404 it was given. The
// catch is by reference, so a type derived from E matches too; asking for WebDriverError therefore
// does not by itself prove that no narrower type was thrown.
template <typename E>
bool throws_as(const std::string& code) {
  try {
    throw_for_code(code, "m", 404);
  } catch (const E& e) {
    return e.code() == code && e.http_status() == 404;
  } catch (...) {
  }
  // Reached when nothing was thrown or when another type was swallowed above, which lets a test
  // expect false without the exception escaping.
  return false;
}

TEST(Errors, W3cCodesMapToTypedErrors) {
  EXPECT_TRUE(throws_as<NoSuchElementError>("no such element"));
  EXPECT_TRUE(throws_as<StaleElementReferenceError>("stale element reference"));
  EXPECT_TRUE(throws_as<ElementClickInterceptedError>("element click intercepted"));
  EXPECT_TRUE(throws_as<ElementNotInteractableError>("element not interactable"));
  EXPECT_TRUE(throws_as<TimeoutError>("timeout"));
  EXPECT_TRUE(throws_as<TimeoutError>("script timeout"));
  EXPECT_TRUE(throws_as<NoSuchAlertError>("no such alert"));
  EXPECT_TRUE(throws_as<InvalidSessionIdError>("invalid session id"));
  EXPECT_TRUE(throws_as<UnexpectedAlertOpenError>("unexpected alert open"));
  // An unknown code falls back to WebDriverError with its text kept, and the next check makes sure
  // it is not taken for a missing element.
  EXPECT_TRUE(throws_as<WebDriverError>("something new"));
  EXPECT_FALSE(throws_as<NoSuchElementError>("something new"));
  try {
    throw_for_code("no such element", "m");
  } catch (const std::exception& e) {
    // The error is held through its std::exception base here, so the name has to come from the
    // dynamic type.
    EXPECT_EQ(error_type_name(e), "NoSuchElementError");
  }
}

// A stand-in driver: answers session creation and replies with whatever the test sets.
class FakeDriver {
 public:
  // Routes are registered and the port is bound before the thread starts, so url() is valid as
  // soon as the constructor returns.
  FakeDriver() {
    server_.Post("/session", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"value":{"sessionId":"s1","capabilities":{"browserName":"chrome"}}})",
                      "application/json");
    });
    server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      paths_.push_back(req.method + " " + req.path);
      // Each open TCP connection from the client has its own source port, so the number of
      // distinct ports stands for the number of connections.
      remotes_.insert(req.remote_port);
    });
    server_.Post("/session/s1/element", [this](const httplib::Request&, httplib::Response& res) {
      // Handlers run on the server's threads while the test thread calls reply(). The lock ends
      // with the handler, so the logger can take the same non-recursive mutex afterwards.
      std::lock_guard lock(mutex_);
      res.status = status_;
      res.set_content(reply_, "application/json");
    });
    // The server closes a connection once it has served this many requests. A low limit would
    // force the client to reconnect and spoil the check for a single connection.
    server_.set_keep_alive_max_count(1000);
    server_.Delete("/session/s1", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"value":null})", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() makes listen_after_bind() return, which lets join() finish. The join must come before
  // the members go: the thread uses server_, and destroying a joinable std::thread ends the
  // process.
  ~FakeDriver() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Sets status and body under one lock, so a request cannot see the new status with the old body.
  // The pair stays in force for every later find until it is replaced.
  void reply(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    reply_ = std::move(body);
  }
  std::size_t connections() {
    std::lock_guard lock(mutex_);
    return remotes_.size();
  }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  int status_ = 200;
  std::string reply_;
  std::vector<std::string> paths_;
  std::set<int> remotes_;
  int port_ = 0;
  std::thread thread_;
};

// Goes through a good reply, a W3C error and a body that is not JSON on one session, to show that
// no failure costs the connection.
TEST(SessionProtocol, ParsesElementsAndErrorsAndKeepsOneConnection) {
  FakeDriver driver;
  Session s(driver.url(), {{"browserName", "chrome"}});
  EXPECT_EQ(s.id(), "s1");
  // The long key is the web element identifier fixed by the W3C standard; the value under it is
  // the id that find() returns.
  driver.reply(200, R"({"value":{"element-6066-11e4-a52e-4f735466cecf":"e9"}})");
  EXPECT_EQ(s.find(By::id("x")).id(), "e9");
  driver.reply(404, R"({"value":{"error":"no such element","message":"gone","stacktrace":""}})");
  EXPECT_THROW(s.find(By::id("x")), NoSuchElementError);
  // A parse failure has to surface as WebDriverError, not as an exception of the JSON library.
  driver.reply(500, "not json");
  EXPECT_THROW(s.find(By::id("x")), WebDriverError);
  for (int i = 0; i < 20; ++i) {
    driver.reply(200, R"({"value":{"element-6066-11e4-a52e-4f735466cecf":"e1"}})");
    s.find(By::css("p"));
  }
  s.quit();
  EXPECT_FALSE(s.active());
  EXPECT_THROW(s.find(By::id("x")), InvalidSessionIdError);
  // One creation, 3 finds, 20 finds and one delete make 25 requests, all from the same client
  // port.
  EXPECT_EQ(driver.connections(), 1u);
}

TEST(SessionProtocol, CountsEveryRequestSentToTheDriver) {
  FakeDriver driver;
  Session s(driver.url(), {{"browserName", "chrome"}});
  EXPECT_EQ(s.commands_sent(), 1u);  // the session creation
  // A reader on another thread only ever sees the count grow.
  std::atomic<bool> done = false, shrank = false;
  // Reads the counter while the main thread sends commands, and remembers if a value is ever lower
  // than the one before it.
  std::thread reader([&] {
    std::uint64_t last = 0;
    while (!done) {
      std::uint64_t now = s.commands_sent();
      if (now < last) shrank = true;
      last = now;
    }
  });
  driver.reply(200, R"({"value":{"element-6066-11e4-a52e-4f735466cecf":"e1"}})");
  for (int i = 0; i < 30; ++i) s.find(By::css("p"));
  // Refused commands were sent too.
  driver.reply(404, R"({"value":{"error":"no such element","message":"gone"}})");
  EXPECT_THROW(s.find(By::id("x")), NoSuchElementError);
  // The flag must be set before the join, or the reader would loop forever. After the join, shrank
  // has its final value.
  done = true;
  reader.join();
  EXPECT_FALSE(shrank);
  // 1 creation + 30 finds + 1 find answered with 404 = 32.
  EXPECT_EQ(s.commands_sent(), 32u);
  s.quit();
  EXPECT_EQ(s.commands_sent(), 33u);  // the delete
  // A command refused locally after quit never reaches the driver.
  EXPECT_THROW(s.find(By::id("x")), InvalidSessionIdError);
  EXPECT_EQ(s.commands_sent(), 33u);
}

TEST(SessionProtocol, ObserverIsToldOfEveryRequestRefusedOnesToo) {
  FakeDriver driver;
  Session s(driver.url(), {{"browserName", "chrome"}});
  std::vector<std::string> told;
  s.set_command_observer([&](const CommandRecord& r) {
    // Cuts the base address off the URL because the port differs from run to run. The time is
    // checked only for its sign, as its value cannot be predicted; a negative one would add text
    // and fail the comparison.
    told.push_back(std::string(r.method) + " " + std::string(r.url).substr(driver.url().size()) +
                   " " + r.body.value("value", "") + (r.seconds >= 0 ? "" : " negative time"));
  });
  driver.reply(200, R"({"value":{"element-6066-11e4-a52e-4f735466cecf":"e1"}})");
  s.find(By::css("p"));
  driver.reply(404, R"({"value":{"error":"no such element","message":"gone"}})");
  EXPECT_THROW(s.find(By::css("q")), NoSuchElementError);
  // Removing the observer ends the reports, so the find for "r" must be missing from the list
  // below.
  s.set_command_observer(nullptr);
  driver.reply(200, R"({"value":{"element-6066-11e4-a52e-4f735466cecf":"e1"}})");
  s.find(By::css("r"));
  EXPECT_EQ(told,
            (std::vector<std::string>{"POST /session/s1/element p", "POST /session/s1/element q"}));
}

// An unset variable and an empty one both mean no log argument, so an empty value never yields a
// bare "--log-path=".
TEST(DriverLog, OnlyWhenAFileIsNamed) {
  struct Case {
    const char* value;
    std::vector<std::string> args;
  } cases[] = {
      {nullptr, {}},
      {"", {}},
      {"/tmp/driver.log", {"--log-path=/tmp/driver.log"}},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv env("KESTRANO_CHROMEDRIVER_LOG", c.value);
    EXPECT_EQ(driver_log_arguments(), c.args) << (c.value ? c.value : "unset");
  }
}

// The reply comes after 3 seconds and the bound is 2.9, so the test passes only if the client gave
// up by itself instead of waiting for the answer.
TEST(HttpClient, GivesUpWhenTheServerSendsNothing) {
  httplib::Server server;
  server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    res.set_content("late", "text/plain");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  HttpClient http(HttpTimeouts{1000, 1000, 0});
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(http.get("http://127.0.0.1:" + std::to_string(port) + "/slow"), HttpTransportError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
  server.stop();
  t.join();
}

// Relies on nothing listening on local port 1, so that the connection attempt itself fails.
TEST(HttpClient, RefusedConnectionIsATransportError) {
  HttpClient http(HttpTimeouts{500, 500, 1000});
  EXPECT_THROW(http.get("http://127.0.0.1:1/"), HttpTransportError);
}

}  // namespace
}  // namespace kestrano::webdriver
