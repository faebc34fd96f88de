/*
 * Checks the local setup step by step, then polls the relay once, turning each finding into an
 * item for display. The email found first is also the account whose password is looked up, and the
 * device state loaded later is what the relay check uses. A state that cannot be loaded or a relay
 * error becomes an item, not an exception. Each completed run yields six items, so a skipped check
 * still has its place.
 */
#include "remote/diagnose.h"

#include <optional>

#include "remote/app_env.h"
#include "remote/device_state.h"
#include "remote/enrollment.h"
#include "remote/errors.h"
#include "remote/vault.h"

namespace kestrano::remote {
namespace {

// Json is the ordered variant, so the members are written out in the order they are set here.
void add(Json& items, const char* key, const char* title, const char* status,
         const std::string& detail) {
  Json item = Json::object();
  item["key"] = key;
  item["title"] = title;
  item["status"] = status;
  item["detail"] = detail;
  items.push_back(std::move(item));
}

// The given address wins if anything is left after normalizing; otherwise login.email is used, and
// a missing section or non-string value gives empty.
std::string login_email(const Json& config, const std::string& given) {
  std::string email = normalize_email(given);
  if (!email.empty()) return email;
  auto login = config.find("login");
  if (login == config.end() || !login->is_object()) return {};
  auto v = login->find("email");
  return v != login->end() && v->is_string() ? normalize_email(v->get<std::string>())
                                             : std::string();
}

// Only a JSON true counts as enabled; 1 or "true" reads as off.
bool remote_enabled(const Json& config) {
  auto r = config.find("remote");
  if (r == config.end() || !r->is_object()) return false;
  auto v = r->find("enabled");
  return v != r->end() && v->is_boolean() && v->get<bool>();
}

void check_relay(Json& items, const DeviceState& state) {
  Json probe;
  try {
    // Passing the state already loaded spares probe_device a second read of the file and vault.
    probe = probe_device(state);
  } catch (const RemoteAPIError& e) {
    const std::string& code = e.code();
    if (code == "network_error") {
      add(items, "server", "中控伺服器連線", "fail",
          std::string("連不上中控伺服器：") + e.what() + "。請檢查網路或防火牆。");
    } else if (code == "unauthorized" || code == "device_revoked") {
      // This item takes the key "revoked" in place of "server", so code that looks items up by key
      // must expect either one.
      add(items, "revoked", "裝置憑證狀態", "fail",
          "憑證已失效(" + code + ")：" + e.what() +
              "\n通常是有人在手機控制台對這台電腦按過「取消綁定」。請在手機產生一次性恢復碼，"
              "再用「用恢復碼重新連線」接回來；直接重新註冊會被伺服器擋下。");
    } else {
      add(items, "server", "中控伺服器連線", "fail", "[" + code + "] " + e.what());
    }
    add(items, "claimed", "手機是否已配對", "warn", "連線失敗，無法判斷");
    return;
  } catch (const RemoteAgentError& e) {
    add(items, "server", "中控伺服器連線", "fail", e.what());
    add(items, "claimed", "手機是否已配對", "warn", "連線失敗，無法判斷");
    return;
  }
  add(items, "server", "中控伺服器連線", "ok", "心跳正常，裝置憑證有效");
  // value() throws on a member of another type; that cannot happen here because probe_device has
  // already reduced both flags to booleans.
  if (probe.value("claimed", false)) {
    add(items, "claimed", "手機是否已配對", "ok",
        std::string("已被手機帳號認領") +
            (probe.value("busy", false) ? "，目前正在執行一筆工作" : ""));
  } else {
    add(items, "claimed", "手機是否已配對", "warn",
        "還沒有手機認領這台電腦。請按「產生新配對碼」，在手機控制台輸入該配對碼。");
  }
}

}  // namespace

Json diagnose(const std::string& given_email) {
  Json config = read_app_config();
  Json items = Json::array();
  std::string email = login_email(config, given_email);
  bool email_ok = !email.empty() && email.find('@') != std::string::npos;
  if (email_ok) {
    add(items, "email", "BNI 登入 Email", "ok", email);
  } else {
    add(items, "email", "BNI 登入 Email", "fail", "設定檔沒有 Email。請先在桌面程式登入一次 BNI。");
  }
  // This tests only for an empty address, so one without "@" fails the email check yet still has
  // its password looked up.
  if (!email.empty() && has_bni_password(email)) {
    add(items, "vault", "BNI 密碼(本機加密保險庫)", "ok", "已備妥，桌機可自行登入執行工作");
  } else {
    add(items, "vault", "BNI 密碼(本機加密保險庫)", "fail",
        "沒有存密碼，手機派的工作會卡在登入。請登出後重新登入並勾「記住密碼」。");
  }
  if (remote_enabled(config)) {
    add(items, "enabled", "手機遠端代理開關", "ok", "已啟用");
  } else {
    add(items, "enabled", "手機遠端代理開關", "fail", "尚未勾選「啟用這台電腦的手機遠端代理」。");
  }
  std::optional<DeviceState> state;
  try {
    state = DeviceState::load();
    add(items, "enrolled", "這台電腦已註冊", "ok",
        "裝置 " + state->device_id + "｜中控 " + state->api_url);
  } catch (const RemoteAgentError& e) {
    add(items, "enrolled", "這台電腦已註冊", "fail", e.what());
  }
  // Without a state there is no address or token to poll with, so both relay items are added as
  // warnings.
  if (!state) {
    add(items, "server", "中控伺服器連線", "warn", "尚未註冊，略過連線測試");
    add(items, "claimed", "手機是否已配對", "warn", "尚未註冊，略過");
    return items;
  }
  check_relay(items, *state);
  return items;
}

}  // namespace kestrano::remote
