// The session's own DevTools socket: finding the page's target, opening it, giving it up.
#include "core/logging.h"
#include "webdriver/devtools_script.h"
#include "core/text.h"
#include "webdriver/devtools_channel.h"
#include "webdriver/session.h"

namespace kestrano::webdriver {

using nlohmann::json;

namespace {

// W3C element location in the page: CSS, tag name and XPath, from the document or an element.
constexpr const char* kFind = R"JS(
const [using, value, root] = arguments;
const base = root || document;
try {
  if (using === 'css selector') return Array.from(base.querySelectorAll(value));
  if (using === 'tag name') return Array.from(base.getElementsByTagName(value));
  const found = document.evaluate(value, base, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
  const out = [];
  for (let i = 0; i < found.snapshotLength; ++i) {
    const n = found.snapshotItem(i);
    if (n.nodeType !== 1) return {invalid: 'the expression selects something other than elements'};
    out.push(n);
  }
  return out;
} catch (e) {
  return {invalid: String(e && e.message || e)};
}
)JS";

}  // namespace

std::optional<DevToolsPath> parse_devtools_path(std::string_view text) {
  const std::string word = core::text::ascii_lower(core::text::trim(text));
  if (word == "direct") return DevToolsPath::direct;
  if (word == "driver") return DevToolsPath::driver;
  return std::nullopt;
}

DevToolsPath Session::devtools_path() const {
  return wanted_path_ == DevToolsPath::direct && devtools_available_ && !channel_given_up_
             ? DevToolsPath::direct
             : DevToolsPath::driver;
}

void Session::give_up_channel(const std::string& why) {
  channel_.reset();
  if (channel_given_up_) return;
  channel_given_up_ = true;
  logging::get(logging::DRIVER)
      ->info("DevTools calls go through the driver for the rest of this session: {}", why);
}

std::unique_ptr<DevToolsChannel> Session::connect_channel() {
  const json options = capabilities_.value("goog:chromeOptions", json::object());
  const auto where = loopback_address(options.value("debuggerAddress", ""));
  if (!where) throw DevToolsChannelError("Chrome's DevTools address is not on loopback", false);
  if (window_.empty()) window_ = window_handle();

  // The target list says which socket belongs to the session's window; the address of the
  // socket is built here, so that only the loopback port Chrome gave is ever dialled.
  HttpClient lister(HttpTimeouts{2000, 5000, 5000});
  const std::string base = "http://" + where->first + ":" + where->second;
  const json targets = json::parse(lister.get(base + "/json/list").body, nullptr, false);
  if (!targets.is_array()) throw DevToolsChannelError("Chrome gave no list of pages", false);
  for (const auto& t : targets) {
    if (!t.is_object() || t.value("id", "") != window_ || !t.contains("webSocketDebuggerUrl"))
      continue;
    auto channel = std::make_unique<DevToolsChannel>(
        "ws://" + where->first + ":" + where->second + "/devtools/page/" + window_,
        DevToolsChannel::Timeouts{});
    channel->follow_page();
    return channel;
  }
  throw DevToolsChannelError("the session's page is not in Chrome's list", false);
}

DevToolsChannel* Session::channel() {
  if (devtools_path() != DevToolsPath::direct || id_.empty()) return nullptr;
  if (channel_ && !channel_->is_open()) {
    channel_.reset();
    if (channel_reopened_) {
      give_up_channel("the socket closed twice");
      return nullptr;
    }
    channel_reopened_ = true;
  }
  if (!channel_) {
    try {
      channel_ = connect_channel();
    } catch (const WebDriverError& e) {
      give_up_channel(e.what());
      return nullptr;
    }
  }
  // A page being left, or stopped by a native dialog: the driver answers, as it always has.
  if (!channel_->settle(std::chrono::seconds(10)) || channel_->dialog_open() ||
      !channel_->is_open())
    return nullptr;
  return channel_.get();
}


std::optional<json> Session::direct_script(std::string_view script, const json& args) {
  if (frame_depth_ != 0) return std::nullopt;
  DevToolsChannel* direct = channel();
  if (!direct) return std::nullopt;
  try {
    return run_page_script(*direct, script, args);
  } catch (const DevToolsChannelError& e) {
    if (e.sent()) throw;  // the script may have run: never run it twice
    return std::nullopt;
  }
}

std::optional<std::vector<Element>> Session::direct_find(const By& by, const Element* root) {
  if (by.strategy != "css selector" && by.strategy != "tag name" && by.strategy != "xpath")
    return std::nullopt;
  json args = json::array({by.strategy, by.value});
  if (root) args.push_back(root->ref());
  const auto found = direct_script(kFind, args);
  if (!found) return std::nullopt;
  if (found->is_object() && found->contains("invalid"))
    throw InvalidSelectorError("invalid selector",
                               "invalid selector: " + found->value("invalid", std::string()));
  return elements_from(*found);
}

}  // namespace kestrano::webdriver
