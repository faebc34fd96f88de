/*
 * Turns the loaded JSON config and one row's overrides into the values a referral's forms need. A
 * default is sought at the top level first, then in the member's own block, and a blank counts as
 * absent at both levels. Row overrides are laid over those defaults to give the type and comment
 * choices, while the amount runs through a chain of sources that ends in the configured rule. The
 * code keeps no state of its own; the random generator belongs to the caller.
 */
#include "portal/thank_you_settings.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/config_store.h"
#include "core/text.h"
#include "portal/portal_text.h"
#include "portal/tracking_settings.h"

namespace kestrano::portal {
namespace {

// Null and whitespace-only strings count as empty; false, 0, {} and [] are real values and stop a
// lookup from going further.
bool is_empty_value(const ConfigJson& v) {
  return v.is_null() || (v.is_string() && text::trim(v.get<std::string>()).empty());
}

// A missing section, a missing key and a value that whole_number cannot read all give the
// fallback.
long long amount_field(const ConfigJson& section, const char* key, long long fallback) {
  if (!section.is_object() || !section.contains(key)) return fallback;
  auto n = whole_number(section[key]);
  return n ? *n : fallback;
}

// The member's own copy under users.<login e-mail>; null when absent or blank.
ConfigJson member_setting(const ConfigJson& config, const std::string& key) {
  // With no usable login e-mail the lookup still runs, on the key user_key_for makes of an empty
  // string.
  std::string email;
  if (config.contains("login") && config["login"].is_object() &&
      config["login"].contains("email") && config["login"]["email"].is_string())
    email = config["login"]["email"].get<std::string>();
  const std::string user = user_key_for(email);
  if (config.contains("users") && config["users"].is_object() && config["users"].contains(user)) {
    const auto& mine = config["users"][user];
    if (mine.is_object() && mine.contains(key) && !is_empty_value(mine[key])) return mine[key];
  }
  return nullptr;
}

// A setting of the wrong type, such as a number where text belongs, gives the fallback and is not
// converted.
std::string text_or(const ConfigJson& v, const std::string& fallback) {
  return v.is_string() ? v.get<std::string>() : fallback;
}

}  // namespace

std::string business_type_value(std::string_view key) {
  return key == "repeat" ? "Y" : "N";
}

std::string referral_type_value(std::string_view key) {
  if (key == "secondary") return "referraltype.outside";
  if (key == "tertiary_plus") return "referraltype.tier3+";
  return "referraltype.inside";
}

// A top-level value that is present but blank does not hide the member's copy.
ConfigJson thank_you_setting(const ConfigJson& config, const std::string& key) {
  if (!config.is_object()) return nullptr;
  if (config.contains(key) && !is_empty_value(config[key])) return config[key];
  return member_setting(config, key);
}

std::string thank_you_text_setting(const ConfigJson& config, const std::string& key,
                                   const std::string& fallback) {
  return text_or(thank_you_setting(config, key), fallback);
}

bool dry_run_setting(const ConfigJson& config) {
  for (const char* key : {"dry_run", "explore_only"}) {
    if (!config.is_object() || !config.contains(key)) continue;
    const auto& v = config[key];
    // Fractional numbers match neither test, so 1.0 does not switch the dry run on while 1 and -1
    // do.
    if ((v.is_boolean() && v.get<bool>()) || (v.is_number_integer() && v.get<long long>() != 0))
      return true;
    if (v.is_string()) {
      std::string t = core::text::ascii_lower(text::trim(v.get<std::string>()));
      if (t == "true" || t == "1" || t == "yes") return true;
    }
  }
  return false;
}

// Absent means 1, but null or a blank string means 0, so clearing the setting turns retries off. A
// fraction is truncated before the clamp: 2.9 gives 2, 7 gives 3 and -1 gives 0.
int referral_retry_times(const ConfigJson& config) {
  if (!config.is_object() || !config.contains("referral_retry_times")) return 1;
  const auto& v = config["referral_retry_times"];
  if (is_empty_value(v)) return 0;
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  long long n = 1;
  if (v.is_number_float())
    n = static_cast<long long>(v.get<double>());
  else if (auto w = whole_number(v))
    n = *w;
  return static_cast<int>(std::clamp<long long>(n, 0, 3));
}

// Booleans are turned away before whole_number sees them, so true cannot pass for an amount.
std::optional<long long> forced_amount(const ThankYouOverrides& o) {
  if (o.amount.is_null() || o.amount.is_boolean()) return std::nullopt;
  return whole_number(o.amount);
}

// The comment stays an optional because a present but empty one differs from an absent one in
// thank_you_choices; the other texts treat both alike.
ThankYouOverrides overrides_from_json(const nlohmann::json& j) {
  ThankYouOverrides o;
  if (!j.is_object()) return o;
  if (j.contains("amount")) o.amount = j["amount"];
  auto text_of = [&](const char* key, std::string& out) {
    if (j.contains(key) && j[key].is_string()) out = j[key].get<std::string>();
  };
  text_of("business_type", o.business_type);
  text_of("referral_type", o.referral_type);
  text_of("note", o.note);
  if (j.contains("comment") && j["comment"].is_string())
    o.comment = j["comment"].get<std::string>();
  return o;
}

ThankYouChoices thank_you_choices(const ConfigJson& config, const ThankYouOverrides& o) {
  auto choice = [&](const std::string& key, const std::optional<std::string>& own,
                    const std::string& fallback) {
    // With no value on the row the normal lookup applies. A value that is given but blank goes
    // past the top-level key straight to the member's copy, then to the fallback.
    if (!own || !config.is_object()) return thank_you_text_setting(config, key, fallback);
    if (!is_empty_value(*own)) return *own;
    return text_or(member_setting(config, key), fallback);
  };
  auto given = [](const std::string& v) {
    return v.empty() ? std::nullopt : std::optional<std::string>(v);
  };
  return {choice("business_type", given(o.business_type), "new"),
          choice("referral_type", given(o.referral_type), "primary"),
          choice("tyfcb_comment", o.comment, "")};
}

AmountChoice choose_thank_you_amount(const ConfigJson& config, std::optional<long long> forced,
                                     std::optional<long long> from_name,
                                     std::optional<long long> from_notes, std::mt19937_64& rng) {
  // A zero or negative amount falls through to the next source: forced 0, name 1200 and notes 500
  // give 1200.
  if (forced && *forced > 0) return {*forced, "使用 GUI 明確指定金額:$" + std::to_string(*forced)};
  if (from_name && *from_name > 0)
    return {*from_name, "使用引薦名稱解析金額:$" + std::to_string(*from_name)};
  if (from_notes && *from_notes > 0)
    return {*from_notes, "使用 Private Notes 解析金額:$" + std::to_string(*from_notes)};
  ConfigJson rule = thank_you_setting(config, "thank_you_amount");
  std::string mode = "fixed";
  if (rule.is_object() && rule.contains("mode") && rule["mode"].is_string())
    mode = text::trim(rule["mode"].get<std::string>());
  if (mode == "random") {
    long long lo = amount_field(rule, "random_min", 500),
              hi = amount_field(rule, "random_max", 2000);
    // uniform_int_distribution requires lo <= hi, so the check has to come before the draw. Both
    // ends can be drawn. With only random_min set to 3000 the default maximum of 2000 makes the
    // range empty and this throws.
    if (lo > hi)
      throw std::invalid_argument("隨機金額範圍無效（最小 " + std::to_string(lo) + " 大於最大 " +
                                  std::to_string(hi) + "）");
    long long amount = std::uniform_int_distribution<long long>(lo, hi)(rng);
    return {amount, "使用隨機金額：$" + std::to_string(amount) + "（範圍 " + std::to_string(lo) +
                        "–" + std::to_string(hi) + "）"};
  }
  // Also reached when the rule is missing, is not an object or names another mode, in which case
  // the amount is 350 unless fixed_amount can be read.
  long long amount = amount_field(rule, "fixed_amount", 350);
  return {amount, "使用固定金額：$" + std::to_string(amount)};
}

}  // namespace kestrano::portal
