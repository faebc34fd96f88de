// Which BNI account a phone job signs in with, and the signed-in session it gets.
#include <stdexcept>

#include "core/logging.h"
#include "remote/constants.h"
#include "remote/crypto.h"
#include "remote/errors.h"
#include "remote/portal_jobs.h"
#include "remote/vault.h"

namespace kestrano::remote {
namespace {

// The owner's thank-you defaults: a collaborator's notes must not carry them.
constexpr const char* OWNER_THANK_YOU_KEYS[] = {"thank_you_note", "thank_you_amount",
                                                "business_type", "referral_type", "tyfcb_comment"};

// Returns a pointer into `map`, valid only while that object is left unchanged. A non-object or an
// absent name gives nullptr, but a member that holds JSON null gives a real pointer, so callers
// test the type as well.
const Json* member(const Json& map, const char* name) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(name);
  return it == map.end() ? nullptr : &*it;
}

// A missing member, a null and a value of another type all come back as "", so callers need only
// one emptiness test.
std::string text_member(const Json& map, const char* name) {
  const Json* v = member(map, name);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// Overwrites the characters in place before erasing the member, because erasing alone would
// release the memory with the password still in it. A config without a login object, or without a
// password in it, is left as it was.
void wipe_password(ConfigMap& config) {
  if (!config.is_object() || !config.contains("login") || !config["login"].is_object()) return;
  auto it = config["login"].find("password");
  if (it == config["login"].end()) return;
  if (it->is_string()) crypto::cleanse(it->get_ref<std::string&>());
  config["login"].erase("password");
}

// Turns the owner's config into one for the operator: the email is replaced and the password is
// returned rather than stored in `config`. The account must already be validated, since at()
// throws if a chapter lacks one of its three ids.
BniCredentials operator_credentials(const Json& account, ConfigMap& config) {
  BniCredentials out;
  out.email = text_member(account, "email");
  out.password = text_member(account, "password");
  if (!config.is_object()) config = ConfigMap::object();
  // Comes before the login object is rebuilt, so the owner's password never sits beside the
  // operator's email.
  wipe_password(config);
  if (!config.contains("login") || !config["login"].is_object()) {
    config["login"] = ConfigMap::object();
  }
  config["login"]["email"] = out.email;
  for (const char* key : OWNER_THANK_YOU_KEYS) config.erase(key);
  const Json* chapter = member(account, "chapter");
  if (chapter != nullptr && chapter->is_object()) {
    config["referral_tracking"] = {{"country_id", chapter->at("country_id")},
                                   {"region_id", chapter->at("region_id")},
                                   {"chapter_id", chapter->at("chapter_id")}};
  } else {
    // Without a chapter of the operator's own, the owner's ids must go too, or the job would carry
    // on with the owner's chapter.
    config.erase("referral_tracking");
  }
  return out;
}

// Takes the email from the config but the password from load_bni_password(), looked up under the
// normalised email. An empty result for either one ends the job with its own error code.
BniCredentials owner_credentials(const ConfigMap& config) {
  BniCredentials out;
  const Json* login = member(config, "login");
  out.email = normalize_email(login != nullptr ? text_member(*login, "email") : "");
  if (out.email.empty()) throw RemoteAPIError("bni_email_missing", "本機尚未設定 BNI Email");
  out.password = load_bni_password(out.email);
  if (out.password.empty()) {
    throw RemoteAPIError("bni_password_missing", "請先在電腦設定手機遠端專用的 BNI 登入憑證");
  }
  return out;
}

}  // namespace

// Copies and then wipes the source instead of moving the strings, since moving a short string can
// leave its characters behind in the old object's internal buffer.
BniCredentials::BniCredentials(BniCredentials&& other) noexcept
    : email(other.email), password(other.password) {
  crypto::cleanse(other.password);
  other.password.clear();
}

BniCredentials::~BniCredentials() {
  crypto::cleanse(password);
}

// Only the exact text "operator" selects operator mode; anything else means the owner. An empty
// account object counts as no account, and an account in owner mode is refused rather than
// ignored. `config` is changed only in operator mode.
BniCredentials resolve_credentials(const Json& request, ConfigMap& config) {
  const bool operator_mode = text_member(request, MODE_FIELD) == "operator";
  const Json* account = member(request, ACCOUNT_FIELD);
  const bool has_account = account != nullptr && account->is_object() && !account->empty();
  if (operator_mode) {
    if (!has_account || text_member(*account, "password").empty()) {
      throw RemoteAPIError("bni_account_missing",
                           "這筆工作要用協作者自己的 BNI 帳號，但桌機沒有收到帳密");
    }
    return operator_credentials(*account, config);
  }
  if (has_account) throw RemoteAPIError("unexpected_bni_account", "這筆工作不該夾帶 BNI 帳密");
  return owner_credentials(config);
}

// The factory is handed *config_, so this relies on config_ being declared before client_: members
// are initialised in declaration order, whatever the order written here.
AuthenticatedBot::AuthenticatedBot(std::unique_ptr<ConfigMap> config,
                                   const PortalClientFactory& factory)
    : config_(std::move(config)), client_(factory(*config_)) {
  if (!client_) throw std::logic_error("portal client factory gave no client");
}

// The order matters: close the client, release it, then wipe the config it was built from.
// Exceptions from close() are logged and swallowed, because one leaving a destructor would end the
// program.
AuthenticatedBot::~AuthenticatedBot() {
  try {
    client_->close();
  } catch (const std::exception&) {
    logging::get(logging::REMOTE)->warn("關閉遠端工作的瀏覽器時發生例外");
  }
  client_.reset();  // the client may use the copy until here
  wipe_password(*config_);
}

// Works on a private copy of the app config, so the operator's changes last only as long as the
// bot. Credentials are resolved before the client is created, so a refused account never starts
// one.
std::unique_ptr<AuthenticatedBot> authenticated_bot(const Json& request,
                                                    const PortalClientFactory& factory) {
  auto config = std::make_unique<ConfigMap>(read_app_config());
  BniCredentials credentials = resolve_credentials(request, *config);
  auto bot = std::make_unique<AuthenticatedBot>(std::move(config), factory);
  bot->client().set_credentials(credentials.email, credentials.password);
  const portal::SessionOpening opening = bot->client().open_session();
  if (opening.ok) return bot;
  std::string stage = opening.stage;
  if (stage.empty()) stage = "unknown";
  // Destroys the bot now, so the client is closed and the config copy wiped before the failure is
  // logged and thrown.
  bot.reset();
  logging::get(logging::REMOTE)->warn("遠端工作 BNI 登入失敗 stage={}", stage);
  throw RemoteAPIError("bni_login_failed", "BNI 登入失敗（" + stage + "）");
}

}  // namespace kestrano::remote
