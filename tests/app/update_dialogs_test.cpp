/*
 * Drives the update dialogs against a local HTTPS server that plays both the version file and the
 * zip downloads. A test sets the reply, the platform key and the answer to give, then starts a
 * check. Replaced hooks in the shell record every message box, opened URL and started command, and
 * the assertions read those records. Checks and downloads finish asynchronously, so the helpers
 * wait for a new box before anything is compared. The server must be running before a URL is built
 * from it, which fixes the order of the set-up.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <atomic>

#include "app/update_dialogs.h"
#include "app_support.h"
#include "net/tls_test_server.h"
#include "net/update_checker.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kestrano::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ShellFixture;
using testing::wait_until;

constexpr std::size_t kZipBytes = 300'000;

// The vendor's web service on a local HTTPS server: the version file and the archives.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = server_.router();
    r.Get("/tools/bni/kestrano/version.json", [this](const httplib::Request&, httplib::Response& res) {
      // httplib runs handlers on its own worker threads, which is why the counter is atomic. The
      // status and body are plain members, so tests change them only between checks.
      ++version_hits_;
      res.status = version_status_;
      res.set_content(version_body_, "application/json");
    });
    r.Get("/dl/Kestrano-1.0.70.zip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kZipBytes, 'z'), "application/zip");
    });
    r.Get("/dl/cut.zip", [](const httplib::Request&, httplib::Response& res) {
      // Announces 300,000 bytes but delivers 1,000: the call at offset 0 writes them, the next
      // call comes with offset 1000 and returns false, which aborts the response.
      res.set_content_provider(kZipBytes, "application/zip",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 sink.write(std::string(1000, 'z').data(), 1000);
                                 return true;
                               });
    });
    server_.start();
    // The hooks read the members when they are called, so a test can change the key or the answer
    // between two checks without installing them again.
    f_.shell().updates().update_platform_key = [this] { return key_; };
    f_.shell().updates().downloads_folder = [this] { return downloads_; };
    f_.shell().updates().run_command = [this](const std::string& program,
                                    const std::vector<std::string>& args) {
      commands_.push_back(program);
      // Program and arguments become one string, so program "explorer" with the argument
      // "/select,X" is recorded as "explorer /select,X".
      for (const auto& a : args) commands_.back() += " " + a;
    };
    f_.shell().seams().open_browser = [this](const std::string& url) {
      opened_.push_back(url);
      return true;
    };
    f_.shell().seams().show_box = [this](BoxKind kind, const std::string& title, const std::string& text) {
      f_.boxes.push_back({kind, title, text});
      return answer_;
    };
  }

  // The summary holds markup on purpose: the offer's text is expected to show the tags literally.
  std::string offer(const std::string& extra = "") {
    return R"({"latest_version":"1.0.70","summary":"修正<b>錯誤</b>",)"
           R"("download_page":"https://v.example/tools/bni/kestrano/download.php",)"
           R"("downloads":{"win":")" +
           server_.url("/dl/Kestrano-1.0.70.zip") + "\"" + extra + "}}";
  }
  // Runs the member's check and waits for its answer.
  void check() {
    // Boxes pile up during a test, so the wait is for one more than before; waiting for a
    // non-empty list would end at once on the second check.
    const std::size_t before = f_.boxes.size();
    f_.shell().updates().one_click_update();
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(wait_until([&] { return f_.boxes.size() > before; }));
  }
  void wait_for_download() {
    // An idle task count is not enough, since it may also be zero before the download starts. The
    // last box must also be something other than the offer itself, meaning a result or a refusal
    // has been shown.
    ASSERT_TRUE(wait_until([&] {
      return f_.shell().tasks().active_count() == 0 && !f_.boxes.empty() &&
             f_.boxes.back().kind != BoxKind::QuestionCancel;
    }, 10'000));
  }
  fs::path last_check() { return f_.config_path().parent_path() / ".last_update_check"; }

  // Declaration order matters: the server and the environment variable need the certificate path,
  // and the variable is set before the shell is built. Destruction runs in reverse, so the shell
  // goes first.
  kestrano::testing::TempDir dir_;
  fs::path ca_ = dir_.path() / "ca.pem";
  kestrano::testing::TlsTestServer server_{ca_};
  kestrano::testing::ScopedEnv ca_env_{"KESTRANO_CA_BUNDLE", ca_.c_str()};
  ShellFixture f_;
  std::atomic<int> version_hits_{0};
  int version_status_ = 200;
  // The tests expect the running program to be 1.0.69, so this default means "nothing newer" and
  // 1.0.70 is an update.
  std::string version_body_ = R"({"latest_version":"1.0.69"})";
  std::string key_ = "win";
  fs::path downloads_ = dir_.path() / "Downloads";
  BoxAnswer answer_ = BoxAnswer::Ok;
  std::vector<std::string> commands_, opened_;
};

// The base URL needs the port, known only once the server runs.
class UpdateCheck : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    base_.emplace("KESTRANO_VENDOR_BASE_URL", server_.url("").c_str());
  }
  // Optional so that it can be filled after the base set-up. As a member of the derived class it
  // is destroyed before the shell and the server.
  std::optional<kestrano::testing::ScopedEnv> base_;
};

TEST_F(UpdateCheck, OneClickAnswers) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    BoxKind kind;
    std::string title;
    std::string message_start;
  };
  const std::vector<Case> cases = {
      {"up to date", 200, R"({"latest_version":"1.0.69"})", BoxKind::Information, "已是最新版",
       "目前 v1.0.69 已經是最新版本。"},
      {"no version", 200, R"({"summary":"x"})", BoxKind::Warning, "檢查失敗",
       "伺服器回應沒有版本資訊。"},
      {"404", 404, "nope", BoxKind::Warning, "檢查失敗", "無法連到伺服器:\n\nHTTPError: HTTP 404"},
      {"bad JSON", 200, "{", BoxKind::Warning, "檢查失敗", "無法連到伺服器:\n\nJSONDecodeError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    version_status_ = c.status;
    version_body_ = c.body;
    check();
    EXPECT_EQ(f_.boxes.back().kind, c.kind);
    EXPECT_EQ(f_.boxes.back().title, c.title);
    EXPECT_TRUE(f_.boxes.back().message.starts_with(c.message_start)) << f_.boxes.back().message;
  }
  EXPECT_FALSE(fs::exists(last_check()));  // the member's check records nothing
}

TEST_F(UpdateCheck, NewerVersionOffersYesNoCancel) {
  version_body_ = offer();
  answer_ = BoxAnswer::Cancel;
  check();
  EXPECT_EQ(f_.boxes.back().kind, BoxKind::QuestionCancel);
  EXPECT_EQ(f_.boxes.back().message,
            "發現新版本 v1.0.70(您目前 v1.0.69)\n\n修正<b>錯誤</b>\n\n"
            "點「是」自動下載 zip 到「下載」資料夾,\n點「否」開啟下載頁手動下載。");
  EXPECT_TRUE(opened_.empty());

  // Boxes and opened URLs are kept from the first check, where Cancel opened nothing, so exactly
  // one URL now comes from answering No.
  answer_ = BoxAnswer::No;
  check();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], "https://v.example/tools/bni/kestrano/download.php");

  // A download page that is not https is never opened; the program's own page is.
  version_body_ = R"({"latest_version":"1.0.70","download_page":"http://evil.example/x"})";
  check();
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_TRUE(opened_[1].starts_with(server_.url("/tools/bni/kestrano/download.php")));
}

TEST_F(UpdateCheck, DownloadThroughThePartFileThenReveal) {
  version_body_ = offer();
  answer_ = BoxAnswer::Yes;
  check();
  wait_for_download();
  // The file is named after the last segment of the download link.
  const fs::path target = downloads_ / "Kestrano-1.0.70.zip";
  EXPECT_EQ(f_.boxes.back().title, "下載完成");
  EXPECT_EQ(f_.boxes.back().message, "已下載到:\n" + target.string() +
                                         "\n\n解壓 .zip → 把新版 .exe 覆蓋舊版資料夾 → 重開即可。");
  EXPECT_EQ(fs::file_size(target), kZipBytes);
  EXPECT_FALSE(fs::exists(target.string() + ".part"));
  EXPECT_EQ(commands_, std::vector<std::string>{"explorer /select," + target.string()});
  // The progress window has gone.
  EXPECT_TRUE(wait_until([] {
    // Polled because the window may still be closing when the result box appears. Hidden windows
    // count as gone.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "downloadProgress" && w->isVisible()) return false;
    return true;
  }));
}

// Each case accepts the offer and must end in a refusal or an error. A link that is plain http
// gets the same answer as a missing one, and only the last case really starts a transfer.
TEST_F(UpdateCheck, DownloadRefusalsAndFailures) {
  struct Case {
    const char* name;
    std::string key;
    std::string body;
    std::string title;
    std::string message_start;
  };
  const std::string cut = server_.url("/dl/cut.zip");
  const std::vector<Case> cases = {
      {"Linux", "", offer(), "不支援", "一鍵下載目前只支援 macOS / Windows。"},
      {"no link", "mac-arm", offer(), "下載連結無效", "伺服器沒提供 mac-arm 的下載連結。"},
      {"plain http link", "win",
       R"({"latest_version":"1.0.70","downloads":{"win":"http://v.example/K.zip"}})",
       "下載連結無效", "伺服器沒提供 win 的下載連結。"},
      {"cut short", "win",
       R"({"latest_version":"1.0.70","downloads":{"win":")" + cut + "\"}}", "下載失敗", "錯誤:"},
  };
  answer_ = BoxAnswer::Yes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = c.key;
    version_body_ = c.body;
    check();
    wait_for_download();
    EXPECT_EQ(f_.boxes.back().title, c.title);
    EXPECT_TRUE(f_.boxes.back().message.starts_with(c.message_start)) << f_.boxes.back().message;
  }
  // Checked after the loop, so it covers all four cases: no failure may reveal a file, and the
  // broken transfer leaves neither the zip nor its partial file.
  EXPECT_TRUE(commands_.empty());
  EXPECT_FALSE(fs::exists(downloads_ / "cut.zip"));
  EXPECT_FALSE(fs::exists(downloads_ / "cut.zip.part"));
}

TEST_F(UpdateCheck, StartupCheckOncePerDayAndOnlyForANewerVersion) {
  const auto now = std::chrono::system_clock::now();
  struct Case {
    const char* name;
    // Subtracted from the current time, so -48h writes a stamp two days ahead. Without a value no
    // stamp file is written.
    std::optional<std::chrono::hours> last_checked_ago;
    std::string body;
    int requests;
    bool dialog;
  };
  const std::vector<Case> cases = {
      {"23 h ago", 23h, offer(), 0, false},
      {"25 h ago", 25h, offer(), 1, true},
      {"in the future", -48h, offer(), 1, true},
      {"never", std::nullopt, R"({"latest_version":"1.0.69"})", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture shell;  // a new start
    shell.shell().seams().show_box = [&](BoxKind kind, const std::string& title, const std::string& text) {
      shell.boxes.push_back({kind, title, text});
      return BoxAnswer::No;
    };
    const fs::path file = shell.config_path().parent_path() / ".last_update_check";
    if (c.last_checked_ago)
      testing::write_text(file, net::format_local_time(now - *c.last_checked_ago));
    // Reset for each case, since the server and its counter outlive the shell made in the loop.
    version_hits_ = 0;
    version_body_ = c.body;
    shell.shell().updates().check_for_update_async();
    shell.shell().updates().wait_for_update_check();
    // The check is over by now, but a dialog it queued for the GUI thread appears only when events
    // are processed.
    QApplication::processEvents();
    EXPECT_EQ(version_hits_, c.requests);
    ASSERT_EQ(shell.boxes.size(), c.dialog ? 1u : 0u);
    if (c.dialog) {
      EXPECT_EQ(shell.boxes[0].kind, BoxKind::Question);
      EXPECT_EQ(shell.boxes[0].title, "有可用更新");
      EXPECT_TRUE(shell.boxes[0].message.ends_with("要立刻前往下載頁嗎?"));
    }
    if (c.requests == 1) {
      // The stamp was written after "now" was taken and could look like a future time, which
      // counts as due. Asking one minute later puts it in the past.
      EXPECT_FALSE(net::update_check_due(file, now + 1min));  // recorded: not due again today
    }
  }
}

}  // namespace
}  // namespace kestrano::app
