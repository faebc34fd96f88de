/*
 * Shows saved records as a list with add, edit and delete, and leaves the row text, the editing
 * and the saving to the callbacks in the spec. Each of the three actions changes a copy of the
 * records and hands it to store_, which saves first and only then adopts the copy, redraws and
 * emits changed. Row numbers double as indexes into the records, so the rows must be rebuilt in
 * order whenever the records change.
 */
#include "app/record_list_tab.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPushButton>

#include "app/page_host.h"
#include "app/widgets.h"
#include "i18n/translator.h"

namespace kestrano::app {

RecordListTab::RecordListTab(PageHost& host, RecordListSpec spec, QWidget* parent)
    : QWidget(parent), host_(host), spec_(std::move(spec)) {
  setObjectName(QString::fromLatin1(spec_.name) + QStringLiteral("Tab"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(make_label(this, spec_.hint, "Muted", 900));
  QWidget* buttons = make_box(this, false, 0, 0, 8);
  // Keeps object names distinct between tabs: "topicList" gives "topicListAddButton".
  const QString prefix = QString::fromLatin1(spec_.name);
  QPushButton* add_button = make_button(buttons, "新增", nullptr, [this] { add(); });
  add_button->setObjectName(prefix + QStringLiteral("AddButton"));
  QPushButton* edit_button = make_button(buttons, "編輯", nullptr, [this] { edit_selected(); });
  edit_button->setObjectName(prefix + QStringLiteral("EditButton"));
  QPushButton* remove_button = make_button(buttons, "刪除", "Quiet", [this] { remove_selected(); });
  remove_button->setObjectName(prefix + QStringLiteral("DeleteButton"));
  for (QPushButton* b : {add_button, edit_button, remove_button}) box_of(buttons)->addWidget(b);
  box_of(buttons)->addStretch(1);
  layout->addWidget(buttons);
  list_ = new QListWidget(this);
  list_->setObjectName(prefix + QStringLiteral("View"));
  set_accessible_name(list_, spec_.hint);
  list_->setMinimumHeight(QFontMetrics(list_->font()).lineSpacing() * 14 + 12);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { edit_selected(); });
  layout->addWidget(list_, 1);
}

// Anything but an array becomes an empty one, so indexing and push_back work later. Does not emit
// changed, so an owner that sets the records must refresh its own views.
void RecordListTab::set_records(const ConfigMap& records) {
  records_ = records.is_array() ? records : ConfigMap::array();
  render_();
}

void RecordListTab::render_() {
  // Read before clear, which drops the selection. It is restored by position, not by record: after
  // row 1 is deleted, the record that followed it is selected; after the last row is deleted,
  // nothing is.
  const int selected = list_->currentRow();
  list_->clear();
  for (const auto& record : records_) list_->addItem(qs(spec_.line(record)));
  if (selected >= 0 && selected < list_->count()) list_->setCurrentRow(selected);
}

// When saving throws, the records and the rows stay as they were.
void RecordListTab::store_(ConfigMap list) {
  try {
    spec_.save(list);
  } catch (const std::exception& e) {
    host_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
    return;
  }
  records_ = std::move(list);
  render_();
  // Comes last, so a slot that calls records() gets the new list.
  emit changed();
}

void RecordListTab::add() {
  if (std::optional<ConfigMap> record = spec_.edit(nullptr)) {
    ConfigMap list = records_;
    list.push_back(*record);
    store_(std::move(list));
  }
}

void RecordListTab::edit_selected() {
  const int row = list_->currentRow();
  // The current row is -1 when nothing is selected.
  if (row < 0 || row >= static_cast<int>(records_.size())) {
    host_.show_box(BoxKind::Information, "提示", "請先在清單選一筆");
    return;
  }
  // The editor gets a copy, so the records change only through store_.
  const ConfigMap existing = records_[static_cast<std::size_t>(row)];
  if (std::optional<ConfigMap> record = spec_.edit(&existing)) {
    ConfigMap list = records_;
    // The editor is modal: the list cannot have changed under it.
    list[static_cast<std::size_t>(row)] = *record;
    store_(std::move(list));
  }
}

void RecordListTab::remove_selected() {
  const int row = list_->currentRow();
  if (row < 0 || row >= static_cast<int>(records_.size())) return;
  const std::string label = spec_.label(records_[static_cast<std::size_t>(row)]);
  // Any answer other than Yes keeps the record.
  if (host_.show_box(BoxKind::Question, "確認刪除",
                     i18n::tr_format(spec_.delete_question, {{"label", label}})) != BoxAnswer::Yes)
    return;
  ConfigMap list = records_;
  list.erase(static_cast<std::size_t>(row));
  store_(std::move(list));
}

// The line callback gives text in the current language, so redrawing the rows is enough.
void RecordListTab::refresh_language() {
  render_();
}

}  // namespace kestrano::app
