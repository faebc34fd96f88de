#pragma once
// A tab that manages a list of saved records (referral templates, one-to-one topics): a hint,
// "新增", "編輯", "刪除" and one line per record. Editing happens in a modal editor, so no
// record can go while one is open.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "app/localize.h"
#include "core/config_store.h"

class QListWidget;

namespace kestrano::app {

class PageHost;

struct RecordListSpec {
  const char* name;  // object-name prefix: "templateList", "topicList"
  const char* hint;
  const char* delete_question;  // with {label}
  // The line of a record, in the current language; its label (for the delete question).
  std::function<std::string(const ConfigMap&)> line;
  std::function<std::string(const ConfigMap&)> label;
  // Opens the modal editor on a copy of `existing` (null: a new record); the record saved,
  // or nothing when the member cancelled.
  std::function<std::optional<ConfigMap>(const ConfigMap* existing)> edit;
  // Saves the whole list; throws when it cannot.
  std::function<void(const ConfigMap& list)> save;
};

class RecordListTab : public QWidget, public Localizable {
  Q_OBJECT

 public:
  RecordListTab(PageHost& host, RecordListSpec spec, QWidget* parent = nullptr);

  void set_records(const ConfigMap& records);
  const ConfigMap& records() const { return records_; }
  void add();
  void edit_selected();
  void remove_selected();
  void refresh_language() override;

 signals:
  // The list was saved with a change.
  void changed();

 private:
  void render_();
  void store_(ConfigMap list);

  PageHost& host_;
  RecordListSpec spec_;
  ConfigMap records_ = ConfigMap::array();
  QPointer<QListWidget> list_;
};

}  // namespace kestrano::app
