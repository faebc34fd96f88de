#include "webdriver/devtools_script.h"

#include <algorithm>
#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "webdriver/session.h"

namespace kestrano::webdriver {

using nlohmann::json;

namespace {

constexpr const char* kGroup = "kestrano-script";

// Where a result's elements wait for us between two commands: a name no page uses.
const std::string& stash_name() {
  static const std::string name = [] {
    std::random_device random;
    return "__kestrano_" + std::to_string(random()) + std::to_string(random());
  }();
  return name;
}

// The script runs as a function body, like ChromeDriver's; its result is turned into JSON in
// the page, with each element replaced by its place in a list kept under the stash name.
std::string wrapped(std::string_view script) {
  std::string out = R"JS(function() {
const args = Array.prototype.slice.call(arguments);
for (const a of args) if (a && a.nodeType && !a.isConnected) return {stale: true};
const fail = (e) => ({error: e && e.message !== undefined ? String(e.message) : String(e)});
const finish = (r) => {
  const nodes = [], seen = new Set();
  const walk = (v, depth) => {
    if (v === undefined || v === null || typeof v === 'function' || typeof v === 'symbol') return null;
    if (typeof v === 'number') return Number.isFinite(v) ? v : null;
    if (typeof v === 'bigint') return v.toString();
    if (typeof v !== 'object') return v;
    if (v.window === v || depth > 64 || seen.has(v)) return null;
    if (typeof v.nodeType === 'number') {
      if (v.nodeType !== 1) return null;
      nodes.push(v);
      return {')JS";
  out += ELEMENT_KEY;
  out += R"JS(': nodes.length - 1};
    }
    seen.add(v);
    let o;
    if (Array.isArray(v) || v instanceof NodeList || v instanceof HTMLCollection)
      o = Array.from(v, (x) => walk(x, depth + 1));
    else if (typeof v.toJSON === 'function') o = v.toJSON();
    else { o = {}; for (const k of Object.keys(v)) o[k] = walk(v[k], depth + 1); }
    seen.delete(v);
    return o;
  };
  const value = walk(r, 0);
  if (nodes.length)
    Object.defineProperty(globalThis, ')JS";
  out += stash_name();
  out += R"JS(', {value: nodes, configurable: true, writable: true});
  return {value: value, nodes: nodes.length};
};
let r;
try {
  r = (function() {
)JS";
  out += script;
  out += R"JS(
}).apply(null, args);
} catch (e) { return fail(e); }
if (r && typeof r.then === 'function') return Promise.resolve(r).then(finish, fail);
return finish(r);
})JS";
  return out;
}

// Whether an element reference is anywhere inside `v`.
bool holds_element(const json& v) {
  if (v.is_object()) {
    if (v.contains(ELEMENT_KEY)) return true;
    for (const auto& item : v) if (holds_element(item)) return true;
  } else if (v.is_array()) {
    for (const auto& item : v) if (holds_element(item)) return true;
  }
  return false;
}

bool is_element_ref(const json& v) {
  return v.is_object() && v.size() == 1 && v.contains(ELEMENT_KEY) && v[ELEMENT_KEY].is_string();
}

json evaluate_reply_value(const json& reply) {
  if (reply.contains("exceptionDetails")) {
    const json& d = reply["exceptionDetails"];
    std::string text = d.value("text", std::string("script failed"));
    if (d.contains("exception") && d["exception"].is_object())
      text = d["exception"].value("description", text);
    throw JavascriptError("javascript error", "javascript error: " + text);
  }
  const json result = reply.value("result", json::object());
  return result.value("value", json());
}

// Puts the element references in place of the indexes the page left in `value`.
void put_elements(json& value, const std::vector<std::string>& ids) {
  if (value.is_object()) {
    if (value.size() == 1 && value.contains(ELEMENT_KEY) && value[ELEMENT_KEY].is_number()) {
      const auto at = value[ELEMENT_KEY].get<std::size_t>();
      value = at < ids.size() ? json{{ELEMENT_KEY, ids[at]}} : json();
      return;
    }
    for (auto& item : value) put_elements(item, ids);
  } else if (value.is_array()) {
    for (auto& item : value) put_elements(item, ids);
  }
}

std::vector<std::string> stashed_element_ids(DevToolsChannel& channel, std::size_t count) {
  const json list = channel.call(
      "Runtime.evaluate",
      {{"expression", "(() => { const s = globalThis['" + stash_name() + "']; delete globalThis['" +
                          stash_name() + "']; return s; })()"},
       {"objectGroup", kGroup},
       {"returnByValue", false}});
  const std::string list_id = list.value("result", json::object()).value("objectId", "");
  if (list_id.empty()) throw JavascriptError("javascript error", "the result's elements are gone");
  const json props = channel.call("Runtime.getProperties",
                                   {{"objectId", list_id}, {"ownProperties", true}});
  std::vector<std::string> ids(count);
  for (const auto& p : props.value("result", json::array())) {
    const std::string name = p.value("name", "");
    std::size_t at = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), at).ec != std::errc() ||
        at >= count)
      continue;
    const std::string object = p.value("value", json::object()).value("objectId", "");
    if (object.empty()) continue;
    const json node = channel.call("DOM.describeNode", {{"objectId", object}});
    const long backend = node.value("node", json::object()).value("backendNodeId", 0L);
    ids[at] = element_id({channel.main_frame_id(), channel.main_loader_id(), backend});
  }
  return ids;
}

}  // namespace

std::optional<ElementIdParts> parse_element_id(std::string_view id) {
  const auto d = id.find(".d."), e = id.find(".e.");
  if (id.substr(0, 2) != "f." || d == std::string_view::npos || e == std::string_view::npos ||
      e < d)
    return std::nullopt;
  ElementIdParts parts{std::string(id.substr(2, d - 2)), std::string(id.substr(d + 3, e - d - 3))};
  const std::string_view node = id.substr(e + 3);
  if (std::from_chars(node.data(), node.data() + node.size(), parts.node).ptr !=
          node.data() + node.size() ||
      node.empty() || parts.frame.empty() || parts.document.empty())
    return std::nullopt;
  return parts;
}

std::string element_id(const ElementIdParts& parts) {
  return "f." + parts.frame + ".d." + parts.document + ".e." + std::to_string(parts.node);
}

std::optional<json> run_page_script(DevToolsChannel& channel, std::string_view script,
                                    const json& args) {
  if (!args.is_array() || channel.main_frame_id().empty()) return std::nullopt;
  // The page node behind each element argument (0 for a plain value).
  std::vector<long> nodes;
  for (const auto& arg : args) {
    nodes.push_back(0);
    if (is_element_ref(arg)) {
      const auto parts = parse_element_id(arg[ELEMENT_KEY].get<std::string>());
      if (!parts || parts->frame != channel.main_frame_id() ||
          parts->document != channel.main_loader_id())
        return std::nullopt;
      nodes.back() = parts->node;
    } else if (holds_element(arg)) {
      return std::nullopt;
    }
  }
  const bool any_element = std::any_of(nodes.begin(), nodes.end(), [](long n) { return n; });

  // Whatever the page handed out for this script is let go at the end, however it ends.
  struct Release {
    DevToolsChannel& channel;
    bool held = false;
    ~Release() {
      if (held) channel.notify("Runtime.releaseObjectGroup", {{"objectGroup", kGroup}});
    }
  } release{channel, any_element};

  json reply;
  if (!any_element) {
    reply = channel.call("Runtime.evaluate",
                         {{"expression", "(" + wrapped(script) + ").apply(null, " +
                                             args.dump(-1, ' ', false,
                                                       json::error_handler_t::replace) +
                                             ")"},
                          {"returnByValue", true},
                          {"awaitPromise", true}});
  } else {
    json call_args = json::array();
    std::string target;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (!nodes[i]) {
        call_args.push_back({{"value", args[i]}});
        continue;
      }
      json resolved;
      try {
        resolved =
            channel.call("DOM.resolveNode", {{"backendNodeId", nodes[i]}, {"objectGroup", kGroup}});
      } catch (const DevToolsCommandError& e) {
        throw StaleElementReferenceError("stale element reference",
                                         std::string("stale element reference: ") + e.what());
      }
      const std::string object = resolved.value("object", json::object()).value("objectId", "");
      if (target.empty()) target = object;
      call_args.push_back({{"objectId", object}});
    }
    reply = channel.call("Runtime.callFunctionOn", {{"functionDeclaration", wrapped(script)},
                                                    {"objectId", target},
                                                    {"arguments", call_args},
                                                    {"returnByValue", true},
                                                    {"awaitPromise", true}});
  }

  json out = evaluate_reply_value(reply);
  if (!out.is_object() || out.contains("stale"))
    throw StaleElementReferenceError("stale element reference",
                                     "stale element reference: element is not attached to the "
                                     "page document");
  if (out.contains("error"))
    throw JavascriptError("javascript error", "javascript error: " + out.value("error", ""));
  json value = out.contains("value") ? out["value"] : json();
  if (const std::size_t count = out.value("nodes", std::size_t{0})) {
    release.held = true;
    put_elements(value, stashed_element_ids(channel, count));
  }
  return value;
}

}  // namespace kestrano::webdriver
