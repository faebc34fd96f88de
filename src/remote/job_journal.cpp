/*
 * Keeps a small JSON file with one entry per job id, holding the job's state and, once it has
 * ended, its outcome. Every write goes through upsert(), which loads the whole list, replaces the
 * entry of that id and hands the list to store(), where expired entries are dropped. Nothing is
 * cached between calls, so find() reads the file afresh each time. record_start() belongs before
 * the job's work and record_outcome() after it, so that an interrupted job remains visible as
 * "started".
 */
#include "remote/job_journal.h"

#include <chrono>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/paths.h"

namespace kestrano::remote {
namespace {

// Always writes a zero offset, for example 0 becomes 1970-01-01T00:00:00+00:00. parse_iso_utc()
// depends on that.
std::string iso_utc(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  return buf;
}

// Reads up to the seconds and ignores whatever follows, including the offset, so the text is taken
// as UTC. That holds for times written by iso_utc().
std::optional<std::int64_t> parse_iso_utc(const std::string& text) {
  std::tm tm{};
  std::istringstream in(text);
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
  if (in.fail()) return std::nullopt;
  return static_cast<std::int64_t>(timegm(&tm));
}

std::string text_of(const Json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Empty error fields and a missing result are left out of the file; from_json() turns their
// absence back into "" and nullopt.
Json to_json(const JournalEntry& e) {
  Json j = {{"job_id", e.job_id}, {"job_type", e.job_type}, {"time", e.time}, {"state", e.state}};
  if (!e.error_code.empty()) j["error_code"] = e.error_code;
  if (!e.error_message.empty()) j["error_message"] = e.error_message;
  if (e.result) j["result"] = *e.result;
  return j;
}

JournalEntry from_json(const Json& j) {
  JournalEntry e{text_of(j, "job_id"),     text_of(j, "job_type"),      text_of(j, "time"),
                 text_of(j, "state"),      text_of(j, "error_code"),    text_of(j, "error_message"),
                 std::nullopt};
  if (j.contains("result")) e.result = j["result"];
  return e;
}

}  // namespace

bool is_business_job(const std::string& job_type) {
  return job_type == "submit_thank_you" || job_type == "create_referral" ||
         job_type == "create_one_to_one";
}

JobJournal::JobJournal(std::filesystem::path file, WallClock now)
    : file_(file.empty() ? user_data_dir() / JOB_JOURNAL_FILENAME : std::move(file)),
      now_(now ? std::move(now) : WallClock([] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count());
      })) {}

// A file that does not exist yet gives an empty list without a warning. Parsing is told not to
// throw: broken JSON yields a discarded value, which fails the object check below and is logged
// like a file that cannot be read.
Json JobJournal::load() const {
  std::string text;
  if (!std::filesystem::exists(file_)) return Json::array();
  Json parsed = read_file(file_, text) ? Json::parse(text, nullptr, false) : Json();
  if (!parsed.is_object() || !parsed.contains("jobs") || !parsed["jobs"].is_array()) {
    logging::get(logging::REMOTE)->warn("遠端工作紀錄無法讀取，視為空白：{}", file_.string());
    return Json::array();
  }
  return parsed["jobs"];
}

// An entry exactly JOB_JOURNAL_KEEP_SECONDS old (604,800 seconds) is still kept. One whose time is
// missing or cannot be parsed is dropped, as its age is unknown.
void JobJournal::store(Json entries) const {
  const std::int64_t oldest = now_() - JOB_JOURNAL_KEEP_SECONDS;
  Json kept = Json::array();
  for (auto& entry : entries) {
    auto at = parse_iso_utc(text_of(entry, "time"));
    if (at && *at >= oldest) kept.push_back(std::move(entry));
  }
  std::filesystem::create_directories(file_.parent_path());
  write_file_atomic(file_, Json{{"jobs", std::move(kept)}}.dump(1));
}

// Does not look at the age: an entry past the keep time is still found until the next write
// removes it.
std::optional<JournalEntry> JobJournal::find(const std::string& job_id) const {
  for (const auto& entry : load())
    if (entry.is_object() && text_of(entry, "job_id") == job_id) return from_json(entry);
  return std::nullopt;
}

// Drops the old entry with this id and appends the new one, so an id occurs once and the latest
// change is last. Elements that are not objects are dropped on the way.
void JobJournal::upsert(const JournalEntry& entry) {
  Json entries = load();
  Json out = Json::array();
  for (auto& e : entries)
    if (e.is_object() && text_of(e, "job_id") != entry.job_id) out.push_back(std::move(e));
  out.push_back(to_json(entry));
  store(std::move(out));
}

// Replaces any earlier entry of the same id, including its result, so look the job up with find()
// before calling this.
void JobJournal::record_start(const std::string& job_id, const std::string& job_type) {
  upsert({job_id, job_type, iso_utc(now_()), "started", {}, {}, std::nullopt});
}

void JobJournal::record_outcome(const JournalEntry& outcome) {
  JournalEntry entry = outcome;
  // The caller's time is overwritten, so the keep time counts from when the outcome was recorded.
  entry.time = iso_utc(now_());
  upsert(entry);
}

}  // namespace kestrano::remote
