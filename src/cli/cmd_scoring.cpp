// Subcommands of the traffic light.
#include <iterator>
#include <stdexcept>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "scoring/score_report.h"
#include "scoring/scoring_tables.h"

namespace kestrano::cli {
namespace {

// Both failures become usage errors but stay apart in their wording: text that is not JSON at all,
// and JSON that stats_from_json() refuses.
scoring::TrafficStats parse_figures(const std::string& text, Io& io) {
  // "-" reads standard input to its end; the {} is the end-of-stream iterator.
  const std::string json =
      text == "-" ? std::string(std::istreambuf_iterator<char>(io.in), {}) : text;
  nlohmann::ordered_json parsed;
  try {
    parsed = nlohmann::ordered_json::parse(json);
  } catch (const nlohmann::json::parse_error& e) {
    throw UsageError(std::string("--figures is not valid JSON: ") + e.what());
  }
  try {
    return scoring::stats_from_json(parsed);
  } catch (const std::invalid_argument& e) {
    throw UsageError(std::string("--figures: ") + e.what());
  }
}

// An absent option gives the default, which passes through the same check as a typed version.
std::string checked_version(const ArgParser& p) {
  const std::string v = p.get_or("--version", scoring::VERSION_2026);
  if (!scoring::is_scoring_version(v)) {
    throw UsageError("--version must be bni_2026 or taichung_2025, not '" + v + "'");
  }
  return v;
}

}  // namespace

int cmd_score(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli score [--version bni_2026|taichung_2025] --figures JSON [--text]",
              "Score six-month figures without a browser and print one JSON object with\n"
              "figures, metrics (value, score, max, light, advice per metric), total, light,\n"
              "to_green and advice. Figures: a JSON object of metric key -> number, e.g.\n"
              "'{\"attendance_pct\": 95.5, \"referrals_given\": 20}'; '-' reads it from stdin.");
  p.option("--version", "V", "scoring version (default bni_2026)")
      .option("--figures", "JSON", "the figures (JSON object, or - for stdin)")
      .flag("--text", "print a readable table instead of JSON");
  if (!p.parse(args)) return io.out << p.help(), kOk;
  const auto figures = p.get("--figures");
  if (!figures) throw UsageError("--figures is required");
  // Checked before parse_figures() is called, so a wrong version is reported without waiting for
  // standard input.
  const std::string version = checked_version(p);
  const auto report = scoring::score_report(parse_figures(*figures, io), version);
  // Both formats come from the same report, so --text changes the layout and not the result.
  if (p.has("--text")) {
    io.out << scoring::score_report_text(report);
  } else {
    io.out << report.dump(2, ' ', false) << "\n";
  }
  // The exit code says only that scoring worked; a poor light still gives 0.
  return kOk;
}

}  // namespace kestrano::cli
