/*
 * Carries out clicks, typing and key presses on a Session's elements, by DevTools input events or
 * by W3C element commands. click() asks a page script for a point, then sends move, press and
 * release there; the keyboard methods first see to the focus, since DevTools keys go to whatever
 * holds it. They fall back to the Element command when mode() is W3C, when the script cannot vouch
 * for the point or the focus, or when DevTools proves to be missing. Once the mouse button may be
 * down, click() has no fallback.
 */
#include "webdriver/input.h"

#include "core/logging.h"
#include "core/text.h"
#include "webdriver/errors.h"
#include "webdriver/keys.h"

namespace kestrano::webdriver {

using nlohmann::json;

namespace {

// The point to click, judged in the page in one run: the element's centre, scrolled into view
// when it is not there, must hit the element or one of its descendants; inside frames the
// point moves by each frame's offset (DevTools coordinates are the top viewport's) and the
// frame itself must be what its parent shows there. {delegate} asks for ChromeDriver's own
// click: native list options, boxes of no size and frames we cannot look through or whose
// point is out of view.
constexpr const char* kClickPoint = R"JS(
const el = arguments[0];
const describe = (e) => {
  if (!e) return 'nothing';
  let d = '<' + e.tagName.toLowerCase();
  if (e.id) d += ' id="' + e.id + '"';
  if (typeof e.className === 'string' && e.className) d += ' class="' + e.className + '"';
  return d + '>';
};
if (el.tagName === 'OPTION' || el.tagName === 'SELECT') return {delegate: 'list option'};
const view = el.ownerDocument.defaultView;
if (!el.getClientRects().length || ['hidden', 'collapse'].includes(view.getComputedStyle(el).visibility))
  return {hidden: 'element has no visible box'};
if (el.disabled) return {hidden: 'element is disabled'};
let r = el.getBoundingClientRect();
if (!(r.width > 0 && r.height > 0)) return {delegate: 'element has no size'};
const inside = (w, x, y) => x >= 0 && y >= 0 && x < w.innerWidth && y < w.innerHeight;
if (!inside(view, r.left + r.width / 2, r.top + r.height / 2)) {
  el.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'});
  r = el.getBoundingClientRect();
}
let x = r.left + r.width / 2, y = r.top + r.height / 2;
if (!inside(view, x, y)) return {delegate: 'centre out of view'};
const hit = el.ownerDocument.elementFromPoint(x, y);
if (!hit || (hit !== el && !el.contains(hit)))
  return {covered: describe(hit), element: describe(el), x, y};
for (let w = view; w !== w.top; w = w.parent) {
  let frame = null;
  try { frame = w.frameElement; } catch (e) { frame = null; }
  if (!frame) return {delegate: 'frame of another origin'};
  const fr = frame.getBoundingClientRect(), cs = w.parent.getComputedStyle(frame);
  x += fr.left + frame.clientLeft + parseFloat(cs.paddingLeft || '0');
  y += fr.top + frame.clientTop + parseFloat(cs.paddingTop || '0');
  if (!inside(w.parent, x, y)) return {delegate: 'frame out of view'};
  const top = frame.ownerDocument.elementFromPoint(x, y);
  if (top !== frame) return {covered: describe(top), element: describe(el), x, y};
}
return {x, y};
)JS";

// Focuses the element unless it has the focus; true when it holds it.
constexpr const char* kFocus = R"JS(
const el = arguments[0];
if (el.ownerDocument.activeElement !== el) el.focus();
return el.ownerDocument.activeElement === el;
)JS";

// One key in both dialects: key, code and text feed the DevTools events, w3c is the character for
// send_keys().
struct KeyInfo {
  const char* key;
  int code;
  const char* text;  // what the key types, for keys that type something
  const char* w3c;
};

KeyInfo key_info(Key key) {
  switch (key) {
    case Key::enter:
      return {"Enter", 13, "\r", keys::ENTER};
    case Key::tab:
      return {"Tab", 9, nullptr, keys::TAB};
    case Key::backspace:
      return {"Backspace", 8, nullptr, keys::BACKSPACE};
    case Key::escape:
      return {"Escape", 27, nullptr, keys::ESCAPE};
  }
  // The four enumerators return above; this is for a value outside them. With no default label, a
  // compiler can still warn when a new Key lacks its case.
  return {"Escape", 27, nullptr, keys::ESCAPE};
}

#if defined(__APPLE__)
constexpr int kSelectAllModifier = 4;  // Meta (Command)
#else
constexpr int kSelectAllModifier = 2;  // Control
#endif

std::string point_text(const json& where) {
  return "(" + std::to_string(where.value("x", 0.0)) + ", " +
         std::to_string(where.value("y", 0.0)) + ")";
}

}  // namespace

std::optional<InputMode> parse_input_mode(std::string_view text) {
  const std::string word = core::text::ascii_lower(core::text::trim(text));
  if (word == "devtools") return InputMode::devtools;
  if (word == "webdriver") return InputMode::webdriver;
  return std::nullopt;
}

// Worked out anew at each call, because the session can lose its DevTools flag in the middle of a
// run; later input then goes straight to the W3C commands.
InputMode Input::mode() const {
  return wanted_ == InputMode::devtools && session_.devtools_available() ? InputMode::devtools
                                                                         : InputMode::webdriver;
}

// "button" is the button that changes, "buttons" the mask of those held after the event. A press
// is therefore left with 1, a release left with 0, and a move none with 0.
void Input::mouse(const char* type, double x, double y) {
  const bool moving = std::string_view(type) == "mouseMoved";
  session_.cdp("Input.dispatchMouseEvent",
               {{"type", type},
                {"x", x},
                {"y", y},
                {"button", moving ? "none" : "left"},
                {"buttons", std::string_view(type) == "mousePressed" ? 1 : 0},
                {"clickCount", moving ? 0 : 1}});
}

void Input::click(const Element& element) {
  if (!devtools()) return element.click();
  // The point comes back in top viewport coordinates. For a centre at (50, 20) in a frame placed
  // at (100, 200) with a 1 pixel border and no padding, the script returns (151, 221).
  const json where = session_.execute(kClickPoint, json::array({element.ref()}));
  // A reply that is no object gives no verdict on the point, so it is handled like a request to
  // delegate: ChromeDriver makes its own checks.
  if (!where.is_object() || where.contains("delegate")) return element.click();
  if (where.contains("hidden"))
    throw ElementNotInteractableError("element not interactable",
                                      "element not interactable: " + where.value("hidden", ""));
  if (where.contains("covered"))
    throw ElementClickInterceptedError(
        "element click intercepted",
        "element click intercepted: Element " + where.value("element", "") +
            " is not clickable at point " + point_text(where) +
            ". Other element would receive the click: " + where.value("covered", ""));
  const double x = where.value("x", 0.0), y = where.value("y", 0.0);
  try {
    mouse("mouseMoved", x, y);
  } catch (const WebDriverError& e) {
    // Nothing was pressed yet, so ChromeDriver's own click is still safe.
    logging::get(logging::DRIVER)->debug("DevTools mouse move failed, W3C click: {}", e.what());
    return element.click();
  }
  // A failure here, even of the press itself, does not show whether the page received the event.
  // Falling back to element.click() could click twice, so the caller gets an error of its own type
  // to tell this case apart.
  try {
    mouse("mousePressed", x, y);
    mouse("mouseReleased", x, y);
  } catch (const WebDriverError& e) {
    throw ClickUncertainError("click uncertain",
                              std::string("the click may have landed: ") + e.what());
  }
}

bool Input::focus(const Element& element) {
  // The script reads activeElement again after focusing, because a page can refuse the focus or
  // move it on. A reply other than true counts as not focused.
  const json held = session_.execute(kFocus, json::array({element.ref()}));
  return held.is_boolean() && held.get<bool>();
}

void Input::type(const Element& element, std::string_view text, bool focus_seen) {
  // The order of the tests saves a round trip: focus() runs in DevTools mode alone, and not when
  // the caller has seen the focus. Without the focus the text would land in another element, so
  // send_keys() names the element instead.
  if (!devtools() || !(focus_seen || focus(element))) return element.send_keys(text);
  try {
    session_.cdp("Input.insertText", {{"text", std::string(text)}});
  } catch (const DevToolsUnavailableError&) {
    // Falls back for this one error because the endpoint did not know the command and nothing was
    // typed. Other errors go to the caller, as the text may already be in the field and would be
    // doubled.
    element.send_keys(text);
  }
}

void Input::dispatch_key(Key key) {
  const KeyInfo k = key_info(key);
  // Enter goes down as keyDown with the text "\r", so the page sees a typed character too. Tab,
  // Backspace and Escape have no text and go down as rawKeyDown.
  json down = {{"type", k.text ? "keyDown" : "rawKeyDown"},
               {"key", k.key},
               {"code", k.key},
               {"windowsVirtualKeyCode", k.code}};
  if (k.text) down["text"] = k.text;
  session_.cdp("Input.dispatchKeyEvent", down);
  session_.cdp(
      "Input.dispatchKeyEvent",
      {{"type", "keyUp"}, {"key", k.key}, {"code", k.key}, {"windowsVirtualKeyCode", k.code}});
}

void Input::press(const Element& element, Key key) {
  if (!devtools() || !focus(element)) return element.send_keys(key_info(key).w3c);
  try {
    dispatch_key(key);
  } catch (const DevToolsUnavailableError&) {
    element.send_keys(key_info(key).w3c);
  }
}

void Input::clear_by_keys(const Element& element) {
  // The chord ends by releasing the modifier, so Backspace arrives as a plain key and not as a
  // shortcut.
  const std::string w3c = select_all_chord() + keys::BACKSPACE;
  if (!devtools() || !focus(element)) return element.send_keys(w3c);
  try {
    // The editing command selects on every platform, whatever the platform's shortcuts.
    const json a = {{"key", "a"},
                    {"code", "KeyA"},
                    {"windowsVirtualKeyCode", 65},
                    {"modifiers", kSelectAllModifier}};
    json down = a;
    down["type"] = "rawKeyDown";
    down["commands"] = json::array({"selectAll"});
    json up = a;
    up["type"] = "keyUp";
    session_.cdp("Input.dispatchKeyEvent", down);
    session_.cdp("Input.dispatchKeyEvent", up);
    // Must follow the select-all: Backspace then removes the whole selection, while alone it would
    // delete a single character.
    dispatch_key(Key::backspace);
  } catch (const DevToolsUnavailableError&) {
    element.send_keys(w3c);
  }
}

}  // namespace kestrano::webdriver
