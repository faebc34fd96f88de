#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading the dashboard's activity figures from the page's visible text. Pure text work, so
// the browser side only hands over one snapshot of the body text.
namespace kestrano::portal {

// Metric key -> six-month figure (the traffic light's figure map).
using PalmsFigures = std::map<std::string, double>;

// One figure of the dashboard: its labels, tried in order, and the kind of number after them
// ("int", "amount", "pct"; "hours" and any other kind are understood too).
struct PalmsRule {
  const char* key;
  std::vector<std::string> labels;
  const char* kind;
};

extern const std::array<PalmsRule, 6> PALMS_RULES;

// The number text that `kind`'s pattern reads at the start of `s` (after white space), or
// nothing. For "amount" the currency mark is not part of the result.
std::optional<std::string> match_palms_number(std::string_view s, std::string_view kind);

// Commas removed; pct: a decimal number from 0 to 100; hours: a decimal number; amount, int
// and any other kind: a whole number. Unreadable text gives nothing.
std::optional<double> cast_palms_number(std::string_view raw, std::string_view kind);

// Every rule against `body_text`: for each label in turn the last "label[:：] <number>" of
// the text; the first usable value ends the rule. Rules without one leave their key out.
PalmsFigures parse_palms_text(std::string_view body_text);

// Period tab labels for 6 or 12 months ("過去6個月", "Last6Months", "Past6Months"); any other
// number of months has none.
std::vector<std::string> palms_period_labels(int months);
// True when `tab_text`, white space removed, is one of the period labels of `months`.
bool is_palms_period_tab(std::string_view tab_text, int months);

}  // namespace kestrano::portal
