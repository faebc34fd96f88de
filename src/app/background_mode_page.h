#pragma once
// The automation tab's "背景模式" page: the four switches of background operation, a button that
// turns them all on, and a status line saying which are on.
#include <QWidget>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrano::app {

class BackgroundMode;
class PageHost;

class BackgroundModePage : public QWidget {
  Q_OBJECT

 public:
  BackgroundModePage(PageHost& host, BackgroundMode& mode, QWidget* parent);

 private:
  QWidget* build_head_();
  QWidget* build_switches_();
  void toggle_switches_();
  void show_headless_help_();
  void show_tray_reason_();

  void on_headless_(bool on);
  void on_tray_(bool on);
  void on_autostart_(bool on);
  void on_prevent_sleep_(bool on);
  void enable_all_();

  // browser.headless, background.tray_enabled and background.prevent_sleep as the switches
  // show them.
  void save_();
  void refresh_status_();

  PageHost& host_;
  BackgroundMode& mode_;
  QPushButton* toggle_button_ = nullptr;
  QWidget* switches_ = nullptr;
  QCheckBox* headless_ = nullptr;
  QCheckBox* tray_ = nullptr;
  QCheckBox* autostart_ = nullptr;
  QCheckBox* prevent_sleep_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace kestrano::app
