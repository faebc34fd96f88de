#pragma once
// The traffic-light tab: the member's six-month figures, their points and lights, the total,
// the scoring standards and advice. Figures come from the portal or are typed.
#include <QPointer>
#include <QWidget>
#include <map>
#include <string>

#include "scoring/scoring_tables.h"
#include "scoring/traffic_stats.h"

class QLabel;
class QLineEdit;
class QTimer;

namespace kestrano::app {

class PageHost;

// A round light painted in one colour.
class LightDot : public QWidget {
 public:
  LightDot(QWidget* parent, int diameter);
  void set_light(const std::string& light);
  const std::string& light() const { return light_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string light_ = "none";
};

class TrafficLightSection : public QWidget {
  Q_OBJECT

 public:
  TrafficLightSection(PageHost& host, QWidget* parent);

  // Version and figures from the vendor service and the portal, through the portal lane.
  void tl_auto_fetch();
  void tl_recalculate();
  void choose_scoring_version(const std::string& version);
  // Ignored when `email` is no longer the signed-in member, or nothing changes.
  void apply_scoring_version(const std::string& version, const std::string& email);
  scoring::TrafficStats read_tl_stats() const;
  void tl_bump(const std::string& key, double delta);
  const std::string& version() const { return version_; }

 private:
  struct MetricRow {
    QPointer<QLineEdit> entry;
    QPointer<QLabel> score;
    QPointer<LightDot> light;
    QPointer<QLabel> advice;
  };
  void build_();
  QWidget* build_heading_(QWidget* parent);
  QWidget* build_version_row_(QWidget* parent);
  QWidget* build_status_row_(QWidget* parent);
  QWidget* build_figures_tab_(QWidget* parent);
  QWidget* build_standards_tab_(QWidget* parent);
  QWidget* build_advice_tab_(QWidget* parent);
  QWidget* build_overall_tab_(QWidget* parent);
  void schedule_recalculate_();
  void set_status_(const std::string& text, const char* color);
  void take_figures_(const std::map<std::string, double>& figures);

  PageHost& host_;
  std::string version_;
  scoring::MetricTable table_;
  int months_ = 6;
  QPointer<QWidget> body_;
  std::map<std::string, MetricRow> rows_;
  QPointer<QLabel> total_label_;
  QPointer<LightDot> total_light_;
  QPointer<QLabel> total_advice_;
  QPointer<QLabel> status_;
  QTimer* recalc_timer_ = nullptr;
};

}  // namespace kestrano::app
