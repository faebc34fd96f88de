// The one press of an item's business submit, kept in the press journal.
#include "portal/batch_press.h"

#include <ctime>

#include "portal/cross_chapter_match.h"
#include "portal/page_scripts.h"

namespace kestrano::portal {

// The journal is asked only while repeats are refused. This is a read: nothing is recorded here,
// so a caller may ask it before deciding to press.
std::string ItemPress::refusal() const {
  if (options_.allow_repeat) return {};
  return journal_.repeat_reason(key_);
}

void ItemPress::note(const std::string& state) {
  try {
    journal_.record(kind_, key_, state);
  } catch (const std::exception& e) {
    // The press already happened; its reason still reaches the member.
    session_.logger()->error("送出紀錄寫入失敗: {}", e.what());
  }
}

// The order is record, click, confirm, note. An exception from the click or from `confirm` skips
// the later note, so the journal keeps "pressed" as the last word on an item whose outcome is
// unknown.
Outcome ItemPress::press(const std::string& button, const std::function<Outcome()>& confirm) {
  if (options_.dry_run) return Outcome::success();
  if (pressed_) return Outcome::failure("本筆已按過送出，不再重按；請先在 BNI 核對");
  try {
    journal_.record(kind_, key_, "pressed");
  } catch (const std::exception& e) {
    session_.logger()->error("送出紀錄寫入失敗: {}", e.what());
    return Outcome::failure("無法寫入送出紀錄，為避免重複建立，本筆未送出");
  }
  // Not finding the button leaves `pressed_` false, so press may be called again for this item;
  // the note replaces nothing but tells that no click was made.
  if (!click_form_button(session_, forms_, marker_, button)) {
    note("not_pressed");
    return Outcome::failure("點『" + button + "』失敗");
  }
  // Set before `confirm` runs, so `pressed()` is already true if confirming throws.
  pressed_ = true;
  Outcome confirmed = confirm();
  note(confirmed.ok ? "confirmed" : "unconfirmed");
  return confirmed;
}

bool click_form_button(Session& session, FormFiller& forms, const std::string& marker,
                       const std::string& text) {
  // Marker and label travel as script arguments, so quotes in them need no escaping. Labels are
  // compared whole after whitespace is collapsed: "提交並新建" does not match "提交".
  static const std::string script = std::string(SHOWN_SCRIPT) + R"JS(
const [marker, label] = [arguments[0], arguments[1]];
for (const d of document.querySelectorAll('[role="dialog"]')) {
  if (!shown(d) || !Array.from(d.querySelectorAll(marker)).some(shown)) continue;
  const b = Array.from(d.querySelectorAll('button')).find((x) => shown(x) && !x.disabled &&
    (x.innerText || x.textContent || '').replace(/\s+/g, ' ').trim() === label);
  if (b) return b;
}
return null;
)JS";
  auto button = session.driver()->execute_element(script, nlohmann::json::array({marker, text}));
  if (!button) return false;
  forms.click_element(*button);
  session.logger()->info("已點擊 modal 按鈕:『{}』", text);
  return true;
}

bool wait_form_clear(Session& session, const std::string& marker, double timeout_s) {
  // Looks up the topmost element at the centre of the marker input. An overlay outside the dialog
  // is hit instead and gives false; so does a centre outside the viewport, where elementFromPoint
  // returns null.
  static const std::string script = std::string(SHOWN_SCRIPT) + R"JS(
const input = Array.from(document.querySelectorAll(arguments[0])).find(shown);
const dialog = input && input.closest('[role="dialog"]');
if (!dialog) return true;
const box = input.getBoundingClientRect();
const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
return !!top && dialog.contains(top);
)JS";
  const auto clear = [&] {
    const nlohmann::json answer =
        session.driver()->execute(script, nlohmann::json::array({marker}));
    // An answer that is not a boolean counts as still covered.
    return answer.is_boolean() && answer.get<bool>();
  };
  if (clear()) return true;
  if (session.pace().watch(timeout_s, clear)) return true;
  session.logger()->warn("表單仍被遮住，照常填寫");
  return false;
}

std::string session_email(const Session& session) {
  // Settings without a login object give an empty address, not an exception.
  const auto& config = session.config();
  if (!config.contains("login") || !config["login"].is_object()) return {};
  return item_text(config["login"], "email");
}

std::string local_today(const Session& session) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(session.clock()->wall_now());
  std::tm tm{};
  // localtime_r fills the caller's own tm instead of a shared buffer. The result takes ten
  // characters plus the terminator, such as "05/03/2025", and fits in 16.
  localtime_r(&secs, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%d/%m/%Y", &tm);
  return buf;
}

void report_progress(const BatchProgress& progress, int position, const std::string& to_member,
                     bool ok, const std::string& reason) {
  // Calling an empty std::function would throw, so a batch without a listener leaves here.
  if (!progress) return;
  try {
    progress(position, to_member, ok, reason);
  } catch (...) {
    // A listener's fault is its own; the batch goes on.
  }
}

}  // namespace kestrano::portal
