#pragma once
#include <array>
#include <cstddef>

#include "secrets/vault.h"

namespace kestrano::remote {

inline constexpr const char* REMOTE_AGENT_VERSION = "0.4.0";
inline constexpr int DEFAULT_TIMEOUT_SECONDS = 15;
inline constexpr int MIN_TIMEOUT_SECONDS = 3;
inline constexpr int MAX_TIMEOUT_SECONDS = 60;
inline constexpr int MAX_BACKOFF_SECONDS = 60;
using secrets::VAULT_FILENAME;
using secrets::VAULT_KEY_FILENAME;
inline constexpr const char* STATE_FILENAME = "remote_device.json";
inline constexpr const char* ENVELOPE_ALGORITHM = "RSA-OAEP-256+A256GCM";
inline constexpr int MAX_PENDING_ITEMS = 100;
inline constexpr const char* OPERATOR_CREDENTIALS_CAPABILITY = "operator_credentials";
inline constexpr const char* ACCOUNT_FIELD = "_bni_account";
inline constexpr const char* MODE_FIELD = "_credential_mode";

// Relay response limits: a normal body, and the part of an error body that is read.
inline constexpr std::size_t MAX_RESPONSE_BYTES = 262'144;
inline constexpr std::size_t MAX_ERROR_BODY_BYTES = 65'536;
inline constexpr std::size_t MAX_REPORT_MESSAGE_CHARS = 1'000;

// Job types the executor runs, in the order the relay is told.
inline constexpr std::array<const char*, 9> CAPABILITIES = {
    "health_check",      "sync_workspace",   "fetch_pending",
    "fetch_traffic",     "submit_thank_you", "create_referral",
    "create_one_to_one", "update_schedules", OPERATOR_CREDENTIALS_CAPABILITY};

// Relay path below the vendor service's base URL.
inline constexpr const char* RELAY_API_PATH = "/tools/bni/kestrano/remote/api/v1";

}  // namespace kestrano::remote
