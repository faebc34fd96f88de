#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace kestrano::remote {

// The self-check: check items {key, title, status ("ok"/"warn"/"fail"), detail} in a fixed
// order. Read-only apart from one poll of the relay. A configuration that cannot be read ends
// it with that RemoteAgentError.
nlohmann::ordered_json diagnose(const std::string& email = {});

}  // namespace kestrano::remote
