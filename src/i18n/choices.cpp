/*
 * Builds three key-and-label tables and two weekday lists. make_table derives the lookup maps from
 * an ordered entry list through translate, so the catalogs must be usable when a table is first
 * asked for. The tables and the full weekday names are built on first use and then shared by
 * reference, while weekday_short is rebuilt on every call because it follows the current locale.
 */
#include "i18n/choices.h"

#include "i18n/translator.h"

namespace kestrano::i18n {
namespace {

// Built from the catalogs, which do not change after start-up, so one table serves every
// language: the label -> key map accepts the labels of all three.
ChoiceTable make_table(std::vector<std::pair<std::string, std::string>> entries) {
  ChoiceTable t;
  t.entries = std::move(entries);
  for (const auto& [key, label] : t.entries) {
    t.labels.push_back(label);
    t.label_by_key.emplace(key, label);
    t.key_by_label.emplace(label, key);
    // emplace keeps an entry that is already there, so a translation equal to the source label
    // adds nothing, and a text shared by two entries leads to the earlier key.
    t.key_by_label.emplace(translate(label, "en"), key);
    t.key_by_label.emplace(translate(label, "fil"), key);
  }
  return t;
}

}  // namespace

const ChoiceTable& schedule_tasks() {
  static const ChoiceTable t = make_table({{"thank_you_full_auto", "感謝函（全自動）"},
                                           {"create_referral", "引薦單（批次開引薦）"},
                                           {"one_to_one", "一對一（批次跟進）"}});
  return t;
}

const ChoiceTable& business_options() {
  static const ChoiceTable t = make_table({{"new", "新"}, {"repeat", "重複"}});
  return t;
}

const ChoiceTable& referral_options() {
  static const ChoiceTable t = make_table(
      {{"primary", "一級(內部)"}, {"secondary", "二級(外部)"}, {"tertiary_plus", "三級以外"}});
  return t;
}

const std::vector<std::string>& weekday_labels() {
  static const std::vector<std::string> labels = {"週一", "週二", "週三", "週四",
                                                  "週五", "週六", "週日"};
  return labels;
}

std::vector<std::string> weekday_short() {
  std::vector<std::string> out;
  for (const char* d : {"一", "二", "三", "四", "五", "六", "日"}) out.push_back(tr(d));
  return out;
}

}  // namespace kestrano::i18n
