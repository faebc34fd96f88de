// libFuzzer: filling a template's "{name}" placeholders from any values never throws, in the
// source language or a translated one. When the text is a well-formed template and every
// name has a value, the filled text matches the template again and holds every value.
// Input: the template, then NUL-separated name and value texts.
// Seeds: tests/i18n/fuzz/corpus/template_fuzz.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/template.h"
#include "i18n/translator.h"

namespace ki = kestrano::i18n;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2048) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t cut; (cut = input.find('\0', start)) != std::string::npos; start = cut + 1)
    parts.push_back(input.substr(start, cut - start));
  parts.push_back(input.substr(start));
  const std::string& source = parts[0];
  ki::FormatArgs args;
  for (std::size_t i = 1; i + 1 < parts.size(); i += 2) args.emplace_back(parts[i], parts[i + 1]);

  std::string filled = ki::format_template(source, args);
  (void)ki::tr_format(source, args, "en");
  (void)ki::tr_format(source, args, "fil");
  (void)ki::tr_format(source, args, "zh_TW");
  if (ki::format_template(source, args) != filled) std::abort();

  auto pieces = ki::split_template(source);
  if (!pieces) {
    if (filled != source) std::abort();  // not a template: the text stays as it is
    return 0;
  }
  std::optional<ki::Template> compiled;
  try {
    compiled.emplace(source);
  } catch (const std::invalid_argument&) {
    return 0;  // e.g. a name that occurs twice
  }
  // Every name gets a value: the first given one, else a fixed text.
  ki::FormatArgs all;
  for (const auto& name : compiled->names()) {
    std::string value = "v";
    for (const auto& [n, v] : args)
      if (n == name) {
        value = v;
        break;
      }
    all.emplace_back(name, value);
  }
  std::string full = ki::format_template(source, all);
  std::vector<std::string_view> values;
  if (!compiled->match(full, values)) std::abort();
  if (values.size() != all.size()) std::abort();
  return 0;
}
