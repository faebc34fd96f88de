#pragma once
// The update checker's dialogs: the quiet check at start, the member's one-click check from
// the links bar, and the archive download with its progress window.
#include <QObject>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/config_store.h"

class QDialog;
class QWidget;

namespace kestrano::app {

class PageHost;

class UpdateFlow : public QObject {
  Q_OBJECT

 public:
  explicit UpdateFlow(PageHost& host, QObject* parent = nullptr);
  ~UpdateFlow() override;

  // Seams for tests: time, the one-click download's platform key ("mac-arm", "win"; "" where
  // there is none), where a download goes, the file manager's reveal command and the browser.
  std::shared_ptr<const core::Clock> clock = core::system_clock();
  std::function<std::string()> update_platform_key;
  std::function<std::filesystem::path()> downloads_folder;
  std::function<void(const std::string& program, const std::vector<std::string>& args)>
      run_command;
  std::function<bool(const std::string&)> open_browser;

  // Once per start, on a thread of its own; an offer comes later on the GUI thread.
  void check_for_update_async();
  void one_click_update();
  void download_update_zip(const ConfigMap& info);
  // Ends the start-up check's thread (cancelling its request) and waits for it; no offer
  // shows afterwards.
  void stop_update_check();
  // Waits for the start-up check to finish on its own (tests).
  void wait_for_update_check();

 private:
  void show_update_offer_(const ConfigMap& info);
  void answer_one_click_(const std::optional<ConfigMap>& info);
  std::string download_page_(const ConfigMap& info) const;

  PageHost& host_;
  std::thread update_thread_;
  std::atomic<bool> update_cancel_{false};
  bool closed_ = false;
};

// The offer: version line, the summary (when there is one) and `question`, translated.
std::string update_offer_text(const ConfigMap& info, const std::string& question);

// The download's progress window, shown; transient for `root`, which stays usable.
QDialog* open_download_progress(QWidget* root, const std::string& file_name);

}  // namespace kestrano::app
