#pragma once
// The thank-you review table: one row per pending referral with its edit values, shown by a
// model/view pair (no widget per cell).
#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <string>
#include <vector>

#include "app/localize.h"
#include "i18n/choices.h"
#include "portal/tracking_row.h"

namespace kestrano::app {

struct ReviewRow {
  portal::TrackingRow row;
  bool selected = true;
  std::string amount;
  std::string detected_amount;  // pre-filled from the name; shown green while unchanged
  std::string business;         // key of business_options()
  std::string referral;         // key of referral_options()
  std::string text;
};

enum ReviewColumn { kSelect, kNumber, kName, kStatus, kAmount, kBusiness, kReferral, kText };
inline constexpr int kReviewColumns = 8;

class ReviewModel : public QAbstractTableModel {
 public:
  explicit ReviewModel(QObject* parent, std::vector<ReviewRow> rows = {});

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const std::vector<ReviewRow>& rows() const { return rows_; }
  void set_rows(std::vector<ReviewRow> rows);
  // True once the member changed anything since the rows were set.
  bool edited() const { return edited_; }

  void select_all();
  void select_none();
  void invert_selection();
  void toggle(int row);
  // Applies the values to the ticked rows (a blank amount leaves amounts alone); false when
  // no row is ticked.
  bool apply_to_selected(const std::string& amount, const std::string& business,
                         const std::string& referral, const std::string& text);
  // Labels follow the current language; announced as display-only changes.
  void retranslate();

 private:
  void changed_all(int column_from, int column_to);
  std::vector<ReviewRow> rows_;
  bool edited_ = false;
};

// Edits a key column through a drop-down of the table's labels in the current language.
class ChoiceDelegate : public QStyledItemDelegate {
 public:
  ChoiceDelegate(QObject* parent, const i18n::ChoiceTable& table);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 private:
  const i18n::ChoiceTable& table_;
};

// Arrows move, Space ticks the row, Enter or F2 edits the cell, Tab leaves the table.
class ReviewTableView : public QTableView, public Localizable {
 public:
  ReviewTableView(QWidget* parent, ReviewModel* model);
  void refresh_language() override;

 protected:
  void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                   const QList<int>& roles) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void size_columns();
  ReviewModel* model_;
};

}  // namespace kestrano::app
