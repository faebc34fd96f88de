/*
 * Decides on each tick which entries are due in the current local minute and remembers what has
 * fired. tick() takes the time, then the list, loads the record once, matches the entries, prunes
 * old identities and saves. The record maps an entry's identity to its fire keys, and `dirty_`
 * says that memory holds something the file does not, so a save that fails leaves it set.
 */
#include "automation/schedule_clock.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "core/atomic_file.h"
#include "core/logging.h"

namespace kestrano::automation {
namespace {

constexpr const char* LOG = "scheduler";
// An entry that left the list keeps its record this long, so that one taken out and put back
// within the due minute (an edit from the phone) does not fire again.
constexpr int FORGET_AFTER_DAYS = 2;

// The tuple holds references into `k`, so it is good only while that key lives. Year comes first
// and minute last, which makes the comparison chronological.
auto as_tuple(const FireKey& k) {
  return std::tie(k.year, k.month, k.day, k.hour, k.minute);
}
bool earlier(const FireKey& a, const FireKey& b) {
  return as_tuple(a) < as_tuple(b);
}

LocalDateTime as_local(const FireKey& k) {
  return {k.year, k.month, k.day, k.hour, k.minute, 0};
}

std::optional<FireKey> key_from_json(const nlohmann::json& item) {
  if (!item.is_array() || item.size() != 5) return std::nullopt;
  for (const auto& n : item)
    if (!n.is_number_integer()) return std::nullopt;
  return FireKey{item[0].get<int>(), item[1].get<int>(), item[2].get<int>(), item[3].get<int>(),
                 item[4].get<int>()};
}

}  // namespace

ScheduleClock::ScheduleClock(ListSource list, std::filesystem::path state_file,
                             std::shared_ptr<const core::Clock> clock, ToLocal to_local)
    : list_(std::move(list)),
      state_file_(std::move(state_file)),
      clock_(std::move(clock)),
      to_local_(std::move(to_local)) {}

LocalDateTime ScheduleClock::local_now() const {
  return to_local_(clock_->wall_now());
}

void ScheduleClock::load_record() {
  // Set before the read, so a file that fails to load is not tried again on a later tick, where
  // the catch below would clear the keys gathered since.
  loaded_ = true;
  std::error_code ec;
  if (!std::filesystem::exists(state_file_, ec)) return;
  std::string text;
  try {
    if (!read_file(state_file_, text)) throw std::runtime_error("cannot read");
    const nlohmann::json doc = nlohmann::json::parse(text);
    const nlohmann::json& fired = doc.at("fired");
    if (!fired.is_object()) throw std::runtime_error("\"fired\" is not a mapping");
    for (const auto& [identity, keys] : fired.items()) {
      if (!keys.is_array()) continue;
      auto& list = fired_[identity];
      for (const auto& item : keys)
        if (auto key = key_from_json(item)) list.push_back(*key);
    }
  } catch (const std::exception& e) {
    // Counted as empty: at worst an entry fires once more for a minute it already fired in.
    logging::get(LOG)->warn("排程觸發紀錄 {} 無法讀取,重新建立: {}", state_file_.string(),
                            e.what());
    fired_.clear();
    // Has the unreadable file replaced at the end of this tick, even when nothing fires.
    dirty_ = true;
  }
}

void ScheduleClock::prune(const std::vector<ScheduleEntry>& entries, const LocalDateTime& now) {
  const LocalDateTime horizon = add_days(now, -FORGET_AFTER_DAYS);
  std::vector<std::string> stale;
  for (const auto& [identity, keys] : fired_) {
    const auto newest = std::max_element(keys.begin(), keys.end(), earlier);
    // The newest key decides, and an identity without keys is stale at once. At 03-17 08:00:10 the
    // horizon is 03-15 08:00:10, so a newest key of 03-15 08:00 is stale and one of 08:01 is not.
    if (newest == keys.end() || as_local(*newest) < horizon) stale.push_back(identity);
  }
  if (stale.empty()) return;
  std::set<std::string> current;
  for (const auto& e : entries) current.insert(entry_identity(e));
  for (const auto& identity : stale) {
    // A weekly entry goes longer than the horizon between firings, so being stale is not enough:
    // it must also have left the list.
    if (current.contains(identity)) continue;
    fired_.erase(identity);
    dirty_ = true;
  }
}

void ScheduleClock::save_record() {
  nlohmann::json fired = nlohmann::json::object();
  for (auto& [identity, keys] : fired_) {
    std::sort(keys.begin(), keys.end(), earlier);
    // The sort puts the oldest keys first, so they are the ones cut: of 18 keys the first 2 go.
    if (keys.size() > FIRE_KEYS_KEPT)
      keys.erase(keys.begin(), keys.end() - static_cast<std::ptrdiff_t>(FIRE_KEYS_KEPT));
    nlohmann::json list = nlohmann::json::array();
    for (const auto& k : keys) list.push_back({k.year, k.month, k.day, k.hour, k.minute});
    fired[identity] = std::move(list);
  }
  const nlohmann::json doc = {{"version", 1}, {"fired", std::move(fired)}};
  try {
    if (state_file_.has_parent_path())
      std::filesystem::create_directories(state_file_.parent_path());
    write_file_atomic(state_file_,
                      doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    dirty_ = false;
  } catch (const std::exception& e) {
    // The record in memory still holds the keys; the write is tried again on the next tick.
    logging::get(LOG)->warn("排程觸發紀錄 {} 寫入失敗: {}", state_file_.string(), e.what());
  }
}

std::vector<Firing> ScheduleClock::tick() {
  std::vector<Firing> firings;
  try {
    const LocalDateTime now = local_now();
    std::vector<ScheduleEntry> entries;
    try {
      entries = list_();
    } catch (const std::exception& e) {
      logging::get(LOG)->warn("排程清單讀取失敗,這一次不觸發: {}", e.what());
      // Going on with an empty list instead would make prune() take every stale identity for a
      // removed entry.
      return {};
    }
    if (!loaded_) load_record();

    const int weekday = weekday_of(now);
    // Seconds are left out, so ticks at 08:00:05 and 08:00:35 give the same key and the second one
    // finds it already recorded.
    const FireKey key{now.year, now.month, now.day, now.hour, now.minute};
    for (const auto& entry : entries) {
      try {
        if (!entry.enabled || !entry.time) continue;
        if (entry.time->hour != now.hour || entry.time->minute != now.minute) continue;
        if (std::find(entry.weekdays.begin(), entry.weekdays.end(), weekday) ==
            entry.weekdays.end())
          continue;
        std::string identity = entry_identity(entry);
        auto& keys = fired_[identity];
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        dirty_ = true;
        firings.push_back({entry, std::move(identity), key});
      } catch (const std::exception& e) {
        logging::get(LOG)->warn("略過一筆無法判斷的排程: {}", e.what());
      }
    }
    prune(entries, now);
    // A failed write is only logged, so the firings are still returned, and the keys in memory
    // hold back the next tick.
    if (dirty_) save_record();
  } catch (const std::exception& e) {
    logging::get(LOG)->error("排程檢查失敗: {}", e.what());
  }
  return firings;
}
}  // namespace kestrano::automation
