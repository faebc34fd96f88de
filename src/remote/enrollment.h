#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "remote/device_state.h"

// Enrolment, pairing and probe: the operations shared by the command line and the screens.
namespace kestrano::remote {

using Json = nlohmann::ordered_json;

struct EnrollOptions {
  std::string api_url;        // empty: the enrolled URL, else remote.api_url, else the default
  std::string device_name;    // empty: remote.device_name, else the host name, else "我的電腦"
  std::string machine_id;     // empty: automation.machine_id, else app_machine_id()
  std::string recovery_code;  // empty: a normal enrolment
};

// Enrols this computer, saves the device state and returns it with the relay's answer.
std::pair<DeviceState, Json> enroll_device(const EnrollOptions& options = {});

// A new pairing code. The relay answers 409 already_claimed once a phone owns the device.
Json refresh_pairing(const std::optional<DeviceState>& state = std::nullopt);

// One poll (a command in the answer is not run): ok, claimed, busy, poll_after_seconds,
// device_id, api_url.
Json probe_device(const std::optional<DeviceState>& state = std::nullopt);

}  // namespace kestrano::remote
