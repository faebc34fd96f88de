#pragma once
#include <optional>
#include <stdexcept>
#include <string>

#include "scoring/vendor_settings.h"

// The scoring version kept per member account on the vendor service.
namespace kestrano::scoring {

// A requested version change that could not be made; what() is the member's message.
class ScoringVersionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* SCORING_VERSION_PATH = "/tools/bni/kestrano/api/scoring_version.php";

// Without `requested_version`, asks for the account's version and never fails: the stored
// version, or `fallback` (normalised) on any problem. With it, stores that version and returns
// the one the service confirmed, or throws ScoringVersionError. Without usable vendor settings
// nothing is sent and the local choice stands. Blocks up to the settings' timeout.
std::string fetch_scoring_version(const VendorSettings& settings, const std::string& email,
                                  const std::string& machine_id,
                                  const std::string& fallback = "bni_2026",
                                  const std::optional<std::string>& requested_version = {});

}  // namespace kestrano::scoring
