/*
 * Checks that the schedule store treats the settings file as the truth and keeps the automation
 * section of the in-memory config in step with it. Tests write config.yaml directly, as another
 * program would, then call the store and compare the returned entries, the file and the config.
 * When the file does not load, a read falls back to memory, whereas a save or update throws and
 * leaves the file alone. The last test runs two stores over one file to show that updates do not
 * overlap.
 */
#include "automation/schedule_store.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/yaml_io.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace kestrano::automation {
namespace {

using testing::file_text;
using testing::write_text;

class ScheduleStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "config.yaml"; }
  // Parses the file without going through the store, so a check against it cannot be met by
  // in-memory state alone.
  ConfigMap on_disk() const { return yaml_parse(file_text(file())); }

  // Declaration order matters: config_ takes its path from dir_, and store_ is built on config_.
  // Destruction runs the other way, so the folder outlives both.
  testing::TempDir dir_;
  ConfigStore config_{dir_.path() / "config.yaml"};
  ScheduleStore store_{config_};
};

std::vector<std::string> times(const std::vector<ScheduleEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.time_text);
  return out;
}

TEST_F(ScheduleStoreTest, ReadsTheFileEveryTimeAndMirrorsItsSection) {
  write_text(file(), "automation:\n  machine_id: m1\n  schedules:\n    - time: '07:00'\n");
  EXPECT_EQ(times(store_.get_schedules()), std::vector<std::string>{"07:00"});
  // The phone replaces the whole file between two reads.
  write_text(file(), "automation:\n  schedules:\n    - time: '09:00'\n    - time: '10:00'\n");
  EXPECT_EQ(times(store_.get_schedules()), (std::vector<std::string>{"09:00", "10:00"}));
  // The second file has no machine_id, so equality here shows that the section is replaced and not
  // merged with the earlier one.
  EXPECT_EQ(config_.config()["automation"], on_disk()["automation"]);
}

TEST_F(ScheduleStoreTest, SeesAnEditThatKeepsTheFileSize) {
  // Written in place within the same instant: neither size nor time tells the two apart.
  write_text(file(), "automation:\n  schedules:\n    - time: '08:00'\n");
  EXPECT_EQ(times(store_.get_schedules()), std::vector<std::string>{"08:00"});
  write_text(file(), "automation:\n  schedules:\n    - time: '09:00'\n");
  EXPECT_EQ(times(store_.get_schedules()), std::vector<std::string>{"09:00"});
}

TEST_F(ScheduleStoreTest, AnUnchangedFileStillReplacesTheSectionInMemory) {
  write_text(file(), "automation:\n  machine_id: m1\n  schedules:\n    - time: '07:00'\n");
  // Called for its effect: the file has now been read once, so the next read finds it unchanged.
  store_.get_schedules();
  config_.config()["automation"] = ConfigMap::parse(R"({"schedules": [{"time": "05:00"}]})");
  EXPECT_EQ(times(store_.get_schedules()), std::vector<std::string>{"07:00"});
  // The assignment above dropped machine_id from memory; its return shows that the whole section
  // was reloaded, not just the list.
  EXPECT_EQ(config_.config()["automation"]["machine_id"], "m1");
}

TEST_F(ScheduleStoreTest, ReadsTheOlderSingleEntry) {
  write_text(file(), "automation:\n  schedule:\n    enabled: true\n    time: '06:30'\n");
  const auto entries = store_.get_schedules();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].enabled);
  EXPECT_EQ(entries[0].time_text, "06:30");
}

TEST_F(ScheduleStoreTest, AFileWithoutTheSectionHasNoSchedules) {
  // Memory holds an entry on purpose. A file that loads but has no usable section means no
  // schedules, and this entry must not show through.
  config_.config()["automation"] = ConfigMap::parse(R"({"schedules": [{"time": "05:00"}]})");
  for (const char* text : {"", "login: {}\n", "automation: off\n"}) {
    write_text(file(), text);
    EXPECT_TRUE(store_.get_schedules().empty()) << text;
  }
  // A missing file counts as an empty one, not as one that fails to load.
  std::filesystem::remove(file());
  EXPECT_TRUE(store_.get_schedules().empty());
}

TEST_F(ScheduleStoreTest, AnUnreadableFileFallsBackToTheSectionInMemory) {
  config_.config()["automation"] = ConfigMap::parse(R"({"schedules": [{"time": "05:00"}]})");
  // The first text is a syntax error; the second is valid YAML whose top level is a list and not a
  // map. Both count as unreadable.
  for (const char* broken : {"automation: [unclosed\n", "- just\n- a list\n"}) {
    write_text(file(), broken);
    EXPECT_EQ(times(store_.get_schedules()), std::vector<std::string>{"05:00"}) << broken;
  }
}

TEST_F(ScheduleStoreTest, SaveReplacesTheListAndKeepsEveryOtherKey) {
  write_text(file(), R"(login:
  email: ana@example.com
automation:
  machine_id: m1
  schedule:
    time: '06:00'
  notify: true
app:
  language: en
)");
  ScheduleEntry first = ScheduleEntry::from_map({{"time", "07:00"}, {"note", "kept"}});
  ScheduleEntry second = ScheduleEntry::from_map({{"time", "08:00"}});
  store_.save_schedules({first, second});

  const ConfigMap disk = on_disk();
  EXPECT_EQ(disk["login"]["email"], "ana@example.com");
  EXPECT_EQ(disk["app"]["language"], "en");
  EXPECT_EQ(disk["automation"]["machine_id"], "m1");
  EXPECT_EQ(disk["automation"]["notify"], true);
  // Saving retires the older single-entry key, so no stale entry stays beside the list.
  EXPECT_FALSE(disk["automation"].contains("schedule"));
  // The raw maps are what gets written, so "note", a key without a typed field, survives the save.
  EXPECT_EQ(disk["automation"]["schedules"], ConfigMap::array({first.raw, second.raw}));
  EXPECT_EQ(config_.config()["automation"], disk["automation"]);
  EXPECT_EQ(times(store_.get_schedules()), (std::vector<std::string>{"07:00", "08:00"}));
}

TEST_F(ScheduleStoreTest, SaveCreatesAMissingFile) {
  store_.save_schedules({ScheduleEntry::from_map({{"time", "07:00"}})});
  EXPECT_EQ(times(store_.get_schedules()), std::vector<std::string>{"07:00"});
}

TEST_F(ScheduleStoreTest, NeverOverwritesAFileThatDoesNotLoad) {
  // The login line follows the syntax error. A save that started over from an empty map would wipe
  // it.
  const std::string broken = "automation: [unclosed\nlogin: {email: ana@example.com}\n";
  write_text(file(), broken);
  EXPECT_THROW(store_.save_schedules({ScheduleEntry::from_map({{"time", "07:00"}})}), ConfigError);
  // The callback would ask for a write, so only the failed load can stop this one.
  EXPECT_THROW(store_.update_schedules([](auto&) { return true; }), ConfigError);
  EXPECT_EQ(file_text(file()), broken);
}

TEST_F(ScheduleStoreTest, UpdateEditsTheFilesCurrentList) {
  write_text(file(),
             "automation:\n  machine_id: m1\n  schedules:\n    - time: '07:00'\n"
             "      enabled: false\n");
  // Leaves a one-entry list in memory, which the update below must not build on.
  store_.get_schedules();
  // Another writer adds an entry after our last read; the update must build on it.
  write_text(file(),
             "automation:\n  machine_id: m1\n  schedules:\n    - time: '07:00'\n"
             "      enabled: false\n    - time: '09:00'\n");
  const bool changed = store_.update_schedules([](std::vector<ScheduleEntry>& list) {
    // The edit goes to raw because that map is written to the file; setting the typed enabled
    // field is not what this test relies on.
    list[0].raw["enabled"] = true;
    return true;
  });
  EXPECT_TRUE(changed);
  const ConfigMap disk = on_disk();
  ASSERT_EQ(disk["automation"]["schedules"].size(), 2u);
  EXPECT_EQ(disk["automation"]["schedules"][0]["enabled"], true);
  EXPECT_EQ(disk["automation"]["machine_id"], "m1");
  EXPECT_EQ(config_.config()["automation"], disk["automation"]);
}

TEST_F(ScheduleStoreTest, UpdateThatDeclinesWritesNothing) {
  const std::string text = "automation:\n  schedule:\n    time: '06:00'\n";
  write_text(file(), text);
  const bool changed = store_.update_schedules([](std::vector<ScheduleEntry>& list) {
    // Empties the list before declining, to show that edits to the passed list are dropped when
    // the callback returns false.
    list.clear();
    return false;
  });
  EXPECT_FALSE(changed);
  EXPECT_EQ(file_text(file()), text);
  // Declining skips the copy to memory as well: the file has an automation section, the config
  // still has none.
  EXPECT_FALSE(config_.config().contains("automation"));
}

TEST_F(ScheduleStoreTest, ConcurrentUpdatesLoseNothing) {
  // Two stores over one file, as the window and the phone agent hold: every update is one
  // read-modify-write under the process's settings lock.
  ConfigStore other_config(file());
  ScheduleStore other(other_config);
  constexpr int PER_THREAD = 20;
  // PER_THREAD needs no capture, as it is a constant expression whose value is used directly.
  auto add = [](ScheduleStore& s, const std::string& prefix) {
    for (int i = 0; i < PER_THREAD; ++i)
      s.update_schedules([&](std::vector<ScheduleEntry>& list) {
        // The ids differ across both threads, so no two added entries are alike.
        list.push_back(ScheduleEntry::from_map({{"id", prefix + std::to_string(i)}}));
        return true;
      });
  };
  std::thread a([&] { add(store_, "a"); });
  std::thread b([&] { add(other, "b"); });
  a.join();
  b.join();
  // Two threads with 20 updates each give 40 entries. If two updates overlapped, the later write
  // would drop the other's entry and the count would fall short.
  EXPECT_EQ(store_.get_schedules().size(), 2u * PER_THREAD);
}

}  // namespace
}  // namespace kestrano::automation
