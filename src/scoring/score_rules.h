/*
 * Declares one scoring function per metric for each scoring version, all with the signature that
 * ScoreRule names in traffic_stats.h, so that scoring_tables.cpp can keep their addresses in its
 * rows. Figure and points are both optional, which keeps a missing figure apart from a figure that
 * earns 0 points.
 */
#pragma once
#include <optional>

// The scoring rules of both versions: plain functions of one figure.
namespace kestrano::scoring {

// Version bni_2026.
std::optional<int> score_attendance(std::optional<double> figure);
std::optional<int> score_training(std::optional<double> figure);
std::optional<int> score_one_to_one(std::optional<double> figure);
std::optional<int> score_referrals(std::optional<double> figure);
std::optional<int> score_visitors(std::optional<double> figure);
std::optional<int> score_visitors_joined(std::optional<double> figure);
std::optional<int> score_tyfcb(std::optional<double> figure);

// Version taichung_2025.
std::optional<int> score_legacy_absences(std::optional<double> figure);
std::optional<int> score_legacy_training(std::optional<double> figure);
std::optional<int> score_legacy_one_to_one(std::optional<double> figure);
std::optional<int> score_legacy_referrals(std::optional<double> figure);
std::optional<int> score_legacy_visitors(std::optional<double> figure);
std::optional<int> score_legacy_tyfcb(std::optional<double> figure);

}  // namespace kestrano::scoring
