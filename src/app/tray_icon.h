#pragma once
// The notification-area icon that keeps the program reachable while its window is hidden.
// Qt's tray icon lives on the GUI thread, like the window it stands for.
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QIcon;
class QMenu;

namespace kestrano::app {

// The platform's icon, behind a small seam so that tests need no real notification area.
class TrayBackend {
 public:
  virtual ~TrayBackend() = default;
  virtual bool available() const = 0;
  virtual void set_icon(const QIcon& icon) = 0;
  virtual void set_tooltip(const QString& text) = 0;
  virtual void set_menu(QMenu* menu) = 0;
  // `on_activated` runs for a click or double-click of the icon itself.
  virtual void show(std::function<void()> on_activated) = 0;
  virtual void hide() = 0;
};

// The system's notification area (QSystemTrayIcon).
std::unique_ptr<TrayBackend> system_tray_backend();

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // Null `backend`: the system's notification area.
  explicit TrayIcon(std::unique_ptr<TrayBackend> backend = nullptr, QObject* parent = nullptr);
  ~TrayIcon() override;

  // Whether this desktop has a notification area at all.
  static bool is_available();
  // A source text saying why there is none (empty where there is no more to say).
  static std::string unavailable_reason();
  // The 64 x 64 picture shown in the notification area.
  static QImage paint_icon();

  // Whether this icon's backend can show it.
  bool available() const;
  // False when there is no notification area; true at once when already shown.
  bool start();
  void stop();
  bool is_running() const { return running_; }

  // `source` is remembered untranslated, so that a language change translates it again.
  void update_status_text(const std::string& source);
  // Menu texts and tooltip in the current language.
  void refresh_language();
  QString tooltip() const;
  QMenu* menu() const { return menu_.get(); }

 signals:
  void show_window_requested();
  void fire_now_requested();
  void quit_requested();

 private:
  void build_menu_();

  std::unique_ptr<TrayBackend> backend_;
  std::unique_ptr<QMenu> menu_;
  std::string status_source_;
  bool running_ = false;
};

}  // namespace kestrano::app
