/*
 * Registers this computer with the relay and serves the later pairing and probe requests.
 * Enrolment settles each input from the options, the earlier state or the configuration, sends
 * them, and saves the new state only once the relay's answer has yielded a token and a device id.
 * Pairing and probing need just the address and token, from a state passed in or loaded on the
 * spot, and leave the saved state as it is.
 */
#include "core/text.h"
#include "remote/enrollment.h"

#include <system_error>

#include "core/machine_id.h"
#include "remote/app_env.h"
#include "remote/client.h"
#include "remote/envelope.h"
#include "remote/errors.h"
#include "remote/text.h"

namespace fs = std::filesystem;

namespace kestrano::remote {
namespace {

// Anything but a string reads as empty, as does a blank one after trimming, so the caller moves on
// to its next source.
std::string setting(const Json& config, const char* section, const char* key) {
  auto s = config.find(section);
  if (s == config.end() || !s->is_object()) return {};
  auto v = s->find(key);
  return v != s->end() && v->is_string() ? core::text::trim(v->get<std::string>()) : std::string();
}

std::string text_of(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Zero, null, an empty string and an empty array or object are false. Any other string is true,
// even "false".
bool truthy(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return *it != 0;
  if (it->is_string()) return !it->get_ref<const std::string&>().empty();
  return !it->is_null() && !it->empty();
}

// A missing file means a first enrolment, not an error.
std::optional<DeviceState> existing_state() {
  std::error_code ec;
  if (!fs::exists(state_path(), ec)) return std::nullopt;
  return DeviceState::load();
}

std::string device_name_for(const EnrollOptions& o, const Json& config) {
  if (!core::text::trim(o.device_name).empty()) return core::text::trim(o.device_name);
  std::string name = setting(config, "remote", "device_name");
  if (name.empty()) name = core::text::trim(host_node_name());
  return name.empty() ? "我的電腦" : name;
}

}  // namespace

std::pair<DeviceState, Json> enroll_device(const EnrollOptions& o) {
  Json config = read_app_config();
  std::string machine_id = core::text::trim(o.machine_id);
  if (machine_id.empty()) machine_id = setting(config, "automation", "machine_id");
  if (machine_id.empty()) machine_id = app_machine_id();
  // Both sides of the later comparison are upper-cased, so "ab-1" and "AB-1" count as the same
  // machine.
  machine_id = core::text::ascii_upper(machine_id);

  std::optional<DeviceState> previous = existing_state();
  std::string api_url = core::text::trim(o.api_url);
  if (api_url.empty() && previous) api_url = previous->api_url;
  if (api_url.empty()) api_url = configured_api_url(config);
  // Validated before the comparison below, since load has put the saved address through the same
  // function.
  api_url = validate_api_url(api_url);

  std::string recovery = core::text::trim(o.recovery_code);
  // The old token is sent only for the same machine at the same relay and without a recovery code.
  // After a change of address it stays empty, so one relay's token is not sent to another.
  bool same_device = previous && recovery.empty() && previous->api_url == api_url &&
                     core::text::ascii_upper(previous->machine_id) == machine_id;
  std::string existing_token = same_device ? previous->device_token : std::string();

  EncryptionKeyPair keys;
  // This condition is looser than same_device: the key pair survives a change of relay or machine
  // id, and only a recovery code or a missing key brings a new one. The public half is derived
  // again because only the private key is saved.
  if (previous && recovery.empty() && !previous->encryption_private_key.empty()) {
    PublicKeyInfo pub = public_key_from_private(previous->encryption_private_key);
    keys = {previous->encryption_private_key, pub.public_pem, pub.key_id};
  } else {
    keys = generate_encryption_keypair();
  }

  RemoteControlClient client(api_url);
  Json response = client.enroll(machine_id, device_name_for(o, config), existing_token, recovery,
                                keys.public_pem, keys.key_id);
  std::string token = text_of(response, "device_token");
  // An answer without a token keeps the current one. If there is none either, the throw comes
  // before save, so the earlier state stays in place.
  if (token.empty()) token = existing_token;
  if (token.empty()) throw RemoteAgentError("伺服器未回傳裝置憑證");
  std::string device_id = text_of(response, "device_id");
  // The id is required because the vault entries are stored under it and load rejects a file
  // without it.
  if (device_id.empty()) throw RemoteAPIError("invalid_response", "中控伺服器回應格式錯誤");

  DeviceState state{api_url, device_id, token, machine_id, keys.private_pem, keys.key_id};
  state.save();
  return {state, response};
}

Json refresh_pairing(const std::optional<DeviceState>& given) {
  DeviceState state = given ? *given : DeviceState::load();
  RemoteControlClient client(state.api_url, state.device_token);
  return client.refresh_pairing();
}

Json probe_device(const std::optional<DeviceState>& given) {
  DeviceState state = given ? *given : DeviceState::load();
  RemoteControlClient client(state.api_url, state.device_token);
  Json answer = client.poll();
  Json out = Json::object();
  // Flags become real booleans whatever the relay sent: 1 turns into true, an absent member into
  // false.
  out["ok"] = truthy(answer, "ok");
  out["claimed"] = truthy(answer, "claimed");
  out["busy"] = truthy(answer, "busy");
  auto after = answer.find("poll_after_seconds");
  // A missing interval is passed on as null, so the member is present in each result.
  out["poll_after_seconds"] = after != answer.end() ? *after : Json();
  out["device_id"] = state.device_id;
  out["api_url"] = state.api_url;
  return out;
}

}  // namespace kestrano::remote
