/*
 * Builds two modal record editors on one dialog class and turns what was typed into a trimmed
 * record. Each edit function creates a RecordEditor on the stack, adds its fields in display order
 * and then calls run, which appends the buttons and blocks until the dialog closes. The check
 * handed to run reads the field widgets; when it passes, it fills a local record that is returned
 * once the dialog has closed. Cancelling returns nothing, and the caller's record is only read,
 * through a copy.
 */
#include "app/record_editors.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/language_switcher.h"
#include "app/localize.h"
#include "app/page_host.h"
#include "app/scrollable_frame.h"
#include "app/widgets.h"
#include "app/workspace_records.h"
#include "core/text.h"

namespace kestrano::app {
namespace {

// Input of blanks alone comes back empty, so the required-field checks below treat it as missing.
std::string trimmed(const QLineEdit* edit) { return core::text::trim(utf8(edit->text())); }
std::string trimmed(const QPlainTextEdit* edit) {
  return core::text::trim(utf8(edit->toPlainText()));
}
// The combo is editable, so this is the text in its edit field, whether or not it matches a list
// item.
std::string trimmed(const QComboBox* combo) {
  return core::text::trim(utf8(combo->currentText()));
}

}  // namespace

// The page inside the scroll area gets its layout here, because the add functions and run append
// to it through box_of. The language row sits outside the scroll area and so stays in view.
RecordEditor::RecordEditor(PageHost& host, const char* name, const char* title, QSize size,
                           QSize minimum)
    : QDialog(host.window()) {
  setObjectName(QString::fromLatin1(name));
  set_title(this, title);
  setModal(true);
  resize(size);
  setMinimumSize(minimum);
  auto* layout = new QVBoxLayout(this);
  QWidget* top = make_box(this, false);
  box_of(top)->addStretch(1);
  box_of(top)->addWidget(new LanguageSwitcher(host, top));
  layout->addWidget(top);
  auto* scroll = new ScrollableFrame(this, {.max_width = 0, .horizontal = false, .fit_to_view = false});
  body_ = scroll->content();
  auto* body = new QVBoxLayout(body_);
  body->setContentsMargins(4, 4, 12, 4);
  body->setSpacing(6);
  // Only the scroll area stretches; the language row above and the buttons that run adds below
  // keep their own height.
  layout->addWidget(scroll, 1);
}

// Fields appear in the order of the calls. The returned widget belongs to the page, so the pointer
// is good only while the editor exists.
QLineEdit* RecordEditor::add_line(const char* caption, const char* name, const std::string& text) {
  QLabel* label = make_label(body_, caption);
  auto* edit = new QLineEdit(body_);
  edit->setObjectName(QString::fromLatin1(name));
  set_accessible_name(edit, caption);
  label->setBuddy(edit);
  edit->setText(qs(text));
  box_of(body_)->addWidget(label);
  box_of(body_)->addWidget(edit);
  return edit;
}

QPlainTextEdit* RecordEditor::add_text(const char* caption, const char* name, int lines,
                                       const std::string& text) {
  QLabel* label = make_label(body_, caption);
  auto* edit = new QPlainTextEdit(body_);
  edit->setObjectName(QString::fromLatin1(name));
  set_accessible_name(edit, caption);
  label->setBuddy(edit);
  // Tab moves on, as in every other field of the editor.
  edit->setTabChangesFocus(true);
  // `lines` sets the visible height, not a limit on the text: 3 lines at a line spacing of 18 give
  // 3 * 18 + 16 = 70 pixels, and longer text scrolls inside the field.
  edit->setFixedHeight(QFontMetrics(edit->font()).lineSpacing() * lines + 16);
  edit->setPlainText(qs(text));
  box_of(body_)->addWidget(label);
  box_of(body_)->addWidget(edit);
  return edit;
}

QComboBox* RecordEditor::add_combo(const char* caption, const char* name,
                                   const std::vector<std::string>& items, const std::string& text) {
  QLabel* label = make_label(body_, caption);
  auto* combo = new QComboBox(body_);
  combo->setObjectName(QString::fromLatin1(name));
  combo->setEditable(true);
  set_accessible_name(combo, caption);
  label->setBuddy(combo);
  for (const std::string& item : items) combo->addItem(qs(item));
  // Must follow the addItem calls: the first item added to an empty combo becomes current and
  // fills the edit field. Setting the text last shows the saved value, even one that is not in the
  // list, and leaves the field blank when `text` is empty.
  combo->setEditText(qs(text));
  box_of(body_)->addWidget(label);
  box_of(body_)->addWidget(combo);
  return combo;
}

void RecordEditor::add_hint(const char* text) {
  box_of(body_)->addWidget(make_label(body_, text, "Muted", 680));
}

// Call once, after all fields are added: each call appends a stretch and a new button row. The row
// goes into the dialog's own layout, so it does not scroll away with the fields.
bool RecordEditor::run(const std::function<bool()>& accept_if) {
  box_of(body_)->addStretch(1);
  QWidget* buttons = make_box(this, false, 0, 4, 8);
  box_of(buttons)->addStretch(1);
  QPushButton* save = make_button(buttons, "儲存", "Big", [this, accept_if] {
    if (accept_if()) accept();
  });
  save->setObjectName(QStringLiteral("editorSaveButton"));
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a one-line field
  // would then press one. Off for both buttons, so Enter neither saves nor cancels.
  save->setAutoDefault(false);
  QPushButton* cancel = make_button(buttons, "取消", nullptr, [this] { reject(); });
  cancel->setObjectName(QStringLiteral("editorCancelButton"));
  cancel->setAutoDefault(false);
  box_of(buttons)->addWidget(save);
  box_of(buttons)->addWidget(cancel);
  layout()->addWidget(buttons);
  return exec() == QDialog::Accepted;
}

std::optional<ConfigMap> edit_referral_template(PageHost& host, const ConfigMap* existing) {
  const ConfigMap record = existing ? *existing : ConfigMap::object();
  RecordEditor editor(host, "templateEditor", "引薦內容", {780, 640}, {640, 540});
  QLineEdit* label = editor.add_line("項目名稱（顯示用）", "templateLabelEdit", record_text(record, "label"));
  QLineEdit* name = editor.add_line("引薦內容說明 *", "templateNameEdit", record_text(record, "referral_name"));
  QLineEdit* phone = editor.add_line("電話 *", "templatePhoneEdit", record_text(record, "phone"));
  QLineEdit* email = editor.add_line("Email", "templateEmailEdit", record_text(record, "email"));
  QPlainTextEdit* address = editor.add_text("地址", "templateAddressEdit", 3, record_text(record, "address"));
  QPlainTextEdit* comments = editor.add_text("評論", "templateCommentsEdit", 10, record_text(record, "comments"));
  editor.add_hint(
      "💡 範本『不必』填金額 — 每次批次送出前,在「批次開引薦」分頁的『本次引薦金額』欄填當下金額即可,"
      "程式會自動嵌入姓名。\n(進階:若姓名直接寫「客戶 NT$3500」/「客戶 三千五」,感謝函階段也會自動撿到該數字當 "
      "TYFCB,效果一樣)");
  ConfigMap saved;
  // Capturing the locals by reference is fine because run returns before any of them goes out of
  // scope.
  const bool ok = editor.run([&] {
    if (trimmed(name).empty() || trimmed(phone).empty()) {
      host.show_box(BoxKind::Warning, "必填", "姓名與電話必填");
      return false;
    }
    // Built from scratch on each accepted check, so the result holds just the keys set here. A new
    // field has to be added both above and here.
    saved = ConfigMap::object();
    // A blank label falls back to the name: label "  " with name "Amy" is saved as label "Amy".
    saved["label"] = trimmed(label).empty() ? trimmed(name) : trimmed(label);
    saved["referral_name"] = trimmed(name);
    saved["phone"] = trimmed(phone);
    saved["email"] = trimmed(email);
    saved["address"] = trimmed(address);
    saved["comments"] = trimmed(comments);
    return true;
  });
  if (!ok) return std::nullopt;
  return saved;
}

std::optional<ConfigMap> edit_one2one_topic(PageHost& host, const ConfigMap* existing,
                                            const std::vector<std::string>& locations) {
  const ConfigMap record = existing ? *existing : ConfigMap::object();
  RecordEditor editor(host, "topicEditor", "主題內容", {780, 600}, {640, 500});
  QLineEdit* label = editor.add_line("主題名稱(顯示用)", "topicLabelEdit", record_text(record, "label"));
  // `locations` are suggestions only; the check below accepts any text that is not blank.
  QComboBox* location =
      editor.add_combo("地點 *", "topicLocationCombo", locations, record_text(record, "location"));
  QPlainTextEdit* topic = editor.add_text("談話主題 *", "topicOutlineEdit", 14, record_text(record, "topic"));
  QPlainTextEdit* tips = editor.add_text("席間建議(選填)", "topicTipsEdit", 4, record_text(record, "tips"));
  ConfigMap saved;
  const bool ok = editor.run([&] {
    if (trimmed(location).empty() || trimmed(topic).empty()) {
      host.show_box(BoxKind::Warning, "必填", "地點與談話主題必填");
      return false;
    }
    saved = ConfigMap::object();
    // With no label given, one is cut from the start of the topic, at 20 characters.
    saved["label"] = trimmed(label).empty() ? first_chars(trimmed(topic), 20) : trimmed(label);
    saved["location"] = trimmed(location);
    saved["topic"] = trimmed(topic);
    saved["tips"] = trimmed(tips);
    return true;
  });
  if (!ok) return std::nullopt;
  return saved;
}

}  // namespace kestrano::app
