#pragma once
// The amount a member typed into a row of the thank-you review table.
#include <optional>
#include <string>
#include <string_view>

namespace kestrano::app {

inline constexpr long long MAX_TYPED_AMOUNT = 999'999'999;

struct TypedAmount {
  bool valid = false;
  std::optional<long long> value;  // empty when the field was blank (automatic amount)
};

// Trimmed; commas (ASCII or full-width) dropped; ASCII or full-width digits only, a whole
// number from 0 to MAX_TYPED_AMOUNT. A blank field is valid and has no value.
TypedAmount parse_typed_amount(std::string_view text);

}  // namespace kestrano::app
