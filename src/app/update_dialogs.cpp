// The update checker's dialogs: the quiet check at start, the member's one-click check from
// the links bar, and the archive download with its progress window.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QVBoxLayout>
#include <filesystem>

#include "app/update_dialogs.h"

#include "app/background_work.h"
#include "app/links_bar.h"
#include "app/page_host.h"
#include "app/scrollable_frame.h"
#include "app/settings.h"
#include "app/widgets.h"
#include "core/logging.h"
#include "core/text.h"
#include "core/version.h"
#include "i18n/translator.h"
#include "net/download.h"
#include "net/update_checker.h"
#include "net/url_rules.h"

namespace kestrano::app {
namespace {

namespace fs = std::filesystem;

std::string version_line(const std::string& latest) {
  return i18n::tr_format("發現新版本 v{latest}(您目前 v{CURRENT_VERSION})",
                               {{"latest", latest}, {"CURRENT_VERSION", CURRENT_VERSION}});
}

}  // namespace

// Each source text is translated here; the summary is the vendor's own and stays as it is.
std::string update_offer_text(const ConfigMap& info, const std::string& question) {
  const std::string summary = net::localized_summary(info, i18n::get_locale());
  std::string text = version_line(net::info_text(info, "latest_version")) + "\n\n";
  // Without a summary its blank line goes too, and the question follows the version line directly.
  if (!summary.empty()) text += summary + "\n\n";
  return text + i18n::tr(question);
}

namespace {

net::HttpRequest version_request(const ConfigMap& config) {
  net::HttpRequest request;
  request.url = net::version_url(config);
  return request;
}

// The empty key of other systems makes download_update_zip() stop with a message before it
// requests anything.
std::string default_platform_key() {
#if defined(Q_OS_MACOS)
  return "mac-arm";
#elif defined(Q_OS_WIN)
  return "win";
#else
  return "";
#endif
}

void reveal_command(const std::string& key, const fs::path& file, std::string& program,
                    std::vector<std::string>& args) {
  if (key == "mac-arm") {
    program = "open";
    args = {"-R", file.string()};
  } else {
    program = "explorer";
    args = {"/select," + file.string()};
  }
}

// The progress window: transient for the main window, which stays usable.
struct ProgressWindow {
  // Guarded pointers, because the dialog deletes itself when closed while the download may still
  // be sending progress.
  QPointer<QDialog> dialog;
  QPointer<QProgressBar> bar;
  QPointer<QLabel> percent;
};

}  // namespace

QDialog* open_download_progress(QWidget* root, const std::string& file_name) {
  auto* dialog = new QDialog(root);
  dialog->setObjectName(QStringLiteral("downloadProgress"));
  // The member may close the window early: that frees the dialog and its children but does not
  // stop the download, which keeps no tie to it except guarded pointers.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(false);
  set_title(dialog, "下載新版本中");
  dialog->resize(440, 160);
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new ScrollableFrame(dialog, {.max_width = 0, .horizontal = false,
                                             .fit_to_view = true});
  outer->addWidget(frame);
  auto* layout = new QVBoxLayout(frame->content());
  layout->setContentsMargins(20, 16, 20, 16);
  QLabel* name = new QLabel(frame->content());
  // The name can come from the download link, so markup in it must show as plain characters.
  name->setTextFormat(Qt::PlainText);
  name->setStyleSheet(QStringLiteral("QLabel { font-size: 12pt; }"));
  name->setText(qs(i18n::tr_format("下載 {filename}", {{"filename", file_name}})));
  name->setObjectName(QStringLiteral("downloadName"));
  layout->addWidget(name);
  auto* bar = new QProgressBar(frame->content());
  // download_update_zip() finds the bar and the percentage by these object names; a rename has to
  // be made in both places.
  bar->setObjectName(QStringLiteral("downloadBar"));
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setFixedWidth(380);
  bar->setTextVisible(false);
  layout->addWidget(bar);
  QLabel* percent = make_text(frame->content(), "0%", 10, false, "#666");
  percent->setObjectName(QStringLiteral("downloadPercent"));
  layout->addWidget(percent);
  layout->addWidget(
      make_text(frame->content(), "(可繼續使用 app,完成後會通知)", 9, false, "#888"));
  dialog->show();
  return dialog;
}

UpdateFlow::UpdateFlow(PageHost& host, QObject* parent) : QObject(parent), host_(host) {}

UpdateFlow::~UpdateFlow() {
  // Destroying a std::thread that is still joinable ends the program, and the thread's request
  // points at update_cancel_, so the thread has to finish before the members go.
  stop_update_check();
}

// The page named in the version info counts only when is_allowed_url() accepts it. A missing or
// refused one is replaced by the vendor's base address plus DOWNLOAD_PATH.
std::string UpdateFlow::download_page_(const ConfigMap& info) const {
  const std::string page = net::info_text(info, "download_page");
  return !page.empty() && net::is_allowed_url(page)
             ? page
             : host_.settings().vendor_base_url() + DOWNLOAD_PATH;
}

// Settings and clock are read here, on the calling thread, and copied into the lambda. The request
// still points at update_cancel_, through which stop_update_check() reaches a fetch that is under
// way.
void UpdateFlow::check_for_update_async() {
  // A thread that has finished but was not joined still counts as joinable, so a later call starts
  // no second one.
  if (update_thread_.joinable()) return;  // once per start
  const fs::path last_check = host_.settings().path().parent_path() / net::LAST_CHECK_FILENAME;
  net::HttpRequest request = version_request(host_.settings().map());
  request.cancel = &update_cancel_;
  const auto now = clock->wall_now();
  QPointer<UpdateFlow> self(this);
  // The thread touches no widget: it fetches, records the time and posts the dialog.
  update_thread_ = std::thread([self, last_check, request, now] {
    // A check that is not yet due ends here, without any network request.
    if (!net::update_check_due(last_check, now)) return;
    net::VersionInfo v = net::fetch_version_info(request);
    if (!v.info) return;
    // Recorded only after a fetch that brought an answer, so a failed one does not put off the
    // next attempt. An answer without a version number still counts as a check.
    net::record_update_check(last_check, now);
    const std::string latest = net::info_text(*v.info, "latest_version");
    if (latest.empty()) return;
    if (!net::is_newer_version(latest, CURRENT_VERSION)) {
      logging::get(logging::UPDATE)->info("已是最新版 ({})", CURRENT_VERSION);
      return;
    }
    // The offer waits in the event queue, and stop_update_check() may run before its turn comes;
    // show_update_offer_() therefore looks at closed_ first.
    QMetaObject::invokeMethod(
        self.data(),
        [self, info = *v.info] {
          if (self) self->show_update_offer_(info);
        },
        Qt::QueuedConnection);
  });
}

// closed_ silences an offer that is already queued, update_cancel_ cuts a running request short,
// and the join waits for the thread to end. A second call, such as the destructor's after an
// explicit one, finds nothing left to join.
void UpdateFlow::stop_update_check() {
  closed_ = true;
  update_cancel_ = true;
  if (update_thread_.joinable()) update_thread_.join();
}

void UpdateFlow::wait_for_update_check() {
  if (update_thread_.joinable()) update_thread_.join();
}

void UpdateFlow::show_update_offer_(const ConfigMap& info) {
  if (closed_) return;
  if (host_.show_box(BoxKind::Question, "有可用更新", update_offer_text(info, "要立刻前往下載頁嗎?")) !=
      BoxAnswer::Yes)
    return;
  const std::string target = host_.localized_site_url(download_page_(info));
  try {
    // With no open_browser set nothing opens; an exception from it is logged and goes no further.
    if (open_browser) open_browser(target);
  } catch (const std::exception&) {
    logging::get(logging::UPDATE)->debug("cannot open the download page");
  }
}

// Unlike the start-up check, this one ignores the time of the last check and also tells the member
// about a failure or an up-to-date version. The task works on its own copy of the request, and its
// result goes to answer_one_click_().
void UpdateFlow::one_click_update() {
  net::HttpRequest request = version_request(host_.settings().map());
  host_.tasks().run([request] { return net::fetch_version_info(request).info; }, this,
                    [this](const std::optional<ConfigMap>& info) { answer_one_click_(info); });
}

// No answer, an answer without a version and a version that is not newer each end in a box of
// their own. Only a newer version reaches the question at the end.
void UpdateFlow::answer_one_click_(const std::optional<ConfigMap>& info) {
  if (!info) {
    const std::string err = net::last_error();
    host_.show_box(BoxKind::Warning, "檢查失敗",
             i18n::format_template("無法連到伺服器:\n\n{err}\n\n請確認網路或稍後再試。",
                                   {{"err", err.empty() ? i18n::tr("未知錯誤") : err}}));
    return;
  }
  const std::string latest = net::info_text(*info, "latest_version");
  if (latest.empty()) {
    host_.show_box(BoxKind::Warning, "檢查失敗", "伺服器回應沒有版本資訊。");
    return;
  }
  if (!net::is_newer_version(latest, CURRENT_VERSION)) {
    host_.show_box(BoxKind::Information, "已是最新版",
             i18n::format_template("目前 v{CURRENT_VERSION} 已經是最新版本。",
                                   {{"CURRENT_VERSION", CURRENT_VERSION}}));
    return;
  }
  const BoxAnswer answer =
      host_.show_box(BoxKind::QuestionCancel, "有可用更新",
               update_offer_text(*info, "點「是」自動下載 zip 到「下載」資料夾,\n點「否」開啟下載頁手動下載。"));
  // Yes downloads here and No opens the page; with any other answer nothing happens.
  if (answer == BoxAnswer::Yes) download_update_zip(*info);
  if (answer == BoxAnswer::No) host_.open_url(download_page_(*info));
}

// Platform key, link and file name are settled before the progress window opens, so the early
// returns leave no window behind. The download then runs as a task, and both its success and its
// error callback close the window before they show their box.
void UpdateFlow::download_update_zip(const ConfigMap& info) {
  const std::string key = update_platform_key ? update_platform_key() : default_platform_key();
  if (key.empty()) {
    host_.show_box(BoxKind::Warning, "不支援", "一鍵下載目前只支援 macOS / Windows。");
    return;
  }
  std::string url;
  // `downloads` maps platform keys to links. When it is missing or is not an object, url stays
  // empty and ends in the same message as a link that is not allowed.
  if (info.contains("downloads") && info["downloads"].is_object())
    url = net::info_text(info["downloads"], key);
  if (url.empty() || !net::is_allowed_url(url)) {
    host_.show_box(BoxKind::Warning, "下載連結無效",
             i18n::format_template("伺服器沒提供 {arch} 的下載連結。", {{"arch", key}}));
    return;
  }
  std::string name = net::url_file_name(url);
  // A link that yields no file name gets one from the version: " 2.1.0 " becomes
  // Kestrano-2.1.0.zip, the trim keeping stray spaces out of the name.
  if (name.empty())
    name = "Kestrano-" + core::text::trim(net::info_text(info, "latest_version")) + ".zip";
  const fs::path folder = downloads_folder ? downloads_folder()
                                           : fs::path(QDir::homePath().toStdString()) / "Downloads";
  const fs::path target = folder / name;
  QDialog* dialog = open_download_progress(host_.window(), name);
  ProgressWindow window{dialog, dialog->findChild<QProgressBar*>(QStringLiteral("downloadBar")),
                        dialog->findChild<QLabel*>(QStringLiteral("downloadPercent"))};

  net::HttpRequest request;
  request.url = url;
  request.headers = {{"User-Agent", std::string("Kestrano-Updater/") + CURRENT_VERSION}};
  request.connect_timeout = net::DOWNLOAD_TIMEOUT_SECONDS;
  request.timeout = std::chrono::milliseconds(0);
  request.read_idle = net::DOWNLOAD_TIMEOUT_SECONDS;
  // 4 x 2^30 = 4,294,967,296 bytes. The shift is done in std::size_t, because the same shift on a
  // plain int would overflow.
  request.max_response_bytes = std::size_t{4} << 30;
  request.follow_redirects = true;
  // Called while the download task runs, so it touches no widget itself but queues the change for
  // the GUI thread. p = 40 sets the bar to 40 and the text to "40%"; if the window has been closed
  // meanwhile, the guarded pointers are null and the update is dropped.
  auto report = [bar = window.bar, percent = window.percent](int p) {
    QMetaObject::invokeMethod(
        qApp,
        [bar, percent, p] {
          if (bar) bar->setValue(p);
          if (percent) percent->setText(QStringLiteral("%1%").arg(p));
        },
        Qt::QueuedConnection);
  };
  auto close_window = [dialog = window.dialog] {
    if (dialog) dialog->close();
  };
  host_.tasks().run(
      [request, folder, target, report] {
        // Creates missing parent folders as well; a folder that already exists is no error.
        fs::create_directories(folder);
        net::download_to_file(request, target, report);
      },
      this,
      [this, key, target, close_window] {
        close_window();
        std::string program;
        std::vector<std::string> args;
        reveal_command(key, target, program, args);
        try {
          // The file is already in place here, so failing to reveal it is only logged and the
          // success message still follows.
          if (run_command) run_command(program, args);
        } catch (const std::exception&) {
          logging::get(logging::UPDATE)->debug("cannot reveal the downloaded file");
        }
        const char* how = key == "mac-arm"
                              ? "雙擊 .zip 解壓 → 把新版 .app 拖到「應用程式」覆蓋舊版 → 重開即可。"
                              : "解壓 .zip → 把新版 .exe 覆蓋舊版資料夾 → 重開即可。";
        host_.show_box(BoxKind::Information, "下載完成",
                 i18n::tr_format("已下載到:\n{target}\n\n", {{"target", target.string()}}) +
                     i18n::tr(how));
      },
      [this, close_window](const TaskError& error) {
        close_window();
        host_.show_box(BoxKind::Error, "下載失敗",
                       i18n::format_template("錯誤:{result}\n\n你可以改點「下載最新版」連結手動下載。",
                                             {{"result", error.message}}));
      });
}

}  // namespace kestrano::app
