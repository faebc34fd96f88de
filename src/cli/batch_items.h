#pragma once
// Items of the referral and one-to-one commands: read from a file or standard input and
// checked before any sign-in, so input that is not a batch never opens a browser. What the
// portal flows refuse item by item (a blank name, a short phone) is left to the batch.
#include <istream>
#include <nlohmann/json.hpp>
#include <string>

namespace kestrano::cli {

// A JSON array of objects; throws UsageError naming what is wrong.
nlohmann::json parse_items(std::istream& in, const std::string& source);
// Fields, types and lengths of every item; throws UsageError "item N: FIELD ..." at the first
// fault.
void check_referral_items(const nlohmann::json& items);
void check_one_to_one_items(const nlohmann::json& items);

}  // namespace kestrano::cli
