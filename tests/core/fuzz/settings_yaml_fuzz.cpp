// libFuzzer: config.yaml text that loads is written back by yaml_emit and loads again to the
// same value; the same text in a real settings file reads to that value too, and a write
// through ConfigStore leaves a file that reads back with the change. Text that does not load
// is never overwritten: a ConfigStore write over it throws ConfigError and the bytes stay.
// Seeds: tests/core/fuzz/corpus/settings_yaml_fuzz.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "core/config_store.h"
#include "core/yaml_io.h"

namespace fs = std::filesystem;
using kestrano::ConfigMap;

namespace {

// Value equality in which a NaN equals a NaN (".nan" reads back as NaN).
bool same(const ConfigMap& a, const ConfigMap& b) {
  if (a.is_number_float() && b.is_number_float() && std::isnan(a.get<double>()))
    return std::isnan(b.get<double>());
  if (a.type() != b.type()) return a == b;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end(); ++i, ++j)
      if (i.key() != j.key() || !same(i.value(), j.value())) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
      if (!same(a[k], b[k])) return false;
    return true;
  }
  return a == b;
}

const fs::path& settings_file() {
  static const fs::path file = [] {
    std::string dir = (fs::temp_directory_path() / "kestrano-yaml-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    return fs::path(dir) / "config.yaml";
  }();
  return file;
}

void put(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) std::abort();
}

std::string get(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  // The parser and the writer alone.
  ConfigMap first;
  bool parsed = true;
  try {
    first = kestrano::yaml_parse(text);
  } catch (const kestrano::YamlError&) {
    parsed = false;
  }
  if (parsed) {
    std::string written = kestrano::yaml_emit(first);
    ConfigMap second;
    try {
      second = kestrano::yaml_parse(written);
    } catch (const kestrano::YamlError&) {
      std::abort();  // what the writer wrote must load
    }
    // An empty mapping is written as "{}" and a null document reads as one; both are "{}".
    bool empty_doc = (first.is_null() || (first.is_object() && first.empty())) &&
                     (second.is_null() || (second.is_object() && second.empty()));
    if (!empty_doc && !same(first, second)) std::abort();
    if (kestrano::yaml_emit(second) != written) std::abort();  // writing is stable
  }

  // The same text as the settings file.
  const fs::path& file = settings_file();
  put(file, text);
  ConfigMap loaded;
  bool loads = true;
  try {
    loaded = kestrano::read_config_file(file);
  } catch (const kestrano::ConfigError&) {
    loads = false;
  }
  if (loads != (parsed && (first.is_null() || first.is_object()))) std::abort();
  kestrano::ConfigStore store(file);
  if (!loads) {
    try {
      store.persist_email_and_strip_password("member@example.com");
      std::abort();  // a write over an unreadable file must refuse
    } catch (const kestrano::ConfigError&) {
    }
    if (get(file) != text) std::abort();  // and leave the member's bytes alone
    return 0;
  }
  if (!first.is_null() && !same(loaded, first)) std::abort();
  store.update_file([](ConfigMap& map) { map["fuzz_marker"] = "kept"; });
  ConfigMap after = kestrano::read_config_file(file);
  ConfigMap expected = loaded;
  expected["fuzz_marker"] = "kept";
  if (!same(after, expected)) std::abort();
  return 0;
}
