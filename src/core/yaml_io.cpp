/*
 * Turns YAML text into ordered JSON and back. Reading lets yaml-cpp build the node tree, which
 * convert() walks recursively, leaving the type of unquoted scalars to yaml_scalars. Writing goes
 * the other way without yaml-cpp: emit_mapping and emit_sequence call each other and append to one
 * string, and string_text picks the quoting. The two sides have to agree: a string that the
 * reader's patterns would take for a number or boolean must be quoted by the writer.
 */
#include "core/yaml_io.h"

#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cmath>
#include <string>

#include "core/yaml_scalars.h"

namespace kestrano {
namespace {

using Json = nlohmann::ordered_json;

// yaml-cpp counts lines from 0 and marks an unknown place with -1; YamlError counts from 1 and
// uses 0 for unknown.
int line_of(const YAML::Node& node) {
  const YAML::Mark& mark = node.Mark();
  return mark.line >= 0 ? mark.line + 1 : 0;
}

Json scalar_value(const YAML::Node& node) {
  const std::string& tag = node.Tag();
  const std::string& text = node.Scalar();
  if (tag == "!" || tag == "tag:yaml.org,2002:str") return text;  // quoted or !!str
  // A plain scalar carries the tag "?". Other standard tags don't force a type: the text's shape
  // decides, so !!float 3 gives the integer 3.
  if (tag == "?" || tag.empty() || tag.rfind("tag:yaml.org,2002:", 0) == 0)
    return yaml_scalars::resolve_plain(text);
  throw YamlError(line_of(node), "unsupported tag " + tag);
}

Json convert(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Undefined:
    case YAML::NodeType::Null:
      return nullptr;
    case YAML::NodeType::Scalar:
      return scalar_value(node);
    case YAML::NodeType::Sequence: {
      Json out = Json::array();
      for (const auto& item : node) out.push_back(convert(item));
      return out;
    }
    case YAML::NodeType::Map: {
      Json out = Json::object();
      for (const auto& kv : node) {
        if (!kv.first.IsScalar() && !kv.first.IsNull())
          throw YamlError(line_of(kv.first), "a mapping key must be plain text");
        // Keys stay text and are never resolved: 7 becomes "7", and a null key becomes "". If a
        // key comes twice, the later value takes the first one's place.
        out[kv.first.IsNull() ? std::string() : kv.first.Scalar()] = convert(kv.second);
      }
      return out;
    }
  }
  return nullptr;
}

// ---- writer ----

bool needs_double_quotes(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    // Each case found in this loop needs its escape in double_quoted, as single quotes can't
    // express control characters.
    if (c < 0x20 || c == 0x7f) return true;
    // U+0085, U+2028, U+2029 and U+FEFF are line breaks or invisible marks to YAML readers.
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return true;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(s[i + 2]) == 0xA9))
      return true;
    if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBB &&
        static_cast<unsigned char>(s[i + 2]) == 0xBF)
      return true;
  }
  return false;
}

std::string double_quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    // Here continue goes on to the next byte of the text, past the tests below the switch.
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) {
      out += "\\N";
      ++i;
    } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      // The mask 0xFE drops the lowest bit, so 0xA8 and 0xA9 both pass the test; i += 2 then skips
      // the two bytes already covered by the escape.
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\L" : "\\P";
      i += 2;
    } else if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBB &&
               static_cast<unsigned char>(s[i + 2]) == 0xBF) {
      out += "\\uFEFF";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The only escape is a doubled quote: it's becomes 'it''s'. Control characters must have been
// ruled out first, as string_text does.
std::string single_quoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string string_text(std::string_view s) {
  if (needs_double_quotes(s)) return double_quoted(s);
  return yaml_plain_safe(s) ? std::string(s) : single_quoted(s);
}

std::string float_text(double d) {
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d > 0 ? ".inf" : "-.inf";
  char buf[64];
  // to_chars gives the shortest digits that read back as the same double, and signs its exponent,
  // which the reader's float pattern requires.
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, res.ptr);
  // A YAML 1.1 reader needs a dot to see a float: 1 -> 1.0, 1e+20 -> 1.0e+20.
  if (s.find('.') == std::string::npos) {
    auto e = s.find_first_of("eE");
    s.insert(e == std::string::npos ? s.size() : e, ".0");
  }
  return s;
}

std::string scalar_text(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
      return std::to_string(v.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(v.get<std::uint64_t>());
    case Json::value_t::number_float:
      return float_text(v.get<double>());
    case Json::value_t::string:
      return string_text(v.get_ref<const std::string&>());
    // Only empty containers get here, as the callers send the others to the emitters.
    case Json::value_t::object:
      return "{}";
    case Json::value_t::array:
      return "[]";
    default:
      return "null";
  }
}

void emit_sequence(const Json& seq, int indent, bool first_inline, std::string& out);

// first_inline means that the caller has just written "- " on this line, so the first key gets no
// indentation. [{"a":1,"b":2}] comes out as "- a: 1" and then "  b: 2", indented by 2 for the
// width of "- ".
void emit_mapping(const Json& map, int indent, bool first_inline, std::string& out) {
  bool first = true;
  for (const auto& [key, value] : map.items()) {
    if (!(first && first_inline)) out.append(static_cast<std::size_t>(indent), ' ');
    first = false;
    // Keys are quoted by the same rules as values, so the key "on" is written 'on'.
    out += string_text(key);
    out += ':';
    if (value.is_object() && !value.empty()) {
      out += '\n';
      emit_mapping(value, indent + 2, false, out);
    } else if (value.is_array() && !value.empty()) {
      out += '\n';
      emit_sequence(value, indent, false, out);  // lists sit at their key's column
    } else {
      out += ' ';
      out += scalar_text(value);
      out += '\n';
    }
  }
}

void emit_sequence(const Json& seq, int indent, bool first_inline, std::string& out) {
  bool first = true;
  for (const auto& item : seq) {
    if (!(first && first_inline)) out.append(static_cast<std::size_t>(indent), ' ');
    first = false;
    out += "- ";
    if (item.is_object() && !item.empty()) {
      emit_mapping(item, indent + 2, true, out);
    } else if (item.is_array() && !item.empty()) {
      emit_sequence(item, indent + 2, true, out);
    } else {
      out += scalar_text(item);
      out += '\n';
    }
  }
}

}  // namespace

bool yaml_plain_safe(std::string_view s) {
  if (s.empty() || needs_double_quotes(s)) return false;
  if (s.front() == ' ' || s.back() == ' ' || s.back() == ':') return false;
  // Stricter than YAML itself: "-abc" would be a valid plain scalar but is quoted because of its
  // first character.
  static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
  if (kIndicators.find(s.front()) != std::string_view::npos) return false;
  // ": " would start a value and " #" a comment; "a:b" and "a#b" pass this test.
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos)
    return false;
  if (s.find_first_of(",[]{}") != std::string_view::npos) return false;  // flow-context readers
  return !yaml_scalars::looks_like_other_type(s);
}

Json yaml_parse(std::string_view text) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    throw YamlError(e.mark.line >= 0 ? e.mark.line + 1 : 0, e.msg);
  }
  // A document holding just null also becomes an empty mapping; a list or single scalar at the top
  // is returned as such.
  if (!root || root.IsNull()) return Json::object();
  return convert(root);
}

std::string yaml_emit(const Json& value) {
  std::string out;
  if (value.is_object() && !value.empty()) {
    emit_mapping(value, 0, false, out);
  } else if (value.is_array() && !value.empty()) {
    emit_sequence(value, 0, false, out);
  } else {
    out = scalar_text(value) + "\n";
  }
  return out;
}

}  // namespace kestrano
