// Advice texts of version bni_2026.
#include <algorithm>
#include <string>

#include "scoring/advice.h"
#include "scoring/number_text.h"

namespace kestrano::scoring {
namespace {

// Expects a score below full, which suggest_one_metric ensures by returning earlier; the second
// text therefore speaks of 88 up to 96.
std::string attendance_advice(double pct) {
  const std::string p = shortest_number(pct);
  if (pct < 88) {
    return "目前出席率 " + p + "%(<88% = 0 分);先衝到 ≥88% 拿 5 分,≥96% 拿滿 10 分。";
  }
  return "目前出席率 " + p + "%(5/10 分);再拉到 ≥96% 可拿滿分 10。";
}

std::string training_advice(double c) {
  // Full points need a weekly average strictly above 0.5, so the target lies half a point beyond
  // 13. With c = 10 the text asks for 3.5 more, and past 13.5 it asks for 0.
  const double need = std::max(0.0, 13 + 0.5 - c);
  return "目前 " + shortest_number(c) + " 分(週均 " + two_decimals(c / SIX_MONTH_WEEKS) +
         " 分);再上 " + shortest_number(need) +
         " 分讓週均 > 0.5 可拿滿分 10。課程積分:MSP=2、新領導團隊=3、一對一/簡報/M1/M2=4、年會=5。";
}

// Each gap is the target minus the count, held at 0 or above: 18 one-to-ones leave 26 - 18 = 8. A
// key that matches no branch is worded as a money amount, so callers must filter with is_count_key
// first.
std::string count_advice(std::string_view key, long long c) {
  const std::string cs = std::to_string(c);
  const std::string weekly = two_decimals(static_cast<double>(c) / SIX_MONTH_WEEKS);
  if (key == "one_to_one_count") {
    return "目前 " + cs + " 次(週均 " + weekly + ");再做 " + std::to_string(std::max(0LL, 26 - c)) +
           " 場達到週均 ≥1(累計 ≥26 次)可拿滿分 20。";
  }
  if (key == "referrals_given") {
    // 33: the whole part of 1.25 x 26, plus one.
    return "目前 " + cs + " 筆(週均 " + weekly + ");再開 " + std::to_string(std::max(0LL, 33 - c)) +
           " 筆達到週均 ≥1.25 可拿滿分 25。";
  }
  if (key == "visitors_count") {
    return "目前 " + cs + " 人;再邀 " + std::to_string(std::max(0LL, 5 - c)) +
           " 位達到累計 ≥5 人可拿滿分 25。(每多 1 位 +5 分)";
  }
  if (key == "visitors_joined") {
    return "目前 " + cs + " 位入會;只要有 1 位入會即可拿滿分 5。邀來的會員若決定入會請協助跟進。";
  }
  // tyfcb_amount
  return "目前 NT$" + with_commas(c) + "(基數 26,000);再累積 NT$" +
         with_commas(std::max(0LL, 780000 - c)) +
         " 達 30 倍(NT$780,000)可拿滿分 5。提醒被引薦會員回填 TYFCB(『感謝函』功能可協助)。";
}

// Keep this list in step with the branches of count_advice; a key missing here gets the generic
// text of suggest_one_metric instead.
bool is_count_key(std::string_view key) {
  return key == "one_to_one_count" || key == "referrals_given" || key == "visitors_count" ||
         key == "visitors_joined" || key == "tyfcb_amount";
}

// Appends the metric that lacks the most points. Metrics without a score are skipped, since their
// gap is unknown. With gaps of 5, 15 and 15 the second is named; when no gap is above 0 the text
// comes back unchanged.
std::string with_gap_hint(std::string text, const MetricScores& per) {
  const MetricRule* weakest = nullptr;
  int best_gap = 0;
  for (const auto& row : TRAFFIC_METRICS) {
    auto it = per.find(row.key);
    if (it == per.end() || !it->second.score) continue;
    const int gap = row.max - *it->second.score;
    if (gap > best_gap) best_gap = gap, weakest = &row;  // ties keep the earlier row
  }
  if (weakest) {
    text +=
        std::string(" 建議優先補:") + weakest->label + "(缺 " + std::to_string(best_gap) + " 分)";
  }
  return text;
}

}  // namespace

std::string suggest_one_metric(std::string_view key, const MetricScore& info) {
  if (!info.score) return "⚪ 尚未取得資料";
  const MetricRule* row = find_rule(TRAFFIC_METRICS, key);
  // The table's maximum decides what counts as full; info.max steps in for a key the table does
  // not know.
  const int max = row ? row->max : info.max;
  const int score = *info.score;
  if (score >= max) return "🟢 已滿分 " + std::to_string(score) + "/" + std::to_string(max);
  // A score may come without a value, and the advice then reckons from 0.
  const double figure = info.value.value_or(0);
  if (key == "attendance_pct") return attendance_advice(figure);
  if (key == "training_hours") return training_advice(figure);
  // The fraction is cut before the gap is worked out, so 7.9 visits count as 7.
  if (is_count_key(key)) return count_advice(key, whole_number(figure));
  return "目前 " + shortest_number(figure) + " (" + std::to_string(score) + "/" +
         std::to_string(info.max) + " 分)";
}

std::string suggest_total(const MetricScores& per, std::optional<int> total,
                          std::string_view light) {
  if (!total) return "請先抓 PALMS 或手動輸入各項數據";
  const std::string t = std::to_string(*total);
  // Computed for every light but used only in the texts below green.
  const std::string gap = std::to_string(GREEN_TOTAL - *total);
  if (light == "green") return "🟢 綠燈達標 " + t + "/100,繼續保持!";
  if (light == "yellow")
    return with_gap_hint("🟡 黃燈 " + t + "/100,離綠燈剩 " + gap + " 分。", per);
  if (light == "red") return with_gap_hint("🔴 紅燈 " + t + "/100,離綠燈剩 " + gap + " 分。", per);
  // No weakest metric is named here, because this text already says that all of them need work.
  if (light == "gray") return "⚪ 灰燈 " + t + "/100,離綠燈剩 " + gap + " 分,各項都需補強。";
  return t + "/100";
}

}  // namespace kestrano::scoring
