// The press journal: keys, the refusal of a recent identical press, old lines dropped, and
// nothing in clear on the disk.
#include "portal/press_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/files.h"
#include "support/temp_dir.h"

namespace kestrano::portal {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A repeated press is recognised by a key made from account, kind, member and form values. The key
// ignores letter case and surplus blanks in the account and member name, while a change to one
// phone digit or one tick gives another key. The later tests record presses under such keys and
// ask repeat_reason() whether a new one is refused, with a fake wall clock to move through the
// time limits. The state recorded last for a key decides, and a journal reopened on the same file
// still refuses.
TEST(PressJournalKey, EveryPartCounts) {
  const json values = json::array({"Ann", "0911000000", "", "", "", "INSIDE", true, true});
  const std::string base = PressJournal::journal_key("Member@Example.com ", "referral", "Chen Mei", values);
  EXPECT_EQ(base.size(), 64u);
  EXPECT_EQ(PressJournal::journal_key("member@example.com", "referral", "chen  mei", values), base);
  json other_phone = values;
  other_phone[1] = "0911000001";
  json unticked = values;
  unticked[6] = false;
  const std::string differing[] = {
      PressJournal::journal_key("other@example.com", "referral", "Chen Mei", values),
      PressJournal::journal_key("member@example.com", "one_to_one", "Chen Mei", values),
      PressJournal::journal_key("member@example.com", "referral", "Chen Meiling", values),
      PressJournal::journal_key("member@example.com", "referral", "Chen Mei", other_phone),
      PressJournal::journal_key("member@example.com", "referral", "Chen Mei", unticked),
  };
  for (const auto& key : differing) EXPECT_NE(key, base);
}

class PressJournalTest : public ::testing::Test {
 protected:
  // A fixed starting time keeps the ages of the presses exact; only the tests move it.
  PressJournalTest() { clock_->set_wall(std::chrono::system_clock::from_time_t(1'780'000'000)); }
  std::filesystem::path file() const { return dir_.path() / PRESS_JOURNAL_FILE; }

  // Lives as long as the test, so that a second journal can open the file the first one wrote.
  testing::TempDir dir_;
  std::shared_ptr<core::FakeClock> clock_ = std::make_shared<core::FakeClock>();
};

TEST_F(PressJournalTest, RecentPressIsRefusedWithItsTimeAndState) {
  PressJournal journal(file(), clock_);
  const std::string key = PressJournal::journal_key("m@x.com", "referral", "Chen Mei", json::array({"Ann"}));
  EXPECT_EQ(journal.repeat_reason(key), "");
  journal.record("referral", key, "pressed");
  // The time comes from the journal's own entry through local_minutes(), so the expected text
  // holds in whatever time zone the test runs.
  const std::string minutes = local_minutes(journal.recent_press(key)->time);
  EXPECT_EQ(journal.repeat_reason(key), "這筆已於 " + minutes +
                                            " 按過送出（未確認）；為避免重複建立，本次未送出，請先在 BNI 核對");
  // Recording the same key again changes the state shown, from unconfirmed to confirmed, and the
  // press stays refused.
  journal.record("referral", key, "confirmed");
  EXPECT_NE(journal.repeat_reason(key).find("（已確認）"), std::string::npos);
  EXPECT_EQ(minutes.size(), 16u);  // YYYY-MM-DD HH:MM

  // The clock has stood still since the press, so this is 11 h 59 min later and still refused; the
  // next step makes it 12 h 1 min, and the press is free again.
  clock_->set_wall(clock_->wall_now() + 11h + 59min);
  EXPECT_NE(journal.repeat_reason(key), "");
  clock_->set_wall(clock_->wall_now() + 2min);
  EXPECT_EQ(journal.repeat_reason(key), "");
}

TEST_F(PressJournalTest, ClickThatNeverHappenedBlocksNothing) {
  PressJournal journal(file(), clock_);
  journal.record("one_to_one", "k1", "pressed");
  // Takes back the "pressed" entry under the same key. An "unconfirmed" press, as for k2, may have
  // reached the portal and so keeps blocking.
  journal.record("one_to_one", "k1", "not_pressed");
  journal.record("one_to_one", "k2", "unconfirmed");
  EXPECT_EQ(journal.repeat_reason("k1"), "");
  EXPECT_NE(journal.repeat_reason("k2"), "");
}

TEST_F(PressJournalTest, OwnerOnlyNothingInClearOldLinesDropped) {
  const std::string key = PressJournal::journal_key("secret.member@example.com", "referral", "Chen Mei",
                                                    json::array({"0911000000"}));
  {
    PressJournal journal(file(), clock_);
    journal.record("referral", "old-key", "confirmed");
    // One minute beyond seven days, which makes the first entry old enough to be dropped.
    clock_->set_wall(clock_->wall_now() + 24h * 7 + 1min);
    journal.record("referral", key, "confirmed");
  }
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask removes the file type bits, leaving read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // A line cut short by a crash is skipped, the rest still read.
  std::ofstream(file(), std::ios::app) << "{\"kind\":\"referral\",\"ke";
  PressJournal reopened(file(), clock_);
  // Read only after the second journal is opened, so the old line may go either when recording or
  // when opening.
  const std::string text = testing::file_text(file());
  for (const char* clear : {"secret.member", "example.com", "Chen", "0911000000"})
    EXPECT_EQ(text.find(clear), std::string::npos) << clear;
  EXPECT_EQ(text.find("old-key"), std::string::npos);
  EXPECT_NE(text.find(key), std::string::npos);
  // The clock has not moved since this key was recorded, so the refusal must come from the file,
  // past the damaged last line.
  EXPECT_NE(reopened.repeat_reason(key), "");
}

}  // namespace
}  // namespace kestrano::portal
