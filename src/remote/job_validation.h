#pragma once
// Fail-closed checks of a phone job's decrypted request: every member is known, typed, bounded
// and cleaned before anything reaches the portal or the configuration file.
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrano::remote {

using JobMap = nlohmann::ordered_json;

inline constexpr std::size_t MAX_BATCH_ITEMS = 25;
inline constexpr std::size_t MAX_SCHEDULES = 25;
inline constexpr int REQUESTED_AT_MAX_AGE = 600;
inline constexpr int REQUESTED_AT_MAX_FUTURE = 300;

// The capability list announced to the relay, in its fixed order.
const std::vector<std::string>& job_capabilities();
bool is_sealed_job_type(const std::string& job_type);
bool is_bni_login_job_type(const std::string& job_type);
bool is_chapter_required_job_type(const std::string& job_type);
bool is_operator_job_type(const std::string& job_type);

// "operator" only for exactly that text.
std::string normalize_credential_mode(const std::string& credential_mode);

// Refuses an operator-mode job of a type that cannot run with the collaborator's identity.
void check_credential_mode(const std::string& job_type, const std::string& credential_mode);

// Trims text and enforces the length limit (characters) and presence; `label` names the field.
std::string clean_text(const JobMap* value, const std::string& label, std::size_t max_length,
                        bool required);

// Seconds since the epoch of an ISO 8601 time stamp that carries a UTC offset (or Z).
// Throws RemoteAPIError invalid_payload when malformed or without an offset.
std::int64_t parse_iso_timestamp(const std::string& text);

void validate_requested_at(const JobMap& payload, std::chrono::system_clock::time_point now);

// Members of the job type only (without the account), cleaned.
JobMap validate_request_fields(const std::string& job_type, const JobMap& payload);

// The account rules plus the members: the cleaned request with `_credential_mode` and, in the
// operator mode, `bni_account`.
JobMap validate_request(const std::string& job_type, const JobMap& payload,
                         const std::string& credential_mode);

// Freshness then the request checks: what the executor does after opening the envelope.
JobMap validate_job_payload(const std::string& job_type, const JobMap& payload,
                            const std::string& credential_mode,
                            std::chrono::system_clock::time_point now);

// The schedule list of update_schedules, normalised.
JobMap validate_schedules(const JobMap& schedules);

}  // namespace kestrano::remote
