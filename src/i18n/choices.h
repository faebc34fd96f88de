#pragma once
// Choice lists whose stored values are stable keys while the member sees translated labels.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrano::i18n {

struct ChoiceTable {
  std::vector<std::pair<std::string, std::string>> entries;  // key -> source label, in order
  std::vector<std::string> labels;                           // source labels, in order
  // The source label and its English and Filipino texts, each to its key.
  std::map<std::string, std::string, std::less<>> key_by_label;
  std::map<std::string, std::string, std::less<>> label_by_key;
};

// thank_you_full_auto, create_referral, one_to_one.
const ChoiceTable& schedule_tasks();
// new, repeat.
const ChoiceTable& business_options();
// primary, secondary, tertiary_plus.
const ChoiceTable& referral_options();

// "週一" … "週日", Monday first, in the source language.
const std::vector<std::string>& weekday_labels();
// "一" … "日" translated into the current locale ("Mon" … "Sun" in English).
std::vector<std::string> weekday_short();

}  // namespace kestrano::i18n
