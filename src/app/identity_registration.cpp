/*
 * Registers the signed-in member in one pass: settings give the vendor access and the machine id,
 * the reader fetches name and chapter through the portal client, and the four values go out as one
 * signed JSON post. The checks that need no portal come first, so a set-up that cannot register
 * never starts a portal read. A step that fails ends the pass with a reason in note and ok still
 * false.
 */
#include "app/identity_registration.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/machine_id.h"
#include "core/paths.h"
#include "scoring/signed_request.h"

namespace kestrano::app {
namespace {

std::string json_string(const std::string& text) {
  // dump() leaves non-ASCII as it is and replaces invalid UTF-8 instead of throwing.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

}  // namespace

std::string identity_request_body(const std::string& machine_id, const std::string& email,
                                  const std::string& name, const std::string& chapter) {
  // Joined by hand because nlohmann's dump() would sort the keys, putting bni_chapter first, and
  // leave out the spaces. json_string adds the quotes and escapes, so a chapter A"B is sent as
  // "A\"B".
  return "{\"machine_id\": " + json_string(machine_id) + ", \"bni_email\": " + json_string(email) +
         ", \"bni_name\": " + json_string(name) + ", \"bni_chapter\": " + json_string(chapter) +
         "}";
}

BniIdentity read_identity_from_dashboard(portal::PortalClient& client) {
  const nlohmann::json found = client.extract_bni_identity();
  // contains() must come before the lookup: operator[] on a const json with a missing key is
  // undefined. A null answer or a number under "name" gives an empty string, which
  // register_identity reports as no name extracted.
  auto text = [&found](const char* key) {
    return found.is_object() && found.contains(key) && found[key].is_string()
               ? found[key].get<std::string>()
               : std::string();
  };
  return {text("name"), text("chapter")};
}

IdentityOutcome register_identity(portal::PortalClient& client, const ConfigMap& settings,
                                  const std::string& email, const IdentityReader& reader) {
  IdentityOutcome out;
  scoring::VendorSettings vendor = scoring::vendor_settings(settings);
  if (!vendor.usable()) {
    out.note = "vendor settings missing";
    return out;
  }
  if (!reader) {
    out.note = "identity reader unavailable";
    return out;
  }
  std::string machine_id;
  try {
    machine_id = effective_machine_id(settings, user_data_dir());
  } catch (const std::exception& e) {
    out.note = std::string("machine id failed: ") + e.what();
    return out;
  }
  if (machine_id.empty()) {
    out.note = "no machine id";
    return out;
  }
  try {
    out.identity = reader(client);
  } catch (const std::exception& e) {
    out.note = std::string("extract failed: ") + e.what();
    return out;
  }
  // Only the name is required; an empty chapter is still sent.
  if (out.identity.name.empty()) {
    out.note = "no name extracted";
    return out;
  }
  vendor.timeout = std::chrono::seconds(10);
  const std::string body =
      identity_request_body(machine_id, email, out.identity.name, out.identity.chapter);
  try {
    const net::HttpResponse response =
        scoring::post_signed_json(vendor, REGISTER_IDENTITY_PATH, body, kMaxAnswerBytes);
    if (!response.ok()) {
      out.note = "register failed: HTTP " + std::to_string(response.status);
      return out;
    }
    out.ok = true;
    // Handed on unparsed; IdentityStep::take_answer_ looks for the scoring version in it.
    out.response_body = response.body;
  } catch (const std::exception& e) {
    out.note = std::string("register failed: ") + e.what();
  }
  return out;
}

}  // namespace kestrano::app
