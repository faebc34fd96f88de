#pragma once
// Small helpers over httplib for talking to the simulator like a browser or a test would.
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "portal_sim/sim_server.h"

namespace kestrano::sim::test {

using nlohmann::json;

inline json post_json(httplib::Client& c, const std::string& path, const json& body,
                      int* status = nullptr) {
  auto res = c.Post(path, body.dump(), "application/json");
  if (status) *status = res ? res->status : -1;
  return res && !res->body.empty() ? json::parse(res->body) : json();
}

inline json get_json(httplib::Client& c, const std::string& path) {
  auto res = c.Get(path);
  return res ? json::parse(res->body) : json();
}

// Signs in through the sign-in form and returns the session cookie ("" on failure).
inline std::string sign_in(httplib::Client& c, const std::string& email = "member@example.com",
                           const std::string& password = "kestrano-demo") {
  httplib::Params form{{"username", email}, {"password", password}};
  auto res = c.Post("/web/login", form);
  if (!res) return "";
  std::string cookie = res->get_header_value("Set-Cookie");
  return cookie.substr(0, cookie.find(';'));
}

}  // namespace kestrano::sim::test
