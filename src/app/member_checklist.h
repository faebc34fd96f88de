#pragma once
// The chapter's members as ticks, favourites first: the member list of the referral and the
// one-to-one workspaces. A search only hides and shows rows (the ticks stay, hidden ones too).
#include <QPointer>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "app/localize.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace kestrano::app {

class MemberChecklist : public QWidget, public Localizable {
  Q_OBJECT

 public:
  explicit MemberChecklist(QWidget* parent = nullptr);

  // Builds the rows; ticks of names still listed are kept, new names start unticked.
  void set_members(const std::vector<std::string>& members,
                   const std::vector<std::string>& favorites);
  const std::vector<std::string>& members() const { return members_; }
  const std::vector<std::string>& favorites() const { return favorites_; }

  // Shows the names holding `text` (trimmed, any case); every name when it is empty.
  void set_search(const std::string& text);
  // Every member's tick, the hidden ones too.
  void select_all();
  void clear_all();
  // The favourites when one is listed, else everyone.
  void auto_select();
  void set_checked(const std::string& name, bool checked);
  bool is_checked(const std::string& name) const;
  // The ticked names in member-list order.
  std::vector<std::string> checked() const;
  // Names shown now (after the search), favourites first.
  std::vector<std::string> shown() const;

  void refresh_language() override;

 signals:
  // A star was pressed: the workspace saves the new favourites and calls set_members again.
  void favorite_toggled(const QString& name);

 private:
  struct Row {
    QPointer<QWidget> cell;
    QPointer<QCheckBox> box;
    QPointer<QPushButton> star;
    bool favorite = false;
  };
  struct Section {
    QPointer<QLabel> header;
    QPointer<QWidget> separator;
    QGridLayout* grid = nullptr;
    std::vector<std::string> names;
    // The rows in the grid now, in order; a keystroke that keeps them moves nothing.
    std::vector<std::string> placed;
    bool placed_once = false;
  };
  void clear_widgets_();
  QWidget* make_cell_(const std::string& name, bool favorite, QWidget* parent);
  void place_(Section& section);
  void set_star_name_(const Row& row, const std::string& name) const;

  std::vector<std::string> members_;
  std::vector<std::string> favorites_;
  std::map<std::string, bool> checks_;
  std::map<std::string, Row> rows_;
  std::string search_;
  Section favorite_section_;
  Section other_section_;
  QPointer<QLabel> empty_hint_;
  QPointer<QLabel> no_match_;
  QPointer<QWidget> body_;
};

}  // namespace kestrano::app
