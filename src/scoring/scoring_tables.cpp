/*
 * Holds one constant table per scoring version, with lookups that lead from a version name to its
 * table and from a metric key to its row. An unknown version name ends up at the 2026 table
 * instead of failing. Callers get views and pointers into the constant arrays, not copies of the
 * rows.
 */
#include "scoring/scoring_tables.h"

#include "scoring/score_rules.h"

namespace kestrano::scoring {

// Each maximum has to match the top score of its rule, because a row turns green only when the
// score reaches it; here they add up to 10 + 10 + 20 + 25 + 25 + 5 + 5 = 100. The last column
// states the thresholds as text and is not evaluated, so it must be changed together with the
// rule.
const std::array<MetricRule, 7> TRAFFIC_METRICS = {{
    {"attendance_pct", "出席", "%", 10, score_attendance,
     "六個月出席率(出席次數 ÷ 26 週)。<88% = 0｜≥88% <96% = 5｜≥96% = 10。"},
    {"training_hours", "培訓", "累計分", 10, score_training,
     "六個月累計培訓分,週均(÷26)對應:0 = 0｜>0 且 ≤0.5 = 5｜>0.5 = 10。積分對照:初階/進階 "
     "MSP=2｜新領導團隊=3｜一對一/簡報/M1/M2/產業鏈/成功藍圖/協力團隊=4｜全球年會/臺灣年會=5。"},
    {"one_to_one_count", "一對一", "次", 20, score_one_to_one,
     "六個月累計次數。週均對照:<0.25=0｜≥0.25=5｜≥0.5=10｜≥0.75=15｜≥1=20。"},
    {"referrals_given", "業務引薦", "筆", 25, score_referrals,
     "六個月累計筆數。週均對照:<0.25=0｜≥0.25=5｜≥0.5=10｜≥0.75=15｜≥1=20｜≥1.25=25。"},
    {"visitors_count", "邀請來賓(邀請數)", "人", 25, score_visitors,
     "六個月累計邀請人數。0=0｜1=5｜2=10｜3=15｜4=20｜≥5=25。"},
    {"visitors_joined", "邀請來賓(入會數)", "人", 5, score_visitors_joined,
     "六個月累計來賓入會人數。0=0｜≥1=5。"},
    {"tyfcb_amount", "引薦金額", "NT$", 5, score_tyfcb,
     "六個月累計金額,以基數 2.6 萬倍數計:0=0｜>0 <2 倍(<5.2 萬)=1｜≥2 <5 倍(<13 萬)=2｜≥5 <15 "
     "倍(<39 萬)=3｜≥15 <30 倍(<78 萬)=4｜≥30 倍(≥78 萬)=5。"},
}};

// These maxima also add up to 100, but a key found in both tables can differ: training_hours
// counts up to 15 here and up to 10 in the other one. Take a row from the table of the version
// being scored.
const std::array<MetricRule, 6> LEGACY_METRICS = {{
    {"attendance_absences", "缺席次數", "次", 20, score_legacy_absences,
     "六個月：0 次缺席=20｜1 次=15｜2 次=10｜3 次以上=0"},
    {"training_hours", "培訓", "累計分", 15, score_legacy_training,
     "六個月累計：≥2=5｜≥4=10｜≥6=15。"},
    {"one_to_one_count", "一對一", "次", 15, score_legacy_one_to_one,
     "六個月：≥13 次=5｜≥26 次=10｜≥52 次=15。"},
    {"referrals_given", "業務引薦", "筆", 20, score_legacy_referrals,
     "六個月整數筆數：≥20=5｜≥26=10｜≥32=15｜≥39=20。"},
    {"visitors_count", "邀請來賓", "人", 15, score_legacy_visitors,
     "六個月：≥6 人=10｜≥12 人=15。"},
    {"tyfcb_amount", "成交價值", "NT$", 15, score_legacy_tyfcb,
     "六個月：≥40 萬=5｜≥80 萬=10｜≥200 萬=15。"},
}};

bool is_scoring_version(std::string_view v) {
  for (const auto& s : SCORING_LABELS) {
    if (v == s.version) return true;
  }
  return false;
}

std::string normalize_version(std::string_view v) {
  return is_scoring_version(v) ? std::string(v) : std::string(VERSION_2026);
}

MetricTable metrics_for_version(std::string_view v) {
  // A version added to SCORING_LABELS needs its own branch here, or it would pass
  // normalize_version and still get the 2026 table.
  if (normalize_version(v) == VERSION_2025) return LEGACY_METRICS;
  return TRAFFIC_METRICS;
}

const MetricRule* find_rule(MetricTable table, std::string_view key) {
  for (const auto& row : table) {
    if (key == row.key) return &row;
  }
  return nullptr;
}

}  // namespace kestrano::scoring
