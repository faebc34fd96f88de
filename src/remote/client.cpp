/*
 * Sends the device's requests to the relay and turns the answers into JSON objects or exceptions.
 * Enroll, poll, refresh_pairing and report each build a body and go through post, which adds the
 * headers, calls send and checks the status before it parses the answer. Transport failures are
 * translated in send and HTTP failures in throw_http_error, so callers can act on the code of a
 * RemoteAPIError. The URL, token and timeout are fixed at construction; nothing is retried here.
 */
#include "remote/client.h"

#include <algorithm>
#include <chrono>

#include "net/https_client.h"
#include "remote/app_env.h"
#include "remote/envelope.h"
#include "remote/errors.h"
#include "remote/text.h"

namespace kestrano::remote {
namespace {

// Body of an HTTP error: at most 64 KiB read; anything unreadable counts as {}.
Json error_body(const std::string& body) {
  if (body.size() > MAX_ERROR_BODY_BYTES) return Json::object();
  // With exceptions off, a parse failure gives a discarded value, which is not an object and so
  // also ends as {}.
  Json parsed = Json::parse(body, nullptr, false);
  return parsed.is_object() ? parsed : Json::object();
}

// Missing and null give ""; a value that is not a string comes back as its JSON text, so the
// number 42 becomes "42".
std::string text_member(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// An empty member counts as missing: status 503 with the body {} gives code "http_error" and
// message "HTTP 503".
[[noreturn]] void throw_http_error(long status, const Json& err) {
  std::string code = text_member(err, "error");
  std::string message = text_member(err, "message");
  throw RemoteAPIError(code.empty() ? "http_error" : code,
                       message.empty() ? "HTTP " + std::to_string(status) : message,
                       static_cast<int>(status));
}

net::HttpResponse send(const net::HttpRequest& request) {
  try {
    return net::perform(request);
  } catch (const net::HttpError& e) {
    switch (e.kind()) {
      case net::ErrorKind::network:
      case net::ErrorKind::connect_timeout:
        throw RemoteAPIError("network_error", std::string("無法連線中控伺服器：") + e.what());
      case net::ErrorKind::too_large:
        // An oversized error body is read only in part, so it counts as unreadable.
        if (e.status() >= 400) throw_http_error(e.status(), Json::object());
        throw RemoteAgentError("伺服器回應過大");
      default:
        // Rethrows the original exception with its type intact, so a read timeout stays
        // distinguishable from network_error.
        throw;
    }
  }
}

}  // namespace

Json capabilities_json() {
  Json list = Json::array();
  for (const char* c : CAPABILITIES) list.push_back(c);
  return list;
}

// A refused URL throws here, before a request can be made. The stored URL has no trailing "/",
// which post relies on when it joins the path.
RemoteControlClient::RemoteControlClient(const std::string& api_url, std::string device_token,
                                         int timeout_seconds)
    : api_url_(validate_api_url(api_url)),
      token_(std::move(device_token)),
      timeout_(std::clamp(timeout_seconds, MIN_TIMEOUT_SECONDS, MAX_TIMEOUT_SECONDS)) {}

Json RemoteControlClient::post(const std::string& path, const Json& body) const {
  return post(path, body, token_);
}

Json RemoteControlClient::post(const std::string& path, const Json& body,
                                const std::string& token) const {
  // Leading slashes are dropped so that "/device/poll.php" and "device/poll.php" give the same
  // URL.
  std::string relative = path;
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  net::HttpRequest request;
  request.method = "POST";
  request.url = api_url_ + "/" + relative;
  request.body = compact_json(body);
  request.headers = {{"Accept", "application/json"},
                     {"Content-Type", "application/json; charset=utf-8"},
                     {"User-Agent", std::string("Kestrano-RemoteAgent/") + REMOTE_AGENT_VERSION}};
  // An empty token sends no Authorization header at all.
  if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
  request.connect_timeout = std::chrono::seconds(timeout_);
  request.timeout = std::chrono::seconds(timeout_);
  request.max_response_bytes = MAX_RESPONSE_BYTES;

  net::HttpResponse response = send(request);
  // A failed status is handled first, with a tolerant reading of the body; a success must carry a
  // JSON object, so an empty 2xx answer is an invalid_response.
  if (response.status < 200 || response.status >= 300) {
    throw_http_error(response.status, error_body(response.body));
  }
  Json parsed = Json::parse(response.body, nullptr, false);  // refuses invalid UTF-8 too
  if (parsed.is_discarded()) {
    throw RemoteAPIError("invalid_response", "中控伺服器回應不是合法 JSON");
  }
  if (!parsed.is_object()) throw RemoteAPIError("invalid_response", "中控伺服器回應格式錯誤");
  return parsed;
}

Json RemoteControlClient::enroll(const std::string& machine_id, const std::string& device_name,
                                 const std::string& existing_token,
                                 const std::string& recovery_code,
                                 const std::string& encryption_public_key,
                                 const std::string& encryption_key_id) {
  Json body = Json::object();
  body["machine_id"] = machine_id;
  body["device_name"] = device_name;
  body["agent_version"] = REMOTE_AGENT_VERSION;
  body["capabilities"] = capabilities_json();
  body["encryption_public_key"] = encryption_public_key;
  body["encryption_key_id"] = encryption_key_id;
  if (!recovery_code.empty()) body["recovery_code"] = recovery_code;
  // Uses the caller's token, not token_. When it is empty the request goes out without
  // authorisation, even if the client holds a token.
  return post("device/enroll.php", body, existing_token);
}

Json RemoteControlClient::poll() {
  Json body = Json::object();
  body["agent_version"] = REMOTE_AGENT_VERSION;
  body["capabilities"] = capabilities_json();
  return post("device/poll.php", body);
}

Json RemoteControlClient::refresh_pairing() {
  return post("device/refresh-pairing.php", Json::object());
}

// The relay's answer is dropped, but a failure still throws.
void RemoteControlClient::report(const std::string& job_id, const std::string& lease_token,
                                 const std::string& state, int progress,
                                 const std::optional<Json>& result, const std::string& error_code,
                                 const std::string& error_message) {
  Json body = Json::object();
  body["job_id"] = job_id;
  body["lease_token"] = lease_token;
  body["state"] = state;
  body["progress"] = progress;
  // nullopt leaves the member out, whereas a Json null inside the optional is sent as null.
  if (result) body["result"] = *result;
  if (!error_code.empty()) body["error_code"] = error_code;
  if (!error_message.empty()) {
    // Cut by characters rather than bytes, so that a multi-byte character is not split.
    body["error_message"] = text::utf8_prefix(error_message, MAX_REPORT_MESSAGE_CHARS);
  }
  post("device/report.php", body);
}

}  // namespace kestrano::remote
