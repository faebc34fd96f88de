#pragma once
// Internal helpers shared by the job validation files.
#include <string>

#include "remote/errors.h"
#include "remote/job_validation.h"

namespace kestrano::remote::detail {

[[noreturn]] inline void invalid(const std::string& message) {
  throw RemoteAPIError("invalid_payload", message);
}

inline const JobMap* member(const JobMap& map, const char* name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : &*it;
}

// Refuses any member outside `allowed`.
bool only_members(const JobMap& map, std::initializer_list<const char*> allowed);

JobMap validate_thank_you_item(const JobMap& item);
JobMap validate_referral_item(const JobMap& item);
JobMap validate_one_to_one_item(const JobMap& item);

}  // namespace kestrano::remote::detail
