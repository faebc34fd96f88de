// The agent's journal of business jobs: entries by job id, a 0600 file, a week of memory.
#include "remote/job_journal.h"

#include <gtest/gtest.h>

#include <fstream>

#include "remote_test_env.h"

namespace kestrano::remote {
namespace {

using testing::RemoteTest;

class JobJournalTest : public RemoteTest {
 protected:
  std::int64_t now_ = 1'800'000'000;
  std::filesystem::path file() const { return data_dir() / JOB_JOURNAL_FILENAME; }
  JobJournal journal() {
    return JobJournal(file(), [this] { return now_; });
  }
};

TEST_F(JobJournalTest, StartThenOutcomeReplacesTheEntryInAPrivateFile) {
  journal().record_start("job-a", "submit_thank_you");
  auto started = journal().find("job-a");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->state, "started");
  EXPECT_EQ(started->job_type, "submit_thank_you");
  EXPECT_EQ(started->time, "2027-01-15T08:00:00+00:00");

  now_ += 90;
  journal().record_outcome({"job-a", "submit_thank_you", {}, "succeeded", {}, {},
                            Json{{"ciphertext", "abc"}}});
  auto done = journal().find("job-a");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->state, "succeeded");
  EXPECT_EQ(done->time, "2027-01-15T08:01:30+00:00");
  EXPECT_EQ(done->result, (Json{{"ciphertext", "abc"}}));
  EXPECT_FALSE(journal().find("job-b"));
  EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(JobJournalTest, EntriesOlderThanAWeekAreDroppedAtTheNextWrite) {
  journal().record_start("old", "create_referral");
  now_ += JOB_JOURNAL_KEEP_SECONDS - 1;
  journal().record_start("recent", "create_one_to_one");
  EXPECT_TRUE(journal().find("old"));
  now_ += 2;
  journal().record_start("new", "create_one_to_one");
  EXPECT_FALSE(journal().find("old"));
  EXPECT_TRUE(journal().find("recent"));
  EXPECT_TRUE(journal().find("new"));
}

TEST_F(JobJournalTest, AnUnreadableJournalCountsAsEmptyAndIsReplaced) {
  for (const char* text : {"", "{\"jobs\": 3}", "not json", "[1, 2]"}) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << text;
    EXPECT_FALSE(journal().find("job-a")) << text;
    journal().record_start("job-a", "submit_thank_you");
    EXPECT_TRUE(journal().find("job-a")) << text;
  }
}

TEST(BusinessJobs, OnlyJobsThatCreatePortalRecords) {
  for (const char* type : {"submit_thank_you", "create_referral", "create_one_to_one"})
    EXPECT_TRUE(is_business_job(type)) << type;
  for (const char* type : {"health_check", "fetch_pending", "fetch_traffic", "sync_workspace",
                           "update_schedules", ""})
    EXPECT_FALSE(is_business_job(type)) << type;
}

}  // namespace
}  // namespace kestrano::remote
