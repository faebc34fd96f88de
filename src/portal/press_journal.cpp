// The journal of pressed business submits: append-only lines, flushed before each press.
#include "portal/press_journal.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/atomic_file.h"
#include "core/text.h"
#include "portal/form_text.h"

namespace kestrano::portal {

using nlohmann::json;
using Wall = core::Clock::Wall;

namespace {

// Fractions of a second are dropped, so a press read back later may look up to one second older
// than it was.
std::string utc_text(Wall t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The inverse of utc_text. timegm reads the fields as UTC; mktime would shift them by the local
// offset and so distort the age checks.
std::optional<Wall> parse_utc(const std::string& text) {
  std::tm tm{};
  std::istringstream in(text);
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%SZ");
  if (in.fail()) return std::nullopt;
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// Entries come back in file order, which is the order of writing; recent_press relies on that. A
// missing file reads as no entries, and absent fields become empty strings.
std::vector<PressEntry> read_entries(const std::filesystem::path& file) {
  std::vector<PressEntry> entries;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const json j = json::parse(line, nullptr, false);
    if (!j.is_object()) continue;  // a line cut by a crash: the rest still counts
    entries.push_back({j.value("kind", ""), j.value("key", ""), j.value("time", ""),
                       j.value("state", "")});
  }
  return entries;
}

// One JSON object per line: dump() without indentation escapes line breaks inside values, so the
// newline added here is the only one.
std::string line_of(const PressEntry& e) {
  return json{{"kind", e.kind}, {"key", e.key}, {"time", e.time}, {"state", e.state}}.dump() +
         "\n";
}

}  // namespace

std::string local_minutes(const std::string& utc_time) {
  const auto t = parse_utc(utc_time);
  if (!t) return utc_time;
  const std::time_t secs = std::chrono::system_clock::to_time_t(*t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

PressJournal::PressJournal(std::filesystem::path file, std::shared_ptr<const core::Clock> clock)
    : file_(std::move(file)), clock_(std::move(clock)) {
  prune();
}

// The same inputs must give the same key across runs, because recent_press compares keys for
// equality. Changing a normalization step, the order of the parts or the shape of `values` makes
// presses already in the file unrecognizable, and their repeats would no longer be blocked.
std::string PressJournal::journal_key(const std::string& email, const std::string& kind,
                                      const std::string& member, const json& values) {
  // Each part as a JSON string in an array keeps "a","bc" and "ab","c" apart.
  const std::string material =
      json::array({core::text::ascii_lower(core::text::trim(email)), kind,
                   normalize_member_match_text(member), values})
          .dump();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(material.data()), material.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // High half first: byte 0x3A becomes "3a", so the 32 digest bytes give 64 characters.
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// Reads the file afresh on each call, so lines just written by record() count at once. A later
// line of the same key replaces an earlier one, which is how "confirmed" takes over from
// "pressed".
std::optional<PressEntry> PressJournal::recent_press(const std::string& key) const {
  const Wall now = clock_->wall_now();
  std::optional<PressEntry> latest;
  for (auto& e : read_entries(file_)) {
    if (e.key != key) continue;
    const auto at = parse_utc(e.time);
    // Exactly 12 hours still blocks; only a greater age passes. An entry whose time cannot be read
    // is ignored, and one dated ahead of the clock counts as recent.
    if (!at || now - *at > std::chrono::hours(REPEAT_HOURS)) continue;
    latest = std::move(e);
  }
  // A click that never happened leaves nothing to repeat.
  if (latest && latest->state == "not_pressed") return std::nullopt;
  return latest;
}

std::string PressJournal::repeat_reason(const std::string& key) const {
  const auto entry = recent_press(key);
  if (!entry) return {};
  // Everything but "confirmed" is shown as unconfirmed, including a bare "pressed" left by a run
  // that stopped before writing the result.
  const std::string state = entry->state == "confirmed" ? "已確認" : "未確認";
  return "這筆已於 " + local_minutes(entry->time) + " 按過送出（" + state +
         "）；為避免重複建立，本次未送出，請先在 BNI 核對";
}

void PressJournal::record(const std::string& kind, const std::string& key,
                          const std::string& state) {
  std::string line = line_of({kind, key, utc_text(clock_->wall_now()), state});
  // O_APPEND puts the line at the end whatever the file offset is; read access is needed for the
  // pread of the last byte below.
  const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "press journal");
  // A line cut short by a crash must not swallow this one.
  char last = '\n';
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // With the leading line break, a cut fragment stays on a line of its own, which read_entries
  // skips, and the new entry remains readable. An empty file needs no such check.
  if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n') line.insert(0, "\n");
  // A partial write counts as a failure, since half a line could not be found again by key.
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  const int err = errno;
  const bool synced = written && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || !synced) throw std::system_error(err, std::generic_category(), "press journal");
}

// Rewrites the file only when an entry has expired or has an unreadable time. KEEP_DAYS must stay
// longer than REPEAT_HOURS, or lines that still block a repeat would be removed.
void PressJournal::prune() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  const Wall now = clock_->wall_now();
  std::string kept;
  bool dropped = false;
  for (const auto& e : read_entries(file_)) {
    const auto at = parse_utc(e.time);
    // 24 * 7 gives 168 hours, far beyond the 12-hour repeat window.
    if (!at || now - *at > std::chrono::hours(24 * KEEP_DAYS)) {
      dropped = true;
      continue;
    }
    kept += line_of(e);
  }
  try {
    if (dropped) write_file_atomic(file_, kept);
  } catch (const std::system_error&) {
    // Old lines only age out; they never block a key once past the repeat window.
  }
}

}  // namespace kestrano::portal
