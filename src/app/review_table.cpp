/*
 * Shows the review rows as an editable table. The model owns the rows and hands out translated
 * labels for display and raw keys for editing; the choice delegate shows labels in a combo box but
 * writes keys back, so a language switch changes no data. The view turns key presses into model
 * calls. Cell edits and tick changes mark the model as edited, and set_rows() clears the mark.
 */
#include "app/review_table.h"

#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <array>

#include "app/palette.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

// Both arrays are indexed by column number, so their order has to follow the column constants.
constexpr std::array<const char*, kReviewColumns> kHeadings = {
    "選取", "#", "名字", "狀態", "金額", "業務", "引薦", "感謝語"};
constexpr std::array<int, kReviewColumns> kCharWidths = {4, 3, 14, 18, 10, 8, 12, 28};

QString label_of(const i18n::ChoiceTable& table, const std::string& key) {
  const auto it = table.label_by_key.find(key);
  // A key the table does not know is shown as it is, not hidden.
  return it == table.label_by_key.end() ? qs(key) : trq(it->second);
}

QString status_text(const portal::TrackingRow& row) {
  const std::string label = portal::category_label(row.status_category);
  return label.empty() ? qs(row.status) : trq(label);
}

}  // namespace

ReviewModel::ReviewModel(QObject* parent, std::vector<ReviewRow> rows)
    : QAbstractTableModel(parent), rows_(std::move(rows)) {}

int ReviewModel::rowCount(const QModelIndex& parent) const {
  // A table has no child rows, so a valid parent gets 0, as Qt expects of table models.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kReviewColumns;
}

QVariant ReviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ReviewRow& r = rows_[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  if (column == kSelect && role == Qt::CheckStateRole)
    return r.selected ? Qt::Checked : Qt::Unchecked;
  // Green marks an amount still equal to the detected one: detected "500" with amount "500" is
  // green, and editing it to "600" removes the colour. Two empty amounts do not count as a match.
  if (column == kAmount && role == Qt::ForegroundRole && !r.detected_amount.empty() &&
      r.amount == r.detected_amount)
    return QColor(palette::GREEN);
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  switch (column) {
    case kNumber:
      return index.row() + 1;
    case kName:
      return qs(r.row.name);
    case kStatus:
      return status_text(r.row);
    case kAmount:
      return qs(r.amount);
    case kBusiness:
      // EditRole gives the key that the delegate looks up in its combo box; the translated label
      // would not be found there.
      return role == Qt::EditRole ? qs(r.business) : label_of(i18n::business_options(), r.business);
    case kReferral:
      return role == Qt::EditRole ? qs(r.referral) : label_of(i18n::referral_options(), r.referral);
    case kText:
      return qs(r.text);
    default:
      return {};
  }
}

bool ReviewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= rowCount()) return false;
  ReviewRow& r = rows_[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  if (column == kSelect && role == Qt::CheckStateRole) {
    r.selected = value.toInt() == Qt::Checked;
  } else if (role == Qt::EditRole && column == kAmount) {
    r.amount = utf8(value.toString());
  } else if (role == Qt::EditRole && column == kBusiness) {
    r.business = utf8(value.toString());
  } else if (role == Qt::EditRole && column == kReferral) {
    r.referral = utf8(value.toString());
  } else if (role == Qt::EditRole && column == kText) {
    r.text = utf8(value.toString());
  } else {
    return false;
  }
  edited_ = true;
  // No roles are named, so views refresh all of them, including the amount's colour.
  dataChanged(index, index);
  return true;
}

Qt::ItemFlags ReviewModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.column() == kSelect) f |= Qt::ItemIsUserCheckable;
  // Relies on amount, business, referral and text being the last columns.
  if (index.column() >= kAmount) f |= Qt::ItemIsEditable;
  return f;
}

QVariant ReviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kReviewColumns)
    return QAbstractTableModel::headerData(section, orientation, role);
  return trq(kHeadings[static_cast<std::size_t>(section)]);
}

void ReviewModel::set_rows(std::vector<ReviewRow> rows) {
  // The reset makes views drop indexes and open editors that belong to the old rows.
  beginResetModel();
  rows_ = std::move(rows);
  edited_ = false;
  endResetModel();
}

void ReviewModel::changed_all(int column_from, int column_to) {
  // With no rows, rowCount() - 1 would be -1 and give an invalid index.
  if (rows_.empty()) return;
  dataChanged(index(0, column_from), index(rowCount() - 1, column_to));
}

// Writes the rows directly and signals once for the whole column, where setData() would signal per
// row.
void ReviewModel::select_all() {
  for (ReviewRow& r : rows_) r.selected = true;
  edited_ = true;
  changed_all(kSelect, kSelect);
}

void ReviewModel::select_none() {
  for (ReviewRow& r : rows_) r.selected = false;
  edited_ = true;
  changed_all(kSelect, kSelect);
}

void ReviewModel::invert_selection() {
  for (ReviewRow& r : rows_) r.selected = !r.selected;
  edited_ = true;
  changed_all(kSelect, kSelect);
}

void ReviewModel::toggle(int row) {
  if (row < 0 || row >= rowCount()) return;
  setData(index(row, kSelect), rows_[static_cast<std::size_t>(row)].selected ? Qt::Unchecked
                                                                             : Qt::Checked,
          Qt::CheckStateRole);
}

// Fills the ticked rows and returns false when none is ticked. A blank amount keeps each row's
// own, so "  " leaves "500" in place, while the other three values overwrite even when empty.
bool ReviewModel::apply_to_selected(const std::string& amount, const std::string& business,
                                    const std::string& referral, const std::string& text) {
  const bool blank_amount = qs(amount).trimmed().isEmpty();
  bool any = false;
  for (ReviewRow& r : rows_) {
    if (!r.selected) continue;
    any = true;
    if (!blank_amount) r.amount = amount;
    r.business = business;
    r.referral = referral;
    r.text = text;
  }
  if (any) {
    edited_ = true;
    changed_all(kAmount, kText);
  }
  return any;
}

void ReviewModel::retranslate() {
  headerDataChanged(Qt::Horizontal, 0, kReviewColumns - 1);
  if (rows_.empty()) return;
  // Labels only: the values behind them stay, and so does whatever a member is typing.
  for (const int column : {kStatus, kBusiness, kReferral})
    dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
}

ChoiceDelegate::ChoiceDelegate(QObject* parent, const i18n::ChoiceTable& table)
    : QStyledItemDelegate(parent), table_(table) {}

QWidget* ChoiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex&) const {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QStringLiteral("reviewChoiceEditor"));
  // The label is what the user sees; the key goes in as item data, which the two methods below
  // search and read.
  for (const auto& [key, label] : table_.entries) combo->addItem(trq(label), qs(key));
  return combo;
}

void ChoiceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* combo = static_cast<QComboBox*>(editor);
  const int at = combo->findData(index.data(Qt::EditRole));
  // findData() gives -1 for an unknown key; the first entry is shown then.
  combo->setCurrentIndex(at < 0 ? 0 : at);
}

void ChoiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
  auto* combo = static_cast<QComboBox*>(editor);
  model->setData(index, combo->currentData(), Qt::EditRole);
}

ReviewTableView::ReviewTableView(QWidget* parent, ReviewModel* model)
    : QTableView(parent), model_(model) {
  setObjectName(QStringLiteral("reviewTable"));
  set_accessible_name(this, "引薦清單");
  // Must come before size_columns(), because the header has no sections to size until a model is
  // set.
  setModel(model);
  // A view does not own its delegates, so they get the view as parent.
  setItemDelegateForColumn(kBusiness, new ChoiceDelegate(this, i18n::business_options()));
  setItemDelegateForColumn(kReferral, new ChoiceDelegate(this, i18n::referral_options()));
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::SelectedClicked);
  // Tab moves on to the next control instead of through the cells.
  setTabKeyNavigation(false);
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  setWordWrap(false);
  size_columns();
}

void ReviewTableView::size_columns() {
  const int unit = fontMetrics().averageCharWidth();
  // At an average character width of 7 pixels the amount column gets 10 * 7 + 12 = 82. The last
  // column's width gives way to the stretch set in the constructor.
  for (int c = 0; c < kReviewColumns; ++c)
    setColumnWidth(c, kCharWidths[static_cast<std::size_t>(c)] * unit + 12);
}

void ReviewTableView::refresh_language() {
  model_->retranslate();
}

// Only a role list of exactly DisplayRole, as retranslate() sends, takes the short way; setData()
// names no roles and so reaches the base class, which refreshes open editors.
void ReviewTableView::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                                  const QList<int>& roles) {
  // A relabel would otherwise load the model's value into an open editor and throw away what
  // the member typed there.
  if (roles == QList<int>{Qt::DisplayRole}) {
    viewport()->update();
    return;
  }
  QTableView::dataChanged(top_left, bottom_right, roles);
}

void ReviewTableView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex current = currentIndex();
  // In the editing state keys go to the base class, so Space does not toggle the row then.
  // Otherwise it ticks the current row from whichever column is current.
  if (state() != QAbstractItemView::EditingState && current.isValid()) {
    if (event->key() == Qt::Key_Space) {
      model_->toggle(current.row());
      return;
    }
    // On a column that cannot be edited, Return falls through to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (model_->flags(current) & Qt::ItemIsEditable)) {
      edit(current);
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

}  // namespace kestrano::app
