#pragma once
// Text rules of the form primitives: value texts, XPath literals, match text and dates.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kestrano::portal {

// The text form of a value: strings as they are, null as "", numbers and booleans as JSON.
std::string value_text(const nlohmann::json& value);
// An XPath string literal for the value's text, with concat() when it holds both quotes.
std::string xpath_literal(const nlohmann::json& value);
// Letters and digits only, fully case-folded: how member names are compared.
std::string normalize_member_match_text(const nlohmann::json& value);
// True when `wanted`'s match text equals that of a run of whole words of `option` (words are
// runs of letters and digits): Chen Mei is in "Chen Mei (Amy)", never in "Chen Meiling".
bool whole_word_match(const nlohmann::json& option, const nlohmann::json& wanted);
// `expected` is DD/MM/YYYY; `actual` is the field's text in any of the portal's orders.
bool date_field_matches(std::string_view expected, std::string_view actual);
// The text in single quotes, as reasons quote names and values.
inline std::string quote_text(const std::string& text) { return "'" + text + "'"; }
// ASCII white-space runs as single blanks, trimmed.
std::string collapse_whitespace(std::string_view text);
// Control+A (Command+A on macOS), modifiers released after.
std::string select_all_chord();

}  // namespace kestrano::portal
