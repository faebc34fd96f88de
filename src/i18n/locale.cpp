/*
 * Keeps the current locale as an index into SUPPORTED_LOCALES and converts between loosely written
 * language values, the supported codes and their display names. set_locale normalises a value and
 * stores its index, which get_locale turns back into a code; that index is the only state here.
 */
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>

#include "core/text.h"
#include "i18n/translator.h"

namespace kestrano::i18n {
namespace {

// Index into SUPPORTED_LOCALES; written by the GUI thread, read by any thread.
std::atomic<std::size_t> g_current{0};

std::size_t index_of(std::string_view code) {
  for (std::size_t i = 0; i < SUPPORTED_LOCALES.size(); ++i)
    if (SUPPORTED_LOCALES[i] == code) return i;
  // Slot 0 is zh_TW, so an unknown code falls back to the source language.
  return 0;
}

}  // namespace

std::optional<std::string> normalize_locale(std::string_view value) {
  std::string v = core::text::ascii_lower(core::text::trim(value));
  std::replace(v.begin(), v.end(), '-', '_');
  if (v.empty()) return std::nullopt;
  if (v.starts_with("zh")) return "zh_TW";
  if (v.starts_with("en")) return "en";
  if (v.starts_with("fil") || v.starts_with("tl") || v.starts_with("tagalog")) return "fil";
  return std::nullopt;
}

std::string detect_system_locale() {
  // The first variable that is set decides, as for the C library's own choice.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (value == nullptr || *value == '\0') continue;
    std::string_view v(value);
    // Leaving the loop, not skipping on, keeps later variables from being read: LC_ALL=C with
    // LANG=zh_TW.UTF-8 gives "en".
    if (v == "C" || v == "POSIX" || v.starts_with("C.")) break;
    return normalize_locale(v.substr(0, v.find_first_of(".@"))).value_or("en");
  }
  return "en";
}

std::string set_locale(std::string_view value) {
  std::size_t i = index_of(normalize_locale(value).value_or(std::string(DEFAULT_LOCALE)));
  // Relaxed order is enough because the index stands alone: the arrays it selects from are
  // constants.
  g_current.store(i, std::memory_order_relaxed);
  return std::string(SUPPORTED_LOCALES[i]);
}

std::string get_locale() {
  return std::string(SUPPORTED_LOCALES[g_current.load(std::memory_order_relaxed)]);
}

std::string language_name() {
  return language_name(get_locale());
}

std::string language_name(std::string_view code) {
  auto normal = normalize_locale(code);
  return std::string(LANGUAGE_NAMES[normal ? index_of(*normal) : 0]);
}

std::string language_code_from_name(std::string_view name) {
  for (std::size_t i = 0; i < LANGUAGE_NAMES.size(); ++i)
    if (LANGUAGE_NAMES[i] == name) return std::string(SUPPORTED_LOCALES[i]);
  return std::string(DEFAULT_LOCALE);
}

}  // namespace kestrano::i18n
