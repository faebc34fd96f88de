// The saved-password lookup that every sign-in screen makes, on a vault of 50 entries.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/config_store.h"
#include "secrets/saved_password.h"
#include "secrets/vault.h"

namespace {

using namespace kestrano;
namespace fs = std::filesystem;

void BM_SavedPasswordLookup50(benchmark::State& state) {
  // The process id in the folder name keeps runs going on at the same time apart.
  const fs::path home = fs::temp_directory_path() / ("kestrano-bench-" + std::to_string(::getpid()));
  fs::create_directories(home / "Kestrano");
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  ::unsetenv("BNI_REMOTE_DISABLE_VAULT");
  secrets::SecretMap items;
  // 49 other accounts plus the member's own below make the 50 entries.
  for (int i = 0; i < 49; ++i)
    items[secrets::bni_password_account("m" + std::to_string(i) + "@x.org")] = "pw-" + std::to_string(i);
  items[secrets::bni_password_account("member@example.com")] = "the-password";
  secrets::vault_write_all(items);
  // The temporary stream closes at the end of this statement, so the text is on file before the
  // store reloads it. Its email is the address of the last account added above, which is the one
  // to look up.
  std::ofstream(home / "Kestrano" / "config.yaml") << "login:\n  email: member@example.com\n";
  ConfigStore store(home / "Kestrano" / "config.yaml");
  store.reload();
  for (auto _ : state) benchmark::DoNotOptimize(secrets::saved_bni_password(store));
  fs::remove_all(home);
}
BENCHMARK(BM_SavedPasswordLookup50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
