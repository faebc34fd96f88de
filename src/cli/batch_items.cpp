// Items of the referral and one-to-one commands, checked before sign-in.
#include "cli/batch_items.h"

#include <map>

#include "cli/args.h"
#include "core/text.h"
#include "portal/one_to_one_utils.h"

namespace kestrano::cli {

using nlohmann::json;

namespace {

enum class Kind { text, flag, choice, date };

struct Rule {
  Kind kind;
  std::size_t max_chars = 0;  // text
  bool required = false;      // text: must be present (in-chapter items only for to_member)
};

// Counts UTF-8 code points by skipping continuation bytes (binary 10xxxxxx), so a two-byte é
// counts as one and the limits do not shrink for non-Latin text.
std::size_t chars(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

const std::map<std::string, Rule>& cross_chapter_rules() {
  static const std::map<std::string, Rule> rules = {
      {"is_cross_chapter", {Kind::flag}},        {"cc_last_name", {Kind::text, 120}},
      {"cc_first_name", {Kind::text, 120}},      {"cc_company", {Kind::text, 200}},
      {"cc_chapter", {Kind::text, 200}},
  };
  return rules;
}

// Items are numbered from 1 in messages, so index 0 reads "item 1". Being noreturn matters to
// check_items, which uses the looked-up rule right after the call for an unknown field.
[[noreturn]] void fault(std::size_t index, const std::string& field, const std::string& what) {
  throw UsageError("item " + std::to_string(index + 1) + ": " + field + " " + what);
}

// Takes the rules by value because the shared cross-chapter fields are merged into this copy.
// emplace keeps an entry that is already there, so a command's own rule would win over a shared
// one. An empty array passes, as there is no item to fault.
void check_items(const json& items, std::map<std::string, Rule> rules) {
  for (const auto& [name, rule] : cross_chapter_rules()) rules.emplace(name, rule);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const json& item = items[i];
    if (!item.is_object()) throw UsageError("item " + std::to_string(i + 1) + " is not an object");
    const bool cross = item.value("is_cross_chapter", false) == true;
    // A json object iterates in key order, so with several bad fields the alphabetically first one
    // is reported: a too long address comes before a wrong phone, wherever they stand in the
    // input.
    for (const auto& [field, value] : item.items()) {
      auto rule = rules.find(field);
      if (rule == rules.end()) fault(i, field, "is not a known field");
      // Null counts as absent: an optional field may be null, while a required one is still
      // refused by the presence loop below, which wants a string.
      if (value.is_null()) continue;
      switch (rule->second.kind) {
        case Kind::flag:
          if (!value.is_boolean()) fault(i, field, "must be true or false");
          break;
        case Kind::choice:
          if (!value.is_string() || (value != "primary" && value != "secondary"))
            fault(i, field, "must be primary or secondary");
          break;
        case Kind::date:
          if (!value.is_string()) fault(i, field, "must be a text");
          // A blank date passes; any other text must give a non-empty canonical form.
          if (!core::text::trim(value.get<std::string>()).empty() &&
              portal::canonical_day_month_year(value.get<std::string>()).empty())
            fault(i, field, "must be a date DD/MM/YYYY");
          break;
        case Kind::text:
          if (!value.is_string()) fault(i, field, "must be a text");
          if (chars(value.get<std::string>()) > rule->second.max_chars)
            fault(i, field, "is longer than " + std::to_string(rule->second.max_chars) + " characters");
          break;
      }
    }
    // Only presence is checked here: a blank or malformed value fails that item alone in the
    // batch, with the portal flow's own reason, and the other items are still sent.
    for (const auto& [field, rule] : rules) {
      // A cross-chapter item may leave out to_member, but one that is given has still passed the
      // type and length check above.
      if (!rule.required || (cross && field == "to_member")) continue;
      auto it = item.find(field);
      if (it == item.end() || !it->is_string()) fault(i, field, "is required");
    }
  }
}

}  // namespace

json parse_items(std::istream& in, const std::string& source) {
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The false argument turns off exceptions, so bad JSON comes back as a discarded value and can
  // be reported with the name of its source. Empty input ends there too.
  const json items = json::parse(text, nullptr, false);
  if (items.is_discarded()) throw UsageError(source + " is not valid JSON");
  if (!items.is_array()) throw UsageError(source + " must hold a JSON array of items");
  return items;
}

void check_referral_items(const json& items) {
  check_items(items, {{"to_member", {Kind::text, 120, true}},
                      {"referral_name", {Kind::text, 120, true}},
                      {"phone", {Kind::text, 40, true}},
                      {"email", {Kind::text, 254}},
                      {"address", {Kind::text, 500}},
                      {"comments", {Kind::text, 1000}},
                      {"referral_type", {Kind::choice}},
                      {"card_given", {Kind::flag}},
                      {"call_required", {Kind::flag}}});
}

void check_one_to_one_items(const json& items) {
  check_items(items, {{"to_member", {Kind::text, 120, true}},
                      {"location", {Kind::text, 200}},
                      {"topic", {Kind::text, 500}},
                      {"date", {Kind::date}}});
}

}  // namespace kestrano::cli
