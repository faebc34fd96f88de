#pragma once
// A record of every business submit pressed, so that a re-run (or a phone job that arrives
// twice) does not send the same referral or one-to-one again. Only keyed hashes are kept:
// nothing in the file shows an account, a member or a value in clear.
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/clock.h"

namespace kestrano::portal {

inline constexpr const char* PRESS_JOURNAL_FILE = "press_journal.jsonl";

struct PressEntry {
  std::string kind;   // "referral" or "one_to_one"
  std::string key;    // journal_key()
  std::string time;   // UTC, YYYY-MM-DDTHH:MM:SSZ
  // "pressed" (written before the click), then "confirmed", "unconfirmed" or "not_pressed"
  std::string state;
};

class PressJournal {
 public:
  // A press within this window blocks the same key.
  static constexpr int REPEAT_HOURS = 12;
  // Lines older than this are dropped when the journal is opened.
  static constexpr int KEEP_DAYS = 7;

  // Opens (and prunes) the journal at `file`, created 0600 on the first write.
  PressJournal(std::filesystem::path file,
               std::shared_ptr<const core::Clock> clock = core::system_clock());

  // Lower-case hex SHA-256 over the account e-mail (trimmed, lower-cased), the kind, the
  // member's match text and the values sent, in that order.
  static std::string journal_key(const std::string& email, const std::string& kind,
                                 const std::string& member, const nlohmann::json& values);

  // The latest entry of `key` whose press lies within REPEAT_HOURS.
  std::optional<PressEntry> recent_press(const std::string& key) const;
  // The member's reason for refusing a recent press; empty when there was none.
  std::string repeat_reason(const std::string& key) const;
  // Appends one line and flushes it to the disk. Throws std::system_error when it cannot.
  void record(const std::string& kind, const std::string& key, const std::string& state);

  const std::filesystem::path& file() const { return file_; }

 private:
  void prune();

  std::filesystem::path file_;
  std::shared_ptr<const core::Clock> clock_;
};

// "YYYY-MM-DD HH:MM" in local time of a journal time; the text itself when it does not read.
std::string local_minutes(const std::string& utc_time);

}  // namespace kestrano::portal
