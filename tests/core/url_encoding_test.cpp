/*
 * Tests form decoding and the two URL encoders, with a round trip through encode and decode.
 */
#include "core/url_encoding.h"

#include <gtest/gtest.h>

namespace kestrano {
namespace {

// Incomplete or non-hexadecimal escapes such as "100%" and "%zz%4" pass through unchanged instead
// of failing.
TEST(UrlEncoding, FormDecodeTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"a+b", "a b"}, Case{"%E4%B8%AD", "中"}, Case{"100%", "100%"},
                        Case{"%zz%4", "%zz%4"}, Case{"x%3D1%26y", "x=1&y"}})
    EXPECT_EQ(form_decode(c.in), c.out) << c.in;
}

TEST(UrlEncoding, EncodersDifferOnlyInTheSpace) {
  EXPECT_EQ(form_encode("a b&c=中~"), "a+b%26c%3D%E4%B8%AD~");
  EXPECT_EQ(percent_encode("a b&c=中~"), "a%20b%26c%3D%E4%B8%AD~");
  EXPECT_EQ(form_decode(form_encode("id 7/8?x")), "id 7/8?x");
}

}  // namespace
}  // namespace kestrano
