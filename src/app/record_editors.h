#pragma once
// The modal editors of a referral template and of a one-to-one topic. Modal to the main
// window: no list can change under an open editor.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/config_store.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kestrano::app {

class PageHost;

// A template {label, referral_name, phone, email, address, comments}, trimmed; nothing when
// cancelled.
std::optional<ConfigMap> edit_referral_template(PageHost& host, const ConfigMap* existing);
// A topic {label, location, topic, tips}, trimmed; nothing when cancelled.
std::optional<ConfigMap> edit_one2one_topic(PageHost& host, const ConfigMap* existing,
                                            const std::vector<std::string>& locations);

// The editor window itself: fields on a scrolled page, the language selector at the top right,
// "儲存" and "取消". Each check of "儲存" is given by the caller.
class RecordEditor : public QDialog {
  Q_OBJECT

 public:
  RecordEditor(PageHost& host, const char* name, const char* title, QSize size, QSize minimum);
  QLineEdit* add_line(const char* caption, const char* name, const std::string& text);
  QPlainTextEdit* add_text(const char* caption, const char* name, int lines,
                           const std::string& text);
  QComboBox* add_combo(const char* caption, const char* name, const std::vector<std::string>& items,
                       const std::string& text);
  void add_hint(const char* text);
  // Runs the editor; `accept_if` gives false (after its own box) to keep it open.
  bool run(const std::function<bool()>& accept_if);

 private:
  QWidget* body_;
};

}  // namespace kestrano::app
