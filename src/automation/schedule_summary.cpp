#include "automation/schedule_entry.h"
#include "i18n/choices.h"
#include "i18n/translator.h"

namespace kestrano::automation {

std::string summarize_schedule(const ScheduleEntry& entry) {
  // The stored text is shown, not the parsed time, so a value such as \"25:00\" stays visible to
  // the user.
  const std::string time = entry.time_text.empty() ? "--:--" : entry.time_text;

  std::string days;
  const std::vector<std::string> labels = i18n::weekday_short();
  for (int d : entry.weekdays) {
    if (d < 0 || d >= static_cast<int>(labels.size())) continue;
    if (!days.empty()) days += ' ';
    days += labels[static_cast<std::size_t>(d)];
  }
  if (days.empty()) days = i18n::tr("無星期");

  const auto& tasks = i18n::schedule_tasks().label_by_key;
  const auto label = tasks.find(entry.task);
  // A task key without a label is shown as it is.
  const std::string task = label == tasks.end() ? entry.task : i18n::tr(label->second);

  std::string extra;
  if (entry.task == TASK_ONE_TO_ONE) {
    extra = i18n::tr_format(
        "({count} 位 / 主題:{topic})",
        {{"count", std::to_string(entry.o2o_targets.size())},
         {"topic", entry.o2o_topic_label.empty() ? i18n::tr("預設") : entry.o2o_topic_label}});
  } else if (entry.task == TASK_REFERRAL) {
    const std::string template_label =
        entry.cr_template_label.empty() ? i18n::tr("預設") : entry.cr_template_label;
    const std::size_t outside = entry.cr_cross_targets.size();
    // The total includes the outside partners: 3 `cr_targets` and 2 `cr_cross_targets` show as 5,
    // of which 2 outside.
    const std::string count = std::to_string(entry.cr_targets.size() + outside);
    extra = outside > 0 ? i18n::tr_format("({count} 位 / 外分會 {outside} / 範本:{template})",
                                          {{"count", count},
                                           {"outside", std::to_string(outside)},
                                           {"template", template_label}})
                        : i18n::tr_format("({count} 位 / 範本:{template})",
                                          {{"count", count}, {"template", template_label}});
  }
  return time + "  " + days + "  " + task + extra;
}

}  // namespace kestrano::automation
