#pragma once
// Templates with named placeholders ("{name}"; "{{" and "}}" are literal braces), compiled
// once into literal runs and captures so that matching builds nothing per call.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrano::i18n {

struct TemplatePiece {
  bool placeholder = false;
  std::string text;  // the literal run, or the placeholder's name
};

class Template {
 public:
  // Throws std::invalid_argument for an unbalanced brace, an empty or odd name, or a name
  // that occurs twice.
  explicit Template(std::string_view source);

  const std::string& source() const { return source_; }
  const std::vector<TemplatePiece>& pieces() const { return pieces_; }
  std::vector<std::string> names() const;
  // Code points of the text outside the placeholders.
  std::size_t literal_length() const { return literal_length_; }
  bool has_placeholders() const { return placeholder_count_ > 0; }

  // Whole-text match; each placeholder takes the shortest run that lets the rest match.
  // On success `values` holds one capture per placeholder, in order.
  bool match(std::string_view text, std::vector<std::string_view>& values) const;

  // The template with each placeholder replaced by lookup(name); a name without a value is
  // written back as "{name}".
  std::string fill(const std::function<std::optional<std::string>(std::string_view)>& lookup) const;

 private:
  bool match_from(std::size_t piece, std::size_t pos, std::string_view text,
                  std::vector<std::string_view>& values) const;

  std::string source_;
  std::vector<TemplatePiece> pieces_;
  std::size_t literal_length_ = 0;
  std::size_t placeholder_count_ = 0;
};

// Splits text into pieces; returns nullopt instead of throwing when the braces do not form a
// template (used where a plain text may hold stray braces).
std::optional<std::vector<TemplatePiece>> split_template(std::string_view source);

std::size_t count_code_points(std::string_view utf8);

}  // namespace kestrano::i18n
