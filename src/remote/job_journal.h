#pragma once
// The agent's memory of the business jobs it ran, so that a job the relay delivers again (a
// lost final report, a retry under the same job id) is answered from the record instead of
// sending the member's portal records a second time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "remote/app_env.h"

namespace kestrano::remote {

// Job types that create records on the portal.
bool is_business_job(const std::string& job_type);

struct JournalEntry {
  std::string job_id;
  std::string job_type;
  std::string time;   // ISO 8601 UTC of the last change
  std::string state;  // "started", "succeeded" or "failed"
  std::string error_code;
  std::string error_message;
  std::optional<Json> result;  // the sealed result of a succeeded job (readable only by the phone)
};

inline constexpr const char* JOB_OUTCOME_UNKNOWN_MESSAGE =
    "這項工作先前已開始，但沒有留下結果，可能已送出部分資料；為避免重複送出，本次未再執行，請到 BNI 核對";
inline constexpr const char* JOURNAL_UNAVAILABLE_MESSAGE =
    "無法寫入這台電腦的遠端工作紀錄，為避免日後重複送出，這項工作未執行；請檢查資料夾的空間與權限";

inline constexpr const char* JOB_JOURNAL_FILENAME = "remote_job_journal.json";
inline constexpr std::int64_t JOB_JOURNAL_KEEP_SECONDS = 7 * 24 * 3600;

class JobJournal {
 public:
  using WallClock = std::function<std::int64_t()>;  // seconds since the epoch
  // Without a path, the journal file of the data folder; without a clock, the system's.
  explicit JobJournal(std::filesystem::path file = {}, WallClock now = nullptr);

  // The recorded entry of the job; an unreadable journal counts as empty (logged).
  std::optional<JournalEntry> find(const std::string& job_id) const;
  // Both write the whole journal (0600, replaced atomically), dropping entries older than
  // seven days. They throw std::exception when the file cannot be written.
  void record_start(const std::string& job_id, const std::string& job_type);
  void record_outcome(const JournalEntry& outcome);

  const std::filesystem::path& path() const { return file_; }

 private:
  Json load() const;
  void store(Json entries) const;
  void upsert(const JournalEntry& entry);

  std::filesystem::path file_;
  WallClock now_;
};

}  // namespace kestrano::remote
