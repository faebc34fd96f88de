#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>

// Thank-you defaults, per-row overrides and the amount choice of the TYFCB form.
namespace kestrano::portal {

using ConfigJson = nlohmann::ordered_json;

inline constexpr const char* DEFAULT_THANK_YOU_NOTE = "十二萬分感謝你";
// The outcome of a row that already has its TYFCB on the portal: nothing is sent again.
inline constexpr const char* ALREADY_DONE_REASON = "此筆已完成（BNI 已有 TYFCB 紀錄），未重送";
inline constexpr const char* STATUS_GOT_BUSINESS_VALUE = "3";

// "new" → "N", "repeat" → "Y"; anything else "N".
std::string business_type_value(std::string_view key);
// "primary"/"secondary"/"tertiary_plus" → referraltype.inside/outside/tier3+; else inside.
std::string referral_type_value(std::string_view key);

// One thank-you default: the top-level key, then the member's own copy under
// users.<login e-mail>, then nothing.
ConfigJson thank_you_setting(const ConfigJson& config, const std::string& key);
std::string thank_you_text_setting(const ConfigJson& config, const std::string& key,
                                   const std::string& fallback);

// dry_run or explore_only set: true, a non-zero whole number, or "true" / "1" / "yes". The
// portal flows never read these keys: a caller that honours them passes SubmitOptions.
bool dry_run_setting(const ConfigJson& config);

// `referral_retry_times` clamped to 0..3: absent 1, present but empty 0, unreadable 1.
int referral_retry_times(const ConfigJson& config);

struct ThankYouOverrides {
  ConfigJson amount;  // null: automatic
  std::string business_type;
  std::string referral_type;
  std::string note;
  std::optional<std::string> comment;
};
// The forced amount of an override: a whole number, else nullopt.
std::optional<long long> forced_amount(const ThankYouOverrides& o);
// Reads the optional keys of a JSON map; wrong types are ignored like absent keys.
ThankYouOverrides overrides_from_json(const nlohmann::json& j);

// How one row is sent, whatever the settings say.
struct SubmitOptions {
  // Read and decide the amount, press no business submit.
  bool dry_run = false;
};

// The choices of one row's amount form: its overrides where given, else the settings.
struct ThankYouChoices {
  std::string business_type;  // "new" or "repeat" (default "new")
  std::string referral_type;  // "primary", "secondary" or "tertiary_plus" (default "primary")
  std::string comment;        // blank: the row's thank-you text
};
// A row's value stands in for the top-level key: a blank one hides the top-level setting but
// lets the member's own copy (users.<e-mail>) through. An empty type counts as not given.
ThankYouChoices thank_you_choices(const ConfigJson& config, const ThankYouOverrides& overrides);

struct AmountChoice {
  long long amount = 0;
  std::string log;  // which rule chose it, for the log
};

// First match wins: forced, name, notes (each when positive), then thank_you_amount.
// Throws std::invalid_argument when a random range is empty (minimum above maximum).
AmountChoice choose_thank_you_amount(const ConfigJson& config, std::optional<long long> forced,
                                     std::optional<long long> from_name,
                                     std::optional<long long> from_notes, std::mt19937_64& rng);

}  // namespace kestrano::portal
