/*
 * Reads a typed amount character by character and tells a blank field from an unusable one.
 */
#include "app/thank_you_amount.h"

#include <QString>

namespace kestrano::app {

TypedAmount parse_typed_amount(std::string_view text) {
  const QString typed =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
  if (typed.isEmpty()) return {true, std::nullopt};
  long long value = 0;
  int digits = 0;
  for (const QChar c : typed) {
    const char16_t u = c.unicode();
    if (u == u',' || u == u'，') continue;
    int digit = -1;
    if (u >= u'0' && u <= u'9') digit = u - u'0';
    if (u >= u'０' && u <= u'９') digit = u - u'０';
    if (digit < 0) return {};
    value = value * 10 + digit;
    // Checked after each digit, so long input cannot overflow value: 1,000,000,000 is refused at
    // its tenth digit.
    if (value > MAX_TYPED_AMOUNT) return {};
    ++digits;
  }
  // Commas alone are not a blank field, so they are refused.
  if (digits == 0) return {};
  return {true, value};
}

}  // namespace kestrano::app
