#pragma once
// A simulator scenario of `rows` pending thank-you rows, tracking ids from `first_id` on; each
// name carries an amount, so every row can be sent without asking.
#include <nlohmann/json.hpp>
#include <string>

namespace kestrano::bench {

inline nlohmann::json pending_rows(int rows, int first_id = 90000) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < rows; ++i)
    list.push_back({{"tracking_id", std::to_string(first_id + i)},
                    {"name", "客戶 " + std::to_string(i) + " NT$" + std::to_string(1000 + i)},
                    {"from", "Chen Mei"},
                    {"days_ago", 1 + i},
                    {"status", "not_contacted"},
                    {"notes", ""}});
  return {{"referrals", list}};
}

}  // namespace kestrano::bench
