#pragma once
// config.yaml's reading rules for text already in hand (a caller that keeps the bytes to skip
// parsing an unchanged file): empty is {}, anything but a mapping is a ConfigError naming the
// file and line.
#include <filesystem>
#include <string>

#include "core/config_store.h"

namespace kestrano {

ConfigMap parse_config_text(const std::string& text, const std::filesystem::path& file);

}  // namespace kestrano
