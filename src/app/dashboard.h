#pragma once
// The dashboard: the header with the account, the work home with its status boxes and task
// cards, the traffic-light tab, the automation tab, the help tab, the automatic sign-in bar
// and the links bar.
#include <QPointer>
#include <QWidget>
#include <map>
#include <string>

#include "app/traffic_light.h"

class QTabWidget;

namespace kestrano::app {

class PageHost;

class Dashboard : public QWidget {
  Q_OBJECT

 public:
  explicit Dashboard(PageHost& host, QWidget* parent = nullptr);

  void select_main_tab(const std::string& key);
  // The page of a main tab ("home", "traffic", "automation", "help"); null when absent.
  QWidget* main_tab(const std::string& key) const;
  // Null when the traffic-light tab is switched off.
  TrafficLightSection* traffic_light() const { return traffic_; }

 signals:
  void main_tab_changed(const QString& key);

 private:
  QWidget* build_header_();
  QWidget* build_tabs_();
  QWidget* scrolled_tab_(const std::string& key, const std::string& label, const char* name);
  void build_home_tab_(QWidget* parent);
  void build_automation_tab_(QWidget* parent);
  QWidget* build_auto_login_bar_();
  void toggle_auto_login_(bool enable);
  void show_next_schedule_();
  void on_main_tab_changed_(int index);

  PageHost& host_;
  QTabWidget* tabs_ = nullptr;
  std::map<std::string, QWidget*> tab_ids_;
  QPointer<TrafficLightSection> traffic_;
};

}  // namespace kestrano::app
