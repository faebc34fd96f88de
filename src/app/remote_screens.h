#pragma once
// The phone-remote screens: the section and pages of the automation tab, the pairing card, the
// QR block, the recovery, self-check and guide dialogs, and the home box "手機連線". Owned by
// the window, so the pairing code outlives a rebuilt dashboard.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/remote_agent_host.h"
#include "core/config_store.h"
#include "remote/enrollment.h"

class QCheckBox;
class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace kestrano::app {

class PageHost;
struct EnrolmentOutcome;

inline constexpr const char* DEFAULT_REMOTE_PATH = "/tools/bni/kestrano/remote/";
inline constexpr const char* DEFAULT_MOBILE_GUIDE_PATH = "/tools/bni/kestrano/mobile-guide.php";

// One page of the phone-remote section of the automation tab ("手機連線", "手機頁面",
// "配對資訊"); RemoteControl fills it and keeps its live parts up to date.
class RemotePage : public QWidget {
  Q_OBJECT

 public:
  RemotePage(QWidget* parent, const char* name, bool vertical);
};

class RemoteControl : public QObject {
  Q_OBJECT

 public:
  explicit RemoteControl(PageHost& shell, QObject* parent = nullptr);
  ~RemoteControl() override;

  RemoteAgentHost& host() { return host_; }

  // Seams for tests and the gallery (the relay's operations, the self-check, the vault).
  std::function<std::pair<remote::DeviceState, remote::Json>(const remote::EnrollOptions&)>
      enroll = [](const remote::EnrollOptions& o) { return remote::enroll_device(o); };
  std::function<remote::Json(const remote::DeviceState&)> request_pairing =
      [](const remote::DeviceState& s) { return remote::refresh_pairing(s); };
  std::function<remote::Json(const std::string& email)> run_diagnose;
  std::function<bool(const std::string& email)> has_password;
  std::function<void(const std::string& email, const std::string& password)> store_password;

  // Settings: merges `values` into the file's `remote` section, then mirrors it. Throws.
  void persist_remote_config(const ConfigMap& values);

  // The agent.
  bool start_remote_agent_if_enabled() { return host_.start_remote_agent_if_enabled(); }
  void stop_remote_agent(double wait_seconds = 0.5) { host_.stop_remote_agent(wait_seconds); }
  void restart_remote_agent();
  bool remote_enabled() const;

  // Refreshes; each works only on the widgets that still exist.
  void refresh_remote_status_label();
  void refresh_pairing_card();
  void refresh_home_box();
  void set_pairing_code(const std::string& code, const std::string& expires_at = "",
                        const std::string& hint = "");

  void on_remote_enroll_click(const std::string& machine_id);
  void on_toggle_remote_enabled();
  void on_refresh_pairing_click();
  void goto_remote_setup(QWidget* window = nullptr, bool enroll = false);
  void copy_remote_link();
  void copy_to_clipboard(const std::string& text, const std::string& label = "內容");

  QDialog* open_recovery_dialog();
  QDialog* open_remote_preflight();
  QDialog* open_remote_onboarding();

  // Adds the pages "手機連線", "手機頁面" and "配對資訊" to the automation tab's pages.
  void build_remote_control_section(QTabWidget* pages, const std::string& machine_id);
  QWidget* build_pairing_card(QWidget* parent, const std::string& machine_id);
  QWidget* build_remote_qr(QWidget* parent, const char* background, int box_size = 5);
  // Makes the home page's box "手機連線" follow the agent and open the guide on a click.
  void attach_home_box(QWidget* home);

  // The phone control panel's address, with the current language or without.
  std::string remote_url(bool with_lang = true) const;
  std::string mobile_guide_url(const std::string& fragment = "") const;
  std::string machine_id() const;

  // The last pairing code, its expiry and a hint replacing the card's default one; memory only.
  std::string remote_pairing_code;
  std::string remote_pairing_expires;
  std::string remote_pairing_hint_text;

 private:
  std::string login_email_() const;
  std::string device_name_() const;
  remote::EnrollOptions enroll_options_(const std::string& machine_id) const;
  void set_enable_check_(bool checked);
  void finish_enrolment_(const EnrolmentOutcome& outcome);
  std::string saved_password_() const;
  void show_already_claimed_();
  void run_preflight_(QDialog* dialog);
  void render_preflight_(QDialog* dialog, const remote::Json& items);
  QWidget* build_check_card_(QDialog* dialog, QWidget* parent, const remote::Json& item);
  QWidget* build_guide_steps_(QDialog* dialog, QWidget* parent);
  void submit_recovery_(QDialog* dialog);

  PageHost& shell_;
  RemoteAgentHost host_;
  QPointer<QCheckBox> enable_check_;
  QPointer<QLabel> status_label_;
  QPointer<QPushButton> enroll_button_;
  QPointer<QPushButton> pairing_button_;
  QPointer<QTabWidget> pages_;
  QPointer<QWidget> control_page_;
  QPointer<QLabel> device_id_label_;
  QPointer<QLabel> code_label_;
  QPointer<QPushButton> copy_code_button_;
  QPointer<QLabel> hint_label_;
  QPointer<QFrame> home_box_;
  QPointer<QLabel> home_value_;
};

}  // namespace kestrano::app
