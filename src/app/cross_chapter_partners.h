#pragma once
// "My partners in other chapters": the cross-chapter search, its results and the saved partner
// list with its ticks. One class serves the referral workspace's tab "跨分會引薦" and the
// one-to-one workspace's "跨分會一對一" (with its meeting details).
#include <QPointer>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "app/localize.h"
#include "app/workspace_records.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kestrano::app {

class PageHost;

class CrossChapterPartners : public QWidget, public Localizable {
  Q_OBJECT

 public:
  enum class Mode { referral, one_to_one };
  CrossChapterPartners(PageHost& host, Mode mode, QWidget* parent = nullptr);

  // The search with the three texts (from either tab, always in the referral form).
  void cr_cross_search();
  void render_cross_search_results();
  void render_partners();
  void cr_cross_save_one(const portal::CrossChapterResult& result);
  void cr_cross_save_checked();
  void cr_cross_clear_search();
  void cr_cross_remove(const ConfigMap& partner);

  // The saved partners (without repeats) and their ticks.
  const std::vector<ConfigMap>& partners() const { return partners_; }
  std::vector<ConfigMap> checked_partners() const;
  void set_partner_checked(const PartnerKey& key, bool checked);
  void set_all_partners(bool checked);

  // One-to-one only: the meeting details every partner item takes.
  std::string location() const;
  std::string topic() const;
  void set_meeting_details(const std::string& location, const std::string& topic);
  void set_locations(const std::vector<std::string>& locations);

  void refresh_language() override;

 signals:
  // The tab's own send button: the workspace's submission sends the ticked partners.
  void send_requested();

 private:
  void build_search_(QWidget* parent);
  void build_meeting_details_(QWidget* parent);
  void build_send_bar_();
  void save_partners_();
  QWidget* partner_cell_(const ConfigMap& partner, QWidget* parent);

  PageHost& host_;
  Mode mode_;
  std::vector<ConfigMap> partners_;
  std::map<PartnerKey, bool> partner_ticks_;
  std::map<PartnerKey, bool> result_ticks_;
  QPointer<QLineEdit> last_name_;
  QPointer<QLineEdit> first_name_;
  QPointer<QLineEdit> company_;
  QPointer<QWidget> results_area_;
  QPointer<QWidget> partners_area_;
  QPointer<QComboBox> location_;
  QPointer<QPlainTextEdit> topic_;
};

}  // namespace kestrano::app
