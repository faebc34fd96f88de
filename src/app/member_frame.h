#pragma once
// The member section both task workspaces share: "全選", "清除" and "重新抓會員清單", the
// search field and the checklist; a star click saves the favourites of the member's referral
// section at once.
#include <QGroupBox>
#include <QPointer>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrano::app {

class CrossChapterPartners;
class MemberChecklist;
class PageHost;

class MemberFrame : public QGroupBox {
  Q_OBJECT

 public:
  MemberFrame(PageHost& host, QWidget* parent, const std::string& title, const char* name);

  MemberChecklist& checklist() { return *list_; }
  // The favourites after the latest star click.
  std::vector<std::string> favorites() const;

 signals:
  void refetch_requested();

 private:
  void toggle_favorite_(const QString& name);

  PageHost& host_;
  QPointer<MemberChecklist> list_;
};

// After a batch with failures: exactly the members and partners of the failed items ticked.
void tick_failed_items(MemberChecklist& members, CrossChapterPartners& partners,
                       const std::vector<nlohmann::json>& items);

}  // namespace kestrano::app
