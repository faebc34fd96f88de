/*
 * Compiles text with {name} placeholders into literal and placeholder pieces, then matches or
 * fills from that list. split_template does the scanning and reports bad braces as nullopt, which
 * the Template constructor turns into an exception; the constructor also refuses repeated names.
 * match tests the outer literals and then lets match_from walk the pieces with backtracking, while
 * fill walks them once and asks the caller's lookup for each value.
 */
#include "i18n/template.h"

#include <stdexcept>

namespace kestrano::i18n {
namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool valid_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!is_name_char(c)) return false;
  return true;
}

// Joins neighbouring literal runs so that two literal pieces never stand side by side: "a{{b"
// arrives as "a", "{" and "b" and ends as the single piece "a{b".
void add_literal(std::vector<TemplatePiece>& pieces, std::string_view text) {
  if (text.empty()) return;
  if (!pieces.empty() && !pieces.back().placeholder)
    pieces.back().text.append(text);
  else
    pieces.push_back({false, std::string(text)});
}

bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

std::size_t count_code_points(std::string_view utf8) {
  // Each UTF-8 code point has one byte that is not a continuation byte, so counting those counts
  // code points: "週一" is six bytes and gives 2.
  std::size_t n = 0;
  for (char c : utf8)
    if (!is_continuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

std::optional<std::vector<TemplatePiece>> split_template(std::string_view s) {
  std::vector<TemplatePiece> pieces;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    // Doubled braces must be tested before single ones, or "{{" would be taken for the start of a
    // placeholder.
    if ((c == '{' || c == '}') && i + 1 < s.size() && s[i + 1] == c) {
      add_literal(pieces, s.substr(i, 1));
      i += 2;
    } else if (c == '}') {
      return std::nullopt;
    } else if (c == '{') {
      std::size_t close = s.find('}', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      // For "x{ab}" the brace is at 1 and close is 4, so the name is the 2 bytes from offset 2.
      std::string_view name = s.substr(i + 1, close - i - 1);
      if (!valid_name(name)) return std::nullopt;
      pieces.push_back({true, std::string(name)});
      i = close + 1;
    } else {
      std::size_t next = s.find_first_of("{}", i);
      if (next == std::string_view::npos) next = s.size();
      add_literal(pieces, s.substr(i, next - i));
      i = next;
    }
  }
  return pieces;
}

Template::Template(std::string_view source) : source_(source) {
  auto pieces = split_template(source);
  if (!pieces) throw std::invalid_argument("malformed template: " + source_);
  pieces_ = std::move(*pieces);
  // Views into pieces_, which no longer changes from here on.
  std::vector<std::string_view> seen;
  for (const auto& p : pieces_) {
    if (!p.placeholder) {
      literal_length_ += count_code_points(p.text);
      continue;
    }
    for (auto s : seen)
      if (s == p.text)
        throw std::invalid_argument("placeholder {" + p.text + "} twice: " + source_);
    seen.push_back(p.text);
    ++placeholder_count_;
  }
}

std::vector<std::string> Template::names() const {
  std::vector<std::string> out;
  for (const auto& p : pieces_)
    if (p.placeholder) out.push_back(p.text);
  return out;
}

bool Template::match(std::string_view text, std::vector<std::string_view>& values) const {
  // Cheap rejections first: most texts miss on the first or last literal run.
  if (!pieces_.empty()) {
    const auto& first = pieces_.front();
    if (!first.placeholder && !text.starts_with(first.text)) return false;
    const auto& last = pieces_.back();
    if (!last.placeholder && !text.ends_with(last.text)) return false;
  }
  // An early rejection above leaves `values` as the caller passed it, so its content means
  // something only after a true result.
  values.clear();
  return match_from(0, 0, text, values);
}

// Matches the pieces from `piece` onwards against the text from byte `pos`. Each call passes a
// `pos` no greater than the text size, which substr needs in order not to throw.
bool Template::match_from(std::size_t piece, std::size_t pos, std::string_view text,
                          std::vector<std::string_view>& values) const {
  if (piece == pieces_.size()) return pos == text.size();
  const TemplatePiece& p = pieces_[piece];
  if (!p.placeholder) {
    if (text.substr(pos, p.text.size()) != p.text) return false;
    return match_from(piece + 1, pos + p.text.size(), text, values);
  }
  // Captures below this mark belong to earlier placeholders; those above it are this call's to
  // discard on a retry.
  const std::size_t mark = values.size();
  // A final placeholder takes all that is left, even an empty run.
  if (piece + 1 == pieces_.size()) {
    values.push_back(text.substr(pos));
    return true;
  }
  const TemplatePiece& next = pieces_[piece + 1];
  if (!next.placeholder) {
    // Tries the nearest occurrence of the next literal first and moves on if the rest fails. With
    // "{a}-" on "1-2-", the "-" at 1 leaves text over, so the one at 3 is used and a is "1-2".
    for (auto at = text.find(next.text, pos); at != std::string_view::npos;
         at = text.find(next.text, at + 1)) {
      values.resize(mark);
      values.push_back(text.substr(pos, at - pos));
      if (match_from(piece + 1, at, text, values)) return true;
    }
  } else {
    // With no literal between two placeholders, each code point boundary is tried, starting with
    // an empty run: "{a}{b}" on "xy" gives a as empty and b as "xy". Skipping continuation bytes
    // keeps a capture from ending inside a character.
    for (std::size_t end = pos; end <= text.size(); ++end) {
      if (end < text.size() && is_continuation(static_cast<unsigned char>(text[end]))) continue;
      values.resize(mark);
      values.push_back(text.substr(pos, end - pos));
      if (match_from(piece + 1, end, text, values)) return true;
    }
  }
  values.resize(mark);
  return false;
}

std::string Template::fill(
    const std::function<std::optional<std::string>(std::string_view)>& lookup) const {
  std::string out;
  for (const auto& p : pieces_) {
    if (!p.placeholder) {
      out += p.text;
    } else if (auto v = lookup(p.text)) {
      out += *v;
    } else {
      out += "{" + p.text + "}";
    }
  }
  return out;
}

}  // namespace kestrano::i18n
