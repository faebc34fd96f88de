#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// One thank-you default: the top-level key (where a row's overrides are placed), then the
// member's own copy under users.<login e-mail>, then nothing.
ConfigJson thank_you_setting(const ConfigJson& config, const std::string& key);
std::string thank_you_text_setting(const ConfigJson& config, const std::string& key,
                                   const std::string& fallback);

// dry_run or explore_only set: true, a non-zero whole number, or "true" / "1" / "yes".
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

// Puts one row's overrides into the configuration map and restores the previous values (a key
// that had none is removed again) when it goes out of scope.
class ConfigOverrideGuard {
 public:
  ConfigOverrideGuard(ConfigJson& config, const ThankYouOverrides& overrides);
  ~ConfigOverrideGuard();
  ConfigOverrideGuard(const ConfigOverrideGuard&) = delete;
  ConfigOverrideGuard& operator=(const ConfigOverrideGuard&) = delete;

 private:
  void place(const std::string& key, const ConfigJson& value);
  ConfigJson& config_;
  std::vector<std::pair<std::string, std::optional<ConfigJson>>> saved_;
};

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
