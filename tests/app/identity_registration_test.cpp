/*
 * Checks the exact text of the identity request body and the note that register_identity returns
 * when it cannot register. The reader passed in stands for the step that gets the name from the
 * portal, so each case picks its own result. Missing settings, an empty name, a throwing reader
 * and a failed connection are tried in that order.
 */
#include <gtest/gtest.h>

#include "app/identity_registration.h"
#include "support/fake_portal.h"

namespace kestrano::app {
namespace {

// Compared byte for byte: quotes, backslashes and newlines are escaped, while Chinese text stays
// as it is.
TEST(IdentityRegistration, BodyKeepsKeyOrderSeparatorsAndUnescapedText) {
  EXPECT_EQ(identity_request_body("ABCDEF0123456789", "m@example.com", "王 \"小明\"", ""),
            "{\"machine_id\": \"ABCDEF0123456789\", \"bni_email\": \"m@example.com\", "
            "\"bni_name\": \"王 \\\"小明\\\"\", \"bni_chapter\": \"\"}");
  EXPECT_EQ(identity_request_body("M", "e", "n\\", "台中\n"),
            "{\"machine_id\": \"M\", \"bni_email\": \"e\", \"bni_name\": \"n\\\\\", "
            "\"bni_chapter\": \"台中\\n\"}");
}

TEST(IdentityRegistration, SkipsWithoutVendorSettingsOrANameAndNeverThrows) {
  kestrano::testing::FakePortal fake;
  kestrano::testing::FakePortalClient session(fake);
  int reads = 0;
  IdentityReader reader = [&](portal::PortalClient&) {
    ++reads;
    return BniIdentity{"", "台中"};
  };
  const ConfigMap no_vendor = ConfigMap::parse(R"({"vendor": {}})");
  EXPECT_EQ(register_identity(session, no_vendor, "m@example.com", reader).note,
            "vendor settings missing");
  // The settings are checked first, so the portal is not read in vain.
  EXPECT_EQ(reads, 0);

  const ConfigMap vendor = ConfigMap::parse(
      R"({"vendor": {"base_url": "https://127.0.0.1:9", "signing_key": "k"},
          "automation": {"machine_id": "ABCDEF0123456789"}})");
  EXPECT_EQ(register_identity(session, vendor, "m@example.com", reader).note, "no name extracted");
  // The exception does not escape; its text ends up in the note.
  IdentityReader failing = [](portal::PortalClient&) -> BniIdentity { throw std::runtime_error("gone"); };
  EXPECT_EQ(register_identity(session, vendor, "m@example.com", failing).note,
            "extract failed: gone");
  IdentityReader named = [](portal::PortalClient&) { return BniIdentity{"王小明", "台中"}; };
  const IdentityOutcome unreachable = register_identity(session, vendor, "m@example.com", named);
  EXPECT_FALSE(unreachable.ok);
  // A starts-with test, since the rest is the connection error's own wording.
  EXPECT_EQ(unreachable.note.rfind("register failed: ", 0), 0u) << unreachable.note;
  session.close();
}

}  // namespace
}  // namespace kestrano::app
