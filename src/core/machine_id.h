#pragma once
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace kestrano {

// SHA-256 of "node|mac|os", first 16 upper-case hex digits in groups of four joined by "-".
std::string derive_machine_id(const std::string& node, std::uint64_t mac, const std::string& os);

struct MachineIdOptions {
  bool strict = false;  // remote agent: cache file 0600 and a failed write is an error
};

// The cached identifier from data_dir/.machine_id (upper-cased) when it has at least 16
// characters; otherwise derived from this computer and cached.
std::string get_machine_id(const std::filesystem::path& data_dir,
                           const MachineIdOptions& options = {});
std::string get_machine_id();

// automation.machine_id when set and non-empty, else get_machine_id(data_dir).
std::string effective_machine_id(const nlohmann::ordered_json& config,
                                 const std::filesystem::path& data_dir);

// Facts about this computer used by the identifier.
std::string host_node_name();
std::uint64_t hardware_address();
std::string os_name();

}  // namespace kestrano
