// The lookups every portal page uses: first usable match, visibility, the signed-in tests,
// elements by id judged in the page, and the status form's frame.
#include <algorithm>

#include "core/text.h"
#include "portal/page_scripts.h"
#include "portal/portal_url.h"
#include "portal/session.h"
#include "webdriver/errors.h"

namespace kestrano::portal {

using nlohmann::json;
namespace wd = webdriver;

namespace {

// Id that marks the status form, looked for in the current document first and then inside each
// frame.
constexpr const char* kStatusList = "referralTrackingStatus";

// The first shown, enabled match, locator by locator, judged in the page in one command; a
// locator the page cannot evaluate (a bad XPath) is passed over. Same order and tests as
// asking the driver locator by locator, without a round trip per match.
const std::string kFirstUsable = std::string(SHOWN_SCRIPT) + R"JS(
const all = (using, value) => {
  if (using === 'css selector') return Array.from(document.querySelectorAll(value));
  if (using === 'tag name') return Array.from(document.getElementsByTagName(value));
  const found = document.evaluate(value, document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
  const out = [];
  for (let i = 0; i < found.snapshotLength; ++i) out.push(found.snapshotItem(i));
  return out;
};
for (const [using, value] of arguments[0]) {
  let found = [];
  try { found = all(using, value); } catch (e) { continue; }
  const usable = found.find((e) => e.nodeType === 1 && shown(e) && !e.matches(':disabled'));
  if (usable) return usable;
}
return null;
)JS";

// The strategies the page script can evaluate. Its helper treats whatever is neither CSS nor a tag
// name as XPath, so a list holding any other strategy must go to the driver instead.
bool judged_in_page(const By& by) {
  return by.strategy == "css selector" || by.strategy == "tag name" || by.strategy == "xpath";
}

// Ids can occur more than once on a page, so a hidden first copy does not hide a shown second one.
// The trailing null turns "no match" into an explicit empty answer.
const std::string kFirstShownById =
    std::string(SHOWN_SCRIPT) + "return byId(document, arguments[0]).find(shown) || null;";

}  // namespace

// Locator order outranks page order: a usable match of the second locator is returned only when
// the first has none. Gives nothing without a browser, for an empty list or when no match is
// usable.
std::optional<Element> Session::find_first(const Locators& locators) {
  if (!driver_) return std::nullopt;
  if (std::all_of(locators.begin(), locators.end(), judged_in_page)) {
    json pairs = json::array();
    for (const auto& by : locators) pairs.push_back({by.strategy, by.value});
    try {
      // The extra array makes the whole list of pairs the script's single argument, read there as
      // arguments[0].
      return driver_->execute_element(kFirstUsable, json::array({pairs}));
    } catch (const wd::WebDriverError& e) {
      logger_->debug("find_first in the page failed, asking locator by locator: {}", e.what());
    }
  }
  // Reached when a locator cannot be judged in the page or the script call failed. It costs a
  // round trip per test but keeps the same order.
  for (const auto& by : locators) {
    std::vector<Element> found;
    try {
      found = driver_->find_all(by);
    } catch (const wd::WebDriverError& e) {
      logger_->debug("find_first: {} failed: {}", by.value, e.what());
      // A locator the driver rejects counts as one without matches, so later locators still get
      // their turn.
      continue;
    }
    for (const auto& e : found) {
      try {
        if (e.is_displayed() && e.is_enabled()) return e;
      } catch (const wd::WebDriverError& err) {
        // An element that went stale or cannot be read is skipped like a hidden one.
        logger_->debug("find_first: state of a match unreadable: {}", err.what());
      }
    }
  }
  return std::nullopt;
}

// An element whose state cannot be read, for instance a stale one, counts as hidden.
bool Session::safe_is_displayed(const Element& element) {
  try {
    return element.is_displayed();
  } catch (const std::exception&) {
    return false;
  }
}

// Leans towards true: no browser, or an error while reading the page, counts as interrupted. The
// URL tests come first because they need no element lookups.
bool Session::session_interrupted() {
  if (!driver_) return true;
  try {
    const std::string url = driver_->current_url();
    // Compared with the origin of login.base_url, so a sign-in page on another host counts as
    // interrupted whatever its path.
    if (url_authority(url) != url_authority(portal_origin())) return true;
    // Lower-cased for a substring match: "/Account/Login" is caught by "login", and "/web/errors"
    // by "error".
    const std::string path = core::text::ascii_lower(url_path(url));
    for (const char* word : {"login", "signin", "sign-in", "error"})
      if (path.find(word) != std::string::npos) return true;
    for (const auto& e : driver_->find_all(By::css("input[type='password']")))
      if (safe_is_displayed(e)) return true;
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

// Signed in means no interruption, the exact dashboard path and a known marker in the page text. A
// single look without waiting; login() polls it.
bool Session::dashboard_ready() {
  if (session_interrupted()) return false;
  try {
    // Trailing slashes are dropped, so "/web/dashboard/" equals "/web/dashboard". Unlike the word
    // test in session_interrupted, this comparison is case-sensitive.
    std::string path = url_path(driver_->current_url());
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path != DASHBOARD_PATH) return false;
    // The address can already be right while the content is still loading, so a marker must also
    // appear in the body text.
    const std::string body = driver_->find(By::tag("body")).text();
    for (const auto& marker : DASHBOARD_MARKERS())
      if (body.find(marker) != std::string::npos) return true;
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

// Searches whichever document the driver is switched into, which lets callers use it inside a
// frame. Errors read as "not shown".
std::optional<Element> Session::visible_by_id(const std::string& id) {
  try {
    return driver_->execute_element(kFirstShownById, json::array({id}));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Failures are only logged, so error handlers can call this without raising a second exception.
void Session::safe_switch_to_default() {
  try {
    if (driver_) driver_->switch_to_default_content();
  } catch (const std::exception& e) {
    logger_->debug("switch to the top document failed: {}", e.what());
  }
}

// On true the driver stays inside the frame, and the caller has to return to the top document
// afterwards. False also covers a form already in the current document, where no switch is needed.
bool Session::enter_modal_iframe_if_any() {
  try {
    if (!driver_->find_all(By::id(kStatusList)).empty()) return false;
    auto frames = driver_->find_all(By::tag("iframe"));
    for (std::size_t i = 0; i < frames.size(); ++i) {
      try {
        driver_->switch_to_frame(frames[i]);
        if (!driver_->find_all(By::id(kStatusList)).empty()) {
          logger_->info("Stage 1 modal 在 iframe[{}] 內，已切入", i);
          return true;
        }
        // The remaining frame references belong to the outer document, so the driver must be back
        // there before the next switch.
        driver_->switch_to_default_content();
      } catch (const std::exception& e) {
        logger_->debug("iframe[{}] could not be searched: {}", i, e.what());
        // The failure may have come after the switch, leaving the driver inside the frame.
        safe_switch_to_default();
      }
    }
  } catch (const std::exception& e) {
    logger_->debug("looking for the status form's frame failed: {}", e.what());
  }
  return false;
}

}  // namespace kestrano::portal
