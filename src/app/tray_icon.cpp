/*
 * Keeps an icon in the notification area and turns clicks on it or on its menu into TrayIcon's
 * signals; acting on them is left to whoever connects. TrayIcon owns the menu and the running
 * flag, and reaches the desktop through a TrayBackend, by default the one here that wraps
 * QSystemTrayIcon. start() hands over picture, tooltip and menu before it shows the icon, and
 * stop() hides it again. Status text and language may change while the icon is stopped: the
 * backend hears of them only while it runs.
 */
#include "app/tray_icon.h"

#include <QAction>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "app/localize.h"
#include "core/logging.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

class SystemTrayBackend : public TrayBackend {
 public:
  bool available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
  void set_icon(const QIcon& icon) override { icon_.setIcon(icon); }
  void set_tooltip(const QString& text) override { icon_.setToolTip(text); }
  void set_menu(QMenu* menu) override { icon_.setContextMenu(menu); }
  void show(std::function<void()> on_activated) override {
    // A repeated show() must replace the earlier callback, or one click would run both. Before the
    // first show() there is no connection yet, and disconnecting is then harmless.
    QObject::disconnect(activation_);
    activation_ = QObject::connect(
        &icon_, &QSystemTrayIcon::activated, &icon_,
        [on_activated = std::move(on_activated)](QSystemTrayIcon::ActivationReason reason) {
          // A right click arrives here too, with the reason Context; it must only open the menu.
          if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            on_activated();
        });
    icon_.show();
  }
  void hide() override { icon_.hide(); }

 private:
  QSystemTrayIcon icon_;
  QMetaObject::Connection activation_;
};

const char* const APP_NAME = "Kestrano";

}  // namespace

std::unique_ptr<TrayBackend> system_tray_backend() {
  return std::make_unique<SystemTrayBackend>();
}

TrayIcon::TrayIcon(std::unique_ptr<TrayBackend> backend, QObject* parent)
    : QObject(parent),
      backend_(backend ? std::move(backend) : system_tray_backend()),
      menu_(std::make_unique<QMenu>()) {
  menu_->setObjectName(QStringLiteral("trayMenu"));
  // Built here, so that menu() has its actions even before start().
  build_menu_();
}

TrayIcon::~TrayIcon() {
  // Hides the icon while the menu and the backend still exist.
  stop();
}

bool TrayIcon::is_available() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

std::string TrayIcon::unavailable_reason() {
#if defined(Q_OS_LINUX)
  return "這個桌面沒有系統工具列(系統匣)。GNOME 桌面要先安裝 AppIndicator 擴充功能才會有。";
#else
  return "";
#endif
}

QImage TrayIcon::paint_icon() {
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(204, 0, 0));
  // Leaves 4 pixels free on each side: 4 + 56 = 60 of 64.
  painter.drawEllipse(QRectF(4, 4, 56, 56));
  QFont font;
  font.setBold(true);
  font.setPixelSize(20);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(22, 18, 64 - 22, 64 - 18), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("B1"));
  return image;
}

bool TrayIcon::available() const {
  return backend_->available();
}

bool TrayIcon::start() {
  if (running_) return true;
  if (!backend_->available()) {
    const std::string reason = unavailable_reason();
    logging::get(logging::TRAY)
        ->warn("工具列圖示無法啟動: {}", reason.empty() ? "目前環境不支援工具列常駐" : reason);
    // running_ stays false, so a later start() tries again.
    return false;
  }
  backend_->set_icon(QIcon(QPixmap::fromImage(paint_icon())));
  backend_->set_tooltip(tooltip());
  backend_->set_menu(menu_.get());
  backend_->show([this] { emit show_window_requested(); });
  running_ = true;
  return true;
}

void TrayIcon::stop() {
  if (!running_) return;
  running_ = false;
  backend_->hide();
}

void TrayIcon::update_status_text(const std::string& source) {
  // Kept even while stopped, because start() builds its tooltip from it.
  status_source_ = source;
  if (running_) backend_->set_tooltip(tooltip());
}

void TrayIcon::refresh_language() {
  build_menu_();
  if (running_) backend_->set_tooltip(tooltip());
}

QString TrayIcon::tooltip() const {
  if (status_source_.empty()) return QString::fromLatin1(APP_NAME);
  return QString::fromLatin1(APP_NAME) + QLatin1Char('\n') + trq(status_source_);
}

// The QMenu object itself stays, so the pointer given to the backend holds across a language
// change. clear() deletes the old actions, which the menu owns, and their connections go with
// them.
void TrayIcon::build_menu_() {
  // Rebuilt rather than renamed: the menu is small and a language change is rare.
  menu_->clear();
  const auto add = [this](const char* source, const char* name, void (TrayIcon::*signal)()) {
    QAction* action = menu_->addAction(trq(source));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, signal] { emit(this->*signal)(); });
  };
  add("顯示主視窗", "trayShowWindowAction", &TrayIcon::show_window_requested);
  add("立即執行最近一筆排程", "trayFireNowAction", &TrayIcon::fire_now_requested);
  menu_->addSeparator();
  add("結束", "trayQuitAction", &TrayIcon::quit_requested);
}

}  // namespace kestrano::app
