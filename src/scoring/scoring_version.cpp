/*
 * Asks the vendor service for an account's scoring version, or asks it to store a new one, in a
 * single signed POST. The input checks come first, then the check for usable settings, then the
 * request, and the answer counts only if it names a known version. Problems split by mode: a plain
 * query falls back to the normalised local choice, while a requested change throws a message for
 * the member.
 */
#include "scoring/scoring_version.h"

#include <nlohmann/json.hpp>

#include "core/logging.h"
#include "scoring/scoring_tables.h"
#include "scoring/signed_request.h"

namespace kestrano::scoring {
namespace {

constexpr std::size_t kMaxAnswerBytes = 4096;

std::string request_body(const std::string& email, const std::string& machine_id,
                         const std::optional<std::string>& requested) {
  // The "version" field is present only for a change, which is how the request differs from a
  // plain query. Invalid UTF-8 in a value is replaced when dumping, because the library's default
  // handler would throw.
  nlohmann::ordered_json body = {{"bni_email", email}, {"machine_id", machine_id}};
  if (requested) body["version"] = *requested;
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The confirmed version of an answer, or nothing when the answer holds no valid one.
std::optional<std::string> confirmed_version(const std::string& answer) {
  const auto json = nlohmann::json::parse(answer);  // throws on bad JSON
  if (!json.is_object()) return std::nullopt;
  const auto ok = json.find("ok");
  const auto version = json.find("scoring_version");
  // Only the JSON boolean true passes; a number 1 or the string "true" has another type and
  // compares unequal.
  if (ok == json.end() || *ok != true || version == json.end() || !version->is_string()) {
    return std::nullopt;
  }
  const std::string v = version->get<std::string>();
  return is_scoring_version(v) ? std::optional(v) : std::nullopt;
}

}  // namespace

std::string fetch_scoring_version(const VendorSettings& settings, const std::string& email,
                                  const std::string& machine_id, const std::string& fallback,
                                  const std::optional<std::string>& requested_version) {
  const std::string fb = normalize_version(fallback);
  const bool requesting = requested_version.has_value();
  // The identity check precedes the version check, so a request that lacks an e-mail and also
  // names a bad version gets the sign-in message.
  if (email.empty() || machine_id.empty()) {
    if (requesting) throw ScoringVersionError("請先登入自己的 BNI 帳號後再選擇計分版本。");
    return fb;
  }
  if (requesting && !is_scoring_version(*requested_version)) {
    throw ScoringVersionError("請選擇有效的計分版本。");
  }
  auto log = logging::get(logging::GUI);
  if (!settings.usable()) {
    log->info("未設定廠商服務網址(https)或簽章金鑰，略過計分版本同步，沿用本機設定");
    return requesting ? *requested_version : fb;
  }
  std::optional<std::string> confirmed;
  try {
    const auto response =
        post_signed_json(settings, SCORING_VERSION_PATH,
                         request_body(email, machine_id, requested_version), kMaxAnswerBytes);
    net::expect_ok(response);
    // Bad JSON throws here and is handled like a failed request, whereas a well-formed answer
    // without a valid version leaves `confirmed` empty and is dealt with after the try block.
    confirmed = confirmed_version(response.body);
  } catch (const std::exception& e) {
    log->warn("計分版本同步失敗: {}", e.what());
    if (requesting) {
      throw ScoringVersionError("計分版本未能保存，請確認已登入自己的 BNI 帳號後再試。");
    }
    return fb;
  }
  if (confirmed) return *confirmed;
  if (requesting) throw ScoringVersionError("計分版本未能保存，請稍後再試。");
  return fb;
}

}  // namespace kestrano::scoring
