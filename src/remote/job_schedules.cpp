// Schedule list of update_schedules: normalised entries, disabled ones may be incomplete.
#include <algorithm>
#include <regex>
#include <set>

#include "remote/job_validation_detail.h"

namespace kestrano::remote {
namespace {
using detail::invalid;
using detail::member;

// Accepts one- or two-digit parts and pads them, so "7:5" becomes "07:05"; "24:00" and "12:60" are
// refused. A time is required even for a disabled entry.
std::string clean_time(const JobMap& entry) {
  std::string time = clean_text(member(entry, "time"), "排程時間", 5, true);
  static const std::regex pattern(R"((\d{1,2}):(\d{1,2}))");
  std::smatch m;
  if (!std::regex_match(time, m, pattern) || std::stoi(m[1]) > 23 || std::stoi(m[2]) > 59) {
    invalid("排程時間必須是 HH:MM");
  }
  auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  return two(std::stoi(m[1])) + ":" + two(std::stoi(m[2]));
}

// Collecting into a set sorts the days and removes duplicates: [5, 1, 5] becomes [1, 5]. Values
// must be integers from 0 to 6. A disabled entry may have no days and then gets an empty array.
JobMap clean_weekdays(const JobMap* value, bool enabled) {
  std::set<int> days;
  if (value != nullptr && !value->is_null()) {
    if (!value->is_array()) invalid("排程星期格式錯誤");
    for (const auto& day : *value) {
      if (!day.is_number_integer()) invalid("排程星期格式錯誤");
      auto n = day.get<std::int64_t>();
      if (n < 0 || n > 6) invalid("排程星期格式錯誤");
      days.insert(static_cast<int>(n));
    }
  }
  if (enabled && days.empty()) invalid("排程星期格式錯誤");
  return JobMap(std::vector<int>(days.begin(), days.end()));
}

// Absent or null selects the thank-you task. The text is compared without trimming or case
// folding, so " one_to_one" is refused.
std::string clean_task(const JobMap* value) {
  if (value == nullptr || value->is_null()) return "thank_you_full_auto";
  if (value->is_string()) {
    const auto& s = value->get_ref<const std::string&>();
    if (s == "thank_you_full_auto" || s == "create_referral" || s == "one_to_one") return s;
  }
  invalid("排程任務類型不支援");
}

// The item count is checked before any text is cleaned. Each element must be a non-blank string,
// so one null or blank element refuses the whole list, while an empty list passes here.
JobMap clean_text_list(const JobMap& list, const std::string& name, std::size_t max_items,
                       const std::string& label, std::size_t max_length,
                       const std::string& format_message) {
  if (!list.is_array() || list.size() > max_items) invalid(format_message);
  JobMap out = JobMap::array();
  for (const auto& text : list) out.push_back(clean_text(&text, label, max_length, true));
  (void)name;
  return out;
}

bool non_empty(const JobMap& out, const char* name) {
  auto it = out.find(name);
  return it != out.end() && !it->empty();
}

// Copies only the target lists that are present, so an absent or null one stays absent from `out`.
// Whether a task has the targets it needs is left to check_complete().
void add_targets(const JobMap& entry, JobMap& out) {
  for (const char* name : {"o2o_targets", "cr_targets"}) {
    const JobMap* value = member(entry, name);
    if (value == nullptr || value->is_null()) continue;
    out[name] = clean_text_list(*value, name, 100, name, 120, std::string(name) + " 格式錯誤");
  }
  const JobMap* cross = member(entry, "cr_cross_targets");
  if (cross != nullptr && !cross->is_null()) {
    if (!cross->is_array() || cross->size() > 100) invalid("cr_cross_targets 格式錯誤");
    JobMap targets = JobMap::array();
    // Each cross target is itself a list of up to 8 texts, so the result is an array of arrays.
    for (const auto& target : *cross) {
      targets.push_back(clean_text_list(target, "cr_cross_targets", 8, "跨分會對象", 160,
                                        "跨分會排程對象格式錯誤"));
    }
    out["cr_cross_targets"] = targets;
  }
  // Unlike the lists above, a label sent as null is stored as "", because clean_text() maps null
  // to empty when the text is not required.
  for (const char* name : {"o2o_topic_label", "cr_template_label"}) {
    if (const JobMap* value = member(entry, name)) out[name] = clean_text(value, name, 200, false);
  }
}

// Runs on the cleaned entry, so enabled and task must already be set. Disabled entries pass
// unfinished. A referral schedule needs targets of either kind plus a template, a one-to-one
// schedule needs targets plus a topic, and thank_you_full_auto needs nothing more.
void check_complete(const JobMap& out) {
  if (!out["enabled"].get<bool>()) return;
  const auto& task = out["task"].get_ref<const std::string&>();
  auto filled = [&](const char* name) {
    auto it = out.find(name);
    return it != out.end() && !(it->is_string() ? it->get<std::string>().empty() : it->empty());
  };
  if (task == "create_referral") {
    if (!non_empty(out, "cr_targets") && !non_empty(out, "cr_cross_targets")) {
      invalid("引薦排程至少要有一位對象");
    }
    if (!filled("cr_template_label")) invalid("引薦排程必須指定範本");
  } else if (task == "one_to_one") {
    if (!non_empty(out, "o2o_targets")) invalid("一對一排程至少要有一位對象");
    if (!filled("o2o_topic_label")) invalid("一對一排程必須指定主題");
  }
}

// Copies known members into a new object, so unknown members of an entry are silently dropped,
// unlike the batch items, where they cause a refusal.
JobMap clean_entry(const JobMap& entry) {
  if (!entry.is_object()) invalid("排程項目格式錯誤");
  JobMap out = JobMap::object();
  const JobMap* enabled = member(entry, "enabled");
  if (enabled != nullptr && !enabled->is_null() && !enabled->is_boolean()) {
    invalid("排程項目格式錯誤");
  }
  // Decided first, because the weekday check and check_complete() are stricter for enabled
  // entries. Absent or null means enabled.
  out["enabled"] = enabled == nullptr || enabled->is_null() ? true : enabled->get<bool>();
  out["time"] = clean_time(entry);
  out["weekdays"] = clean_weekdays(member(entry, "weekdays"), out["enabled"].get<bool>());
  out["task"] = clean_task(member(entry, "task"));
  add_targets(entry, out);
  check_complete(out);
  return out;
}

}  // namespace

// One bad entry refuses the whole list, since nothing is returned until all have been cleaned. An
// empty array is valid, but null, which is what a missing list arrives as, is not.
JobMap validate_schedules(const JobMap& schedules) {
  if (!schedules.is_array() || schedules.size() > MAX_SCHEDULES) {
    invalid("排程必須是最多 25 筆的陣列");
  }
  JobMap out = JobMap::array();
  for (const auto& entry : schedules) out.push_back(clean_entry(entry));
  return out;
}

}  // namespace kestrano::remote
