#pragma once
// Run-time translation of the interface. Traditional Chinese source texts are the lookup keys;
// the process-wide current locale picks English or Filipino, or leaves the text as it is.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrano {
class ConfigStore;
}

namespace kestrano::i18n {

inline constexpr std::string_view DEFAULT_LOCALE = "zh_TW";
// Also the order of every language list shown to the member.
inline constexpr std::array<std::string_view, 3> SUPPORTED_LOCALES = {"zh_TW", "en", "fil"};
inline constexpr std::array<std::string_view, 3> LANGUAGE_NAMES = {"繁體中文", "English",
                                                                   "Filipino (Tagalog)"};

// "zh*" -> zh_TW, "en*" -> en, "fil*"/"tl*"/"tagalog*" -> fil (after trimming, "-" -> "_",
// lower-casing); anything else, or blank, -> nullopt.
std::optional<std::string> normalize_locale(std::string_view value);

// The language of the process locale (LC_ALL, LC_MESSAGES, LANG), normalised; "en" when it
// is unset or not one of ours.
std::string detect_system_locale();

// Makes the normalised value current (zh_TW when it does not normalise); returns it. Changes
// no widget: the caller refreshes the screens.
std::string set_locale(std::string_view value);
std::string get_locale();

// Display name of the current locale, or of a code (unknown -> "繁體中文").
std::string language_name();
std::string language_name(std::string_view code);
// Exact reverse of language_name; any other text -> zh_TW.
std::string language_code_from_name(std::string_view name);

// Sets the query parameter lang to the code (current locale when absent), keeping the other
// parameters, their order and the fragment.
std::string localized_url(std::string_view url);
std::string localized_url(std::string_view url, std::string_view language);

// The text in the current locale: itself in zh_TW; otherwise a literal hit, a hit of the
// trimmed text with its outer white space kept, a template hit with its values filled in, or
// the text unchanged.
std::string translate(std::string_view text);
std::string translate(std::string_view text, std::string_view locale);
inline std::string tr(std::string_view text) {
  return translate(text);
}

// Named values for a template such as "錯誤: {error}". Values named label, unit, color,
// hint, source, vault or detail are themselves translated; every other value stays as given.
using FormatArgs = std::vector<std::pair<std::string, std::string>>;

// Fills a source template without translating ("{{" and "}}" are literal braces; a name
// without a value is left as "{name}").
std::string format_template(std::string_view source_template, const FormatArgs& args);

// The filled template in the current locale (or `locale`). Uses the template's own
// translation when the catalogs have it, else translates the filled source text.
std::string tr_format(std::string_view source_template, const FormatArgs& args);
std::string tr_format(std::string_view source_template, const FormatArgs& args,
                      std::string_view locale);

// The source text whose English (then Filipino) translation is exactly `translated`, in
// catalog order; nullopt when none is. Lets a value stored by another language's screen be
// shown in the current one.
std::optional<std::string> source_of_translation(std::string_view translated);

// True when the literal catalogs hold `source` as a key.
bool has_literal(std::string_view source);

// app.language of the settings file: nullopt when the file is missing, unreadable, not a
// mapping, or the value is absent or unknown.
std::optional<std::string> load_saved_language(const std::filesystem::path& config_path);
std::optional<std::string> load_saved_language(const ConfigStore& store);

// Writes app.language (normalised; unknown -> zh_TW) leaving every other key as it is, and
// returns the code. Creates the file and its folder when missing. An existing file that does
// not parse is not replaced: the ConfigError reaches the caller.
std::string persist_language(const std::filesystem::path& config_path, std::string_view language);
// Same through the store, mirrored into its in-memory map.
std::string persist_language(ConfigStore& store, std::string_view language);

}  // namespace kestrano::i18n
