#pragma once
#include <optional>
#include <string_view>

#include "webdriver/session.h"

namespace kestrano::webdriver {

// How clicks and typing reach the page: Chrome's DevTools input events, which are trusted
// input like a person's mouse and keyboard and cost a fraction of ChromeDriver's element
// commands, or the W3C element commands.
enum class InputMode { devtools, webdriver };

// "devtools" or "webdriver" in any letter case, blanks around ignored; nullopt otherwise.
std::optional<InputMode> parse_input_mode(std::string_view text);

// Keys pressed on their own.
enum class Key { enter, tab, backspace, escape };

// Clicks, typing and key presses on one session. Cheap to make; keeps no state of its own (the
// session remembers whether its driver has the DevTools endpoint).
class Input {
 public:
  Input(Session& session, InputMode wanted) : session_(session), wanted_(wanted) {}

  // The mode in force: W3C input when the session has no DevTools.
  InputMode mode() const;

  // Clicks the element's centre, scrolled into view when needed. Covered: throws
  // ElementClickInterceptedError naming what covers it; without a box or disabled:
  // ElementNotInteractableError. A failure once the button went down throws
  // ClickUncertainError: the click may have landed and must not be repeated.
  void click(const Element& element);
  // Types text into the element; the caller has focused it (a click). DevTools text goes to
  // whatever holds the focus, so the focus is checked first unless the caller saw the element
  // hold it with nothing sent to the page since (focus_seen).
  void type(const Element& element, std::string_view text, bool focus_seen = false);
  void press(const Element& element, Key key);
  // The select-all chord (Command+A on macOS, Control+A elsewhere), then Backspace.
  void clear_by_keys(const Element& element);

 private:
  bool devtools() const { return mode() == InputMode::devtools; }
  // Gives the element the keyboard focus; false when it would not take it.
  bool focus(const Element& element);
  void dispatch_key(Key key);
  void mouse(const char* type, double x, double y);

  Session& session_;
  InputMode wanted_;
};

}  // namespace kestrano::webdriver
