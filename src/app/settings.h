#pragma once
// The desktop's settings: named getters and setters over the settings store, for the sections
// the program uses. config.yaml keeps its format and keys; every write is the store's own
// read-modify-write of the keys it owns, and `changed` names the section written.
// QtCore only.
#include <QObject>
#include <QString>
#include <filesystem>
#include <string>

#include "core/config_store.h"

namespace kestrano::app {

class Settings : public QObject {
  Q_OBJECT

 public:
  explicit Settings(std::filesystem::path file, QObject* parent = nullptr);

  // Reads config.yaml again and moves top-level personal sections under the member (at start).
  // A file that does not load leaves its reason in the log; the program goes on.
  void load();
  // Reads the file again into a fresh map (another member signs in).
  void reload();

  // The store itself, for the vault's helpers that read and write the login section.
  ConfigStore& store() { return store_; }
  const std::filesystem::path& path() const { return store_.path(); }
  // The whole in-memory map and a copy of it for work on another thread.
  const ConfigMap& map() const { return store_.config(); }
  ConfigMap snapshot() const { return store_.config(); }

  // login: the address of this run's member, in memory only.
  std::string session_email() const;
  void set_session_email(const std::string& email);
  // The address the file remembers: as loaded, or as remembered since. A failed sign-in puts
  // the typed address into the session, never here.
  const std::string& remembered_email() const { return remembered_email_; }
  // Writes the address to the file (an empty one leaves it) and drops a plain password.
  void remember_email(const std::string& email);
  bool auto_login_on_startup() const;
  void set_auto_login_on_startup(bool on);
  // users.<key> of the in-memory login.email.
  std::string user_key() const;

  // A personal section (users.<key>.<name>, else the top-level one, else `fallback`).
  ConfigMap user_section(const std::string& name, const ConfigMap& fallback = nullptr) const;
  void set_user_section(const std::string& name, const ConfigMap& value);
  bool wizard_done() const;
  void set_wizard_done();

  // The member's referral and one-to-one workspace sections (create_referral, one2one). Each
  // write reads the section again and replaces only the keys given.
  ConfigMap create_referral() const;
  void persist_create_referral(const ConfigMap& keys);
  ConfigMap one2one() const;
  void persist_one2one(const ConfigMap& keys);

  // traffic_light: the top-level switch of the tab and the member's scoring settings.
  bool traffic_light_enabled() const;
  ConfigMap traffic_light() const;
  void set_scoring_version(const std::string& version);

  // Thank-you defaults as the reviewed run starts from them (keys, never labels).
  std::string thank_you_text(const std::string& key, const std::string& fallback) const;
  // dry_run / explore_only: read and decide, never press a business submit.
  bool dry_run() const;

  // remote: the section, and a merge of `values` into the file's section, then mirrored.
  ConfigMap remote() const;
  bool remote_enabled() const;
  void merge_remote(const ConfigMap& values);

  // Background operation: background.tray_enabled, background.prevent_sleep and
  // browser.headless (Chrome without a window from the next sign-in).
  bool tray_enabled() const;
  bool prevent_sleep() const;
  bool browser_headless() const;
  // One read-modify-write of the three keys; every other key of both sections stays.
  void set_background_options(bool tray_enabled, bool prevent_sleep, bool headless);

  // vendor: the base URL of the guides, downloads, scoring and relay services.
  std::string vendor_base_url() const;
  // The machine identifier (automation.machine_id when set, else the cached one).
  std::string machine_id() const;

 signals:
  // A section was written ("login", "users", "remote", ...).
  void changed(const QString& section);

 private:
  void persist_section_(const std::string& name, const ConfigMap& keys);

  ConfigStore store_;
  std::string remembered_email_;
};

}  // namespace kestrano::app
