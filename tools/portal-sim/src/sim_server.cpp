/*
 * Serves the simulated portal over HTTP: HTML pages, the JSON API, a control API under /__sim/ and
 * static scripts. Construction resolves file paths, loads the default scenario, registers the
 * routes, binds the port and then hands the listening loop to a background thread. Handlers run on
 * pool threads and work on one shared SimState, whose mutex orders them with each other and with
 * direct calls on SimServer. A cookie set at sign-in ties a browser to a token held in that state.
 * Stopping ends the loop and joins the thread.
 */
#include "portal_sim/sim_server.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/install_layout.h"
#include "core/paths.h"
#include "pages.h"
#include "sim_state.h"

namespace kestrano::sim {

namespace {

const char* const kSessionCookie = "KSIMSESSION";
const char* const kJson = "application/json; charset=utf-8";
const char* const kHtml = "text/html; charset=utf-8";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Splits the Cookie header at semicolons and skips the spaces before each part. For "a=1;
// KSIMSESSION=ab12" the second part is " KSIMSESSION=ab12" and the result is "ab12". The name must
// match from the first non-space character, so a longer name that merely ends in it is passed
// over. Without a match the result is empty, which session_valid rejects.
std::string session_token(const httplib::Request& req) {
  std::string cookies = req.get_header_value("Cookie");
  std::string key = std::string(kSessionCookie) + "=";
  for (size_t pos = 0; pos < cookies.size();) {
    size_t end = cookies.find(';', pos);
    std::string part = cookies.substr(pos, end == std::string::npos ? end : end - pos);
    size_t start = part.find_first_not_of(' ');
    if (start != std::string::npos && part.compare(start, key.size(), key) == 0)
      return part.substr(start + key.size());
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return "";
}

void send_json(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(), kJson);
}

void send_html(httplib::Response& res, const std::string& html, int status = 200) {
  res.status = status;
  // One address can show a page, the sign-in form or the maintenance notice depending on state, so
  // the browser must ask again each time.
  res.set_header("Cache-Control", "no-store");
  res.set_content(html, kHtml);
}

// Body of a POST as JSON; an empty body is an empty object.
json body_json(const httplib::Request& req) {
  if (req.body.empty()) return json::object();
  // Malformed JSON throws a json::exception here; callers must run inside a try block that turns
  // it into a 400 answer.
  return json::parse(req.body);
}

void sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Installed: share/kestrano/portal-sim of the prefix; built: the build tree's links to the sources.
std::filesystem::path files_dir() {
  std::filesystem::path dir = find_resource("portal-sim");
  if (dir.empty())
    throw std::runtime_error("the simulator's pages are missing: no portal-sim folder in " +
                             resource_dir().string() + " or in a build tree");
  return dir;
}

}  // namespace

// Member order matters: options is initialised before state, whose initialiser reads the resolved
// default_scenario_file. The route handlers capture this Impl by pointer, so it must outlive the
// listening thread.
struct SimServer::Impl {
  SimOptions options;
  SimState state;
  httplib::Server server;
  std::thread thread;
  int port = 0;

  explicit Impl(SimOptions opts)
      : options(resolve(std::move(opts))),
        state(json::parse(read_file(options.default_scenario_file))) {}

  // Fills in just the paths the caller left empty. files_dir() throws when the folder is missing,
  // but it is not called at all when the three paths are given.
  static SimOptions resolve(SimOptions o) {
    if (o.web_dir.empty()) o.web_dir = files_dir() / "web";
    if (o.node_modules_dir.empty()) o.node_modules_dir = files_dir() / "node_modules";
    if (o.default_scenario_file.empty())
      o.default_scenario_file = files_dir() / "scenarios" / "default.json";
    return o;
  }

  bool signed_in(const httplib::Request& req) const {
    return state.session_valid(session_token(req));
  }
  bool maintenance() const { return state.switches()["maintenance"].get<bool>(); }

  void routes();
  void page_routes();
  void sign_in_routes();
  void data_routes();
  void state_routes();
  void asset_routes();
};

void SimServer::Impl::routes() {
  // A handler that sleeps for a delay switch holds its pool thread the whole time, so the pool
  // needs room for other requests to go on meanwhile.
  server.new_task_queue = [] { return new httplib::ThreadPool(24); };
  sign_in_routes();
  page_routes();
  data_routes();
  state_routes();
  asset_routes();
  // Gives unmatched addresses an HTML page. The body test leaves alone a 404 that a handler has
  // already filled, such as the JSON answer for an unknown referral.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404 && res.body.empty()) send_html(res, not_found_page(), 404);
  });
}

void SimServer::Impl::sign_in_routes() {
  server.Get("/web/login", [this](const httplib::Request&, httplib::Response& res) {
    if (maintenance()) return send_html(res, maintenance_page(), 503);
    send_html(res, sign_in_page(""));
  });
  server.Post("/web/login", [this](const httplib::Request& req, httplib::Response& res) {
    if (maintenance()) return send_html(res, maintenance_page(), 503);
    // The address may arrive as "username" or "email"; "username" wins when both are present.
    std::string email =
        req.has_param("username") ? req.get_param_value("username") : req.get_param_value("email");
    std::string password = req.get_param_value("password");
    bool verification = state.switches()["extra_verification"].get<bool>();
    auto token = state.sign_in(email, password);
    if (!token) return send_html(res, sign_in_page("電子郵件或密碼錯誤，請再試一次"));
    // Correct credentials are not enough under this switch. Ending the sessions drops the token
    // just issued along with all others, and no cookie is set, so the browser reaches the verify
    // page still signed out.
    if (verification) {
      state.end_sessions();
      return res.set_redirect("/web/verify");
    }
    res.set_header("Set-Cookie",
                   std::string(kSessionCookie) + "=" + *token + "; Path=/; HttpOnly; SameSite=Lax");
    res.set_redirect("/web/dashboard");
  });
  server.Get("/web/verify", [](const httplib::Request&, httplib::Response& res) {
    send_html(res, verification_page());
  });
  server.Get("/web/logout", [](const httplib::Request&, httplib::Response& res) {
    // Max-Age=0 makes the browser drop the cookie, so the redirected request carries no token and
    // the dashboard address answers with the sign-in form.
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=; Path=/; Max-Age=0");
    res.set_redirect("/web/dashboard");
  });
}

void SimServer::Impl::page_routes() {
  for (const PageDef& page : pages()) {
    // The handler keeps a reference to the page definition, so the container behind pages() must
    // live as long as the server.
    server.Get(page.path, [this, &page](const httplib::Request& req, httplib::Response& res) {
      // Pages under /__sim/ stay reachable during maintenance; the others answer 503 before the
      // session is looked at.
      bool sim_page = page.path.rfind("/__sim/", 0) == 0;
      if (!sim_page && maintenance()) return send_html(res, maintenance_page(), 503);
      if (page.needs_session && !signed_in(req)) {
        // The dashboard address doubles as the sign-in page; deeper pages send you there.
        if (page.path == "/web/dashboard") return send_html(res, sign_in_page(""));
        return res.set_redirect("/web/login");
      }
      send_html(res, page_shell(page));
    });
  }
}

void SimServer::Impl::data_routes() {
  // Wraps a data handler so that a request without a valid session gets 401 and the handler does
  // not run. JSON errors, from a malformed body or a value of the wrong type, become a 400 with
  // the library's message. The inner handler is captured by value because the wrapper outlives
  // this function.
  auto guarded = [this](auto handler) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      if (!signed_in(req)) return send_json(res, {{"ok", false}, {"signed_out", true}}, 401);
      try {
        handler(req, res);
      } catch (const json::exception& e) {
        send_json(res, {{"ok", false}, {"error", e.what()}}, 400);
      }
    };
  };
  // The MUI test page needs the member list without a session.
  server.Get("/web/api/context", [this](const httplib::Request&, httplib::Response& res) {
    // delay_ms releases the state's lock before the sleep starts, so a slow page does not hold up
    // requests on other threads.
    sleep_ms(state.delay_ms("slow_page_ms"));
    send_json(res, state.page_context());
  });
  server.Get("/web/api/figures",
             guarded([this](const httplib::Request& req, httplib::Response& res) {
               sleep_ms(state.delay_ms("slow_page_ms"));
               send_json(res, state.figures(req.get_param_value("period")));
             }));
  server.Get(
      "/web/api/referrals", guarded([this](const httplib::Request& req, httplib::Response& res) {
        sleep_ms(state.delay_ms("slow_page_ms"));
        send_json(res, state.query_referrals(req.get_param_value("from"), req.get_param_value("to"),
                                             req.get_param_value("status")));
      }));
  // The group stops at a slash, so an id is exactly one path segment and cannot swallow a tail
  // such as /status.
  server.Get(R"(/web/api/referrals/([^/]+))",
             guarded([this](const httplib::Request& req, httplib::Response& res) {
               auto r = state.referral(req.matches[1]);
               if (!r) return send_json(res, {{"ok", false}, {"error", "找不到這筆引薦"}}, 404);
               send_json(res, *r);
             }));
  server.Post(R"(/web/api/referrals/([^/]+)/status)",
              guarded([this](const httplib::Request& req, httplib::Response& res) {
                // Refusals from the submit calls travel as a normal 200 answer with "ok": false.
                // That includes the signed_out answer of expire_on_submit, whereas a session
                // already gone is caught by the wrapper with a 401. A client has to look at the
                // body as well as the status.
                send_json(res, state.submit_status(req.matches[1], body_json(req)));
              }));
  server.Post(R"(/web/api/referrals/([^/]+)/tyfcb)",
              guarded([this](const httplib::Request& req, httplib::Response& res) {
                send_json(res, state.submit_tyfcb(req.matches[1], body_json(req)));
              }));
  server.Get("/web/api/members/search",
             guarded([this](const httplib::Request& req, httplib::Response& res) {
               sleep_ms(state.delay_ms("slow_page_ms"));
               send_json(res, state.search_members(req.get_param_value("last_name"),
                                                   req.get_param_value("first_name"),
                                                   req.get_param_value("company")));
             }));
  server.Post(R"(/web/api/records/([a-z_]+))",
              guarded([this](const httplib::Request& req, httplib::Response& res) {
                send_json(res, state.submit_record(req.matches[1], body_json(req)));
              }));
}

void SimServer::Impl::state_routes() {
  // The handlers below catch std::exception, not just JSON errors, because SimState reports a bad
  // scenario or switch with std::invalid_argument.
  auto bad_request = [](httplib::Response& res, const std::string& what) {
    send_json(res, {{"ok", false}, {"error", what}}, 400);
  };
  server.Post("/__sim/reset",
              [this, bad_request](const httplib::Request& req, httplib::Response& res) {
                try {
                  // An empty body becomes an empty patch, which restores the default scenario.
                  state.reset(body_json(req));
                  send_json(res, {{"ok", true}});
                } catch (const std::exception& e) {
                  bad_request(res, e.what());
                }
              });
  server.Get("/__sim/records", [this](const httplib::Request&, httplib::Response& res) {
    send_json(res, state.records());
  });
  server.Get("/__sim/switches", [this](const httplib::Request&, httplib::Response& res) {
    send_json(res, state.switches());
  });
  server.Post("/__sim/switches",
              [this, bad_request](const httplib::Request& req, httplib::Response& res) {
                try {
                  state.set_switches(body_json(req));
                  // Answers with the full set of switches after the change, not just the ones
                  // sent.
                  send_json(res, state.switches());
                } catch (const std::exception& e) {
                  bad_request(res, e.what());
                }
              });
  server.Get("/__sim/scenario", [this](const httplib::Request&, httplib::Response& res) {
    send_json(res, state.scenario());
  });
  server.Post("/__sim/expire_sessions", [this](const httplib::Request&, httplib::Response& res) {
    state.end_sessions();
    send_json(res, {{"ok", true}});
  });
}

void SimServer::Impl::asset_routes() {
  // Browsers ask for this icon unprompted; 204 answers them without the not-found page.
  server.Get("/favicon.ico",
             [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.set_mount_point("/static", options.web_dir.string());
  struct Vendor {
    const char* path;
    const char* file;
  };
  static const Vendor vendors[] = {
      {"/vendor/react.js", "react/umd/react.production.min.js"},
      {"/vendor/react-dom.js", "react-dom/umd/react-dom.production.min.js"},
      {"/vendor/material-ui.js", "@mui/material/umd/material-ui.production.min.js"},
  };
  for (const Vendor& v : vendors) {
    std::filesystem::path file = options.node_modules_dir / v.file;
    // The file is read on each request, so a missing package breaks that one script with a 500 and
    // the server still starts.
    server.Get(v.path, [file](const httplib::Request&, httplib::Response& res) {
      try {
        // This exact type keeps httplib from compressing half a megabyte on every load.
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(read_file(file), "application/javascript; charset=utf-8");
      } catch (const std::exception& e) {
        res.status = 500;
        res.set_content(std::string(e.what()) + " (run npm ci in tools/portal-sim)", "text/plain");
      }
    });
  }
}

// Binding happens on the calling thread, so a port in use is reported as an exception here and not
// lost in the background. No thread exists yet when that exception is thrown, so there is nothing
// to join.
SimServer::SimServer(SimOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->routes();
  const std::string& host = impl_->options.host;
  if (impl_->options.port == 0) {
    // Port 0 lets the system choose; the chosen number is kept so that base_url() gives a usable
    // address. A failed bind yields a negative value, caught below.
    impl_->port = impl_->server.bind_to_any_port(host);
  } else if (impl_->server.bind_to_port(host, impl_->options.port)) {
    impl_->port = impl_->options.port;
  } else {
    impl_->port = -1;
  }
  if (impl_->port <= 0) throw std::runtime_error("portal simulator cannot listen on " + host);
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // Waits until the loop is running, so that an early stop() finds a server it can stop. 2500
  // turns of 2 ms limit the wait to about 5 seconds, after which construction finishes anyway.
  for (int i = 0; i < 2500 && !impl_->server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

SimServer::~SimServer() {
  stop();
}

int SimServer::port() const {
  return impl_->port;
}
std::string SimServer::base_url() const {
  return "http://" + impl_->options.host + ":" + std::to_string(impl_->port);
}
std::string SimServer::sign_in_url() const {
  return base_url() + "/web/dashboard";
}
void SimServer::reset(const nlohmann::json& scenario) {
  impl_->state.reset(scenario);
}
nlohmann::json SimServer::records() const {
  return impl_->state.records();
}
nlohmann::json SimServer::switches() const {
  return impl_->state.switches();
}
void SimServer::set_switches(const nlohmann::json& changes) {
  impl_->state.set_switches(changes);
}

// May be called repeatedly: after the first join the thread is no longer joinable and later calls,
// including the destructor's, return at once. The join has to follow server.stop(), since the
// thread runs until the listening loop ends.
void SimServer::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}

}  // namespace kestrano::sim
