#pragma once
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrano {

class YamlError : public std::runtime_error {
 public:
  YamlError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }  // 1-based; 0 when unknown

 private:
  int line_;
};

// Parses plain-data YAML (mappings, lists, strings, numbers, booleans, null) with the scalar
// rules of a YAML 1.1 safe loader; base-60 numbers and dates stay text. An empty document is
// an empty mapping. Throws YamlError.
nlohmann::ordered_json yaml_parse(std::string_view text);

// Block-style YAML, keys in insertion order, UTF-8 unescaped; every string that a YAML 1.1 or
// 1.2 reader could take for another type is quoted.
std::string yaml_emit(const nlohmann::ordered_json& value);

// True when `text` can be written as a plain (unquoted) scalar and read back as this string.
bool yaml_plain_safe(std::string_view text);

}  // namespace kestrano
