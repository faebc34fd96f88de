#pragma once
// Shared fixture of the remote tests: the vault tests' fixture (a fresh data folder per test,
// the vault switches cleared, the log captured at debug level so that each test can assert that
// no secret reached it).
#include "secrets/secrets_test_env.h"

namespace kestrano::remote::testing {

using RemoteTest = secrets::testing::SecretsTest;

}  // namespace kestrano::remote::testing
