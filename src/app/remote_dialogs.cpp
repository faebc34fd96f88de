// The recovery, self-check and guide dialogs of the phone remote.
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/background_work.h"
#include "app/page_host.h"
#include "app/settings.h"
#include "i18n/translator.h"
#include "app/button_row.h"
#include "app/desktop_ui.h"
#include "app/palette.h"
#include "app/remote_parts.h"
#include "app/remote_screens.h"
#include "app/scrollable_frame.h"
#include "app/whole_text_column.h"
#include "app/widgets.h"
#include "core/text.h"
#include "remote/errors.h"

namespace kestrano::app {
namespace {

using namespace palette;
using namespace remote_parts;

// A modal window in front of the main one, deleted when closed.
QDialog* make_dialog(QWidget* owner, const char* name, const std::string& title, int width,
                     int height) {
  // The dialog deletes itself when closed, so callbacks that may run later must hold it in a
  // QPointer and test it first. The style sheet selects the dialog by its object name, which keeps
  // the background from spreading to child widgets.
  auto* dialog = new QDialog(owner);
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setStyleSheet(QStringLiteral("QDialog#%1 { background: %2; }").arg(name, SURFACE));
  set_title(dialog, title);
  dialog->resize(width, height);
  return dialog;
}

QPushButton* footer_button(QWidget* row, const char* name, const std::string& text,
                           const char* role, std::function<void()> on_click) {
  QPushButton* button = make_button(row, text, role, std::move(on_click));
  button->setObjectName(QString::fromLatin1(name));
  box_of(row)->addWidget(button);
  return button;
}

struct CheckMark {
  const char* mark;
  const char* color;
  const char* background;
};

// A status other than the three known ones gets a neutral "?" instead of being taken as passed.
CheckMark mark_for(const std::string& status) {
  if (status == "ok") return {"✓", GREEN, GREEN_SOFT};
  if (status == "warn") return {"!", AMBER, SURFACE_SUBTLE};
  if (status == "fail") return {"✗", ERROR, SURFACE_SUBTLE};
  return {"?", SUB, SURFACE_SUBTLE};
}

// Carries everything the worker learned back to the success handler in one value. pairing_error is
// filled only when the recovery itself worked but asking for a pairing code failed.
struct RecoveryOutcome {
  remote::DeviceState state;
  std::string device_name, code, expires, pairing_error;
  bool claimed = false;
};

}  // namespace

// Builds the dialog and returns it already shown. The button and the Return key both lead to
// submit_recovery_, which finds the input, the status line and the button again by their object
// names, so those names must match in both methods.
QDialog* RemoteControl::open_recovery_dialog() {
  QDialog* dialog = make_dialog(shell_.window(), "recoveryDialog", "用恢復碼重新連線", 620, 420);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(22, 18, 22, 18);
  layout->setSpacing(6);
  layout->addWidget(make_text(dialog, "用恢復碼重新連線", 18, true, TEXT));
  for (const char* line :
       {"如果你在手機控制台對這台電腦按過「取消綁定」，這台電腦的憑證就會失效，之後不管按幾次"
        "「註冊／更新這台電腦」都會被擋下來。",
        "", "解法:", "  ① 手機控制台 → 找到這台電腦 → 產生「一次性恢復碼」(XXXX-XXXX，10 分鐘內有效)",
        "  ② 把恢復碼填到下面，按「用恢復碼重新連線」",
        "  ③ 接回來以後這台電腦仍屬於原本那個帳號，手機直接就能用，不必再配對一次"})
    layout->addWidget(make_text(dialog, line, 11, false, SUB, 560));
  QWidget* entry_row = make_box(dialog, false, 0, 8, 10);
  box_of(entry_row)->addWidget(make_text(entry_row, "恢復碼", 12, true, TEXT));
  auto* entry = new QLineEdit(entry_row);
  entry->setObjectName(QStringLiteral("recoveryCodeEdit"));
  entry->setStyleSheet(QStringLiteral("QLineEdit { font-family: \"%1\"; font-size: 16pt; }")
                           .arg(code_font_family()));
  entry->setMinimumWidth(entry->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 18);
  set_accessible_name(entry, "恢復碼");
  box_of(entry_row)->addWidget(entry);
  box_of(entry_row)->addStretch(1);
  layout->addWidget(entry_row);
  QLabel* status = make_plain(dialog, "", 11, false, SUB, 560);
  status->setObjectName(QStringLiteral("recoveryStatusLabel"));
  layout->addWidget(status);
  layout->addStretch(1);
  QWidget* buttons = make_box(dialog, false, 0, 0, 8);
  footer_button(buttons, "recoverySubmitButton", "用恢復碼重新連線", "Brand",
                [this, dialog] { submit_recovery_(dialog); });
  footer_button(buttons, "recoveryOpenPanelButton", "開啟手機控制台", "Quiet",
                [this] { shell_.open_url(remote_url(false)); });
  box_of(buttons)->addStretch(1);
  footer_button(buttons, "recoveryCloseButton", "關閉", "Quiet", [dialog] { dialog->close(); });
  layout->addWidget(buttons);
  QObject::connect(entry, &QLineEdit::returnPressed, dialog, [this, dialog] { submit_recovery_(dialog); });
  // Longer languages wrap to more lines than the first size leaves room for.
  keep_texts_whole(dialog);
  dialog->show();
  // Done after show() so that the code can be typed at once.
  entry->setFocus();
  return dialog;
}

// Checks the code, then enrolls this computer on a worker with the code attached and asks for a
// pairing code if no account holds the computer. The handlers restart the agent and report, or let
// the user try again.
void RemoteControl::submit_recovery_(QDialog* window) {
  QPointer<QDialog> dialog(window);
  auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("recoveryCodeEdit"));
  auto* status = dialog->findChild<QLabel*>(QStringLiteral("recoveryStatusLabel"));
  auto* submit = dialog->findChild<QPushButton*>(QStringLiteral("recoverySubmitButton"));
  const QString typed = entry->text().trimmed().toUpper();
  // Only the length is checked, with dashes ignored: " abcd-efgh " is trimmed and raised to
  // "ABCD-EFGH" and passes, as does "ABCDEFGH"; "ABC-EFGH" has 7 characters and is turned down
  // before any request is made. The code is sent on with its dashes as typed.
  if (QString(typed).remove(QLatin1Char('-')).size() != 8) {
    set_label_color(status, ERROR, 11, false);
    set_text(status, "恢復碼格式是 XXXX-XXXX(8 碼)。");
    return;
  }
  // The button stays off while the request runs; the failure handler turns it on again, and
  // success closes the dialog.
  submit->setEnabled(false);
  set_label_color(status, SUB, 11, false);
  set_text(status, "正在向中控伺服器恢復…");
  remote::EnrollOptions options = enroll_options_(machine_id());
  options.recovery_code = utf8(typed);
  // Both functions are copied so that the worker does not reach into this object while the GUI
  // thread may be using it.
  auto enroll_fn = enroll;
  auto pairing_fn = request_pairing;
  // The failure handler is given a TaskError, of which it uses the message; the error's code
  // travels beside it in this shared string. The worker writes it before rethrowing, and the
  // handler reads it after the worker has failed.
  auto code = std::make_shared<std::string>();
  shell_.tasks().run(
      [options, enroll_fn, pairing_fn, code] {
        RecoveryOutcome out;
        try {
          auto [state, response] = enroll_fn(options);
          out.state = state;
          out.claimed = truthy(response, "claimed");
        } catch (const std::exception& e) {
          *code = error_code(e);
          throw;
        }
        out.device_name = options.device_name;
        // A computer still claimed by its account needs no new pairing, so a code is requested
        // only when it is unclaimed.
        if (!out.claimed) {
          try {
            const remote::Json answer = pairing_fn(out.state);
            out.code = text_of(answer, "pairing_code");
            out.expires = text_of(answer, "pairing_expires_at");
          } catch (const std::exception& e) {
            // Caught here and not passed on: the enrollment has already succeeded, and a missing
            // pairing code must not turn it into a failed recovery.
            out.pairing_error = e.what();
          }
        }
        return out;
      },
      this,
      [this, dialog](const RecoveryOutcome& out) {
        // A failed save is reported but does not stop the rest. The tick box below is then set
        // from what remote_enabled() says, not from what was meant to be saved.
        try {
          persist_remote_config({{"enabled", true}});
        } catch (const std::exception& e) {
          shell_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
        }
        set_enable_check_(remote_enabled());
        // A running agent would keep the device state it was made with. Only a stop followed by a
        // start makes the host load the state again and build an agent from it.
        host_.stop_remote_agent();
        host_.start_remote_agent_if_enabled();
        refresh_remote_status_label();
        std::string addition;
        // Three outcomes: a fresh code to enter on the phone, a computer still bound to its
        // account (the old code is cleared), or a recovery without a code, whose reason is added
        // to the message.
        if (!out.code.empty()) {
          set_pairing_code(out.code, out.expires);
          addition = i18n::tr_format("\n\n新的手機配對碼:{code}", {{"code", out.code}});
        } else if (out.claimed) {
          set_pairing_code("", "", "已恢復,且仍綁在原本的手機帳號上。");
          addition = i18n::tr("\n\n這台電腦仍綁在原本的手機帳號。");
        } else {
          addition = i18n::tr_format("\n\n(取得新配對碼失敗:{error})", {{"error", out.pairing_error}});
        }
        // The user may have closed the dialog during the request; the recovery took effect all the
        // same, so the box below is shown either way.
        if (dialog) dialog->close();
        shell_.show_box(BoxKind::Information, "恢復成功", i18n::tr("這台電腦已重新連上中控。") + addition);
      },
      [dialog, code](const TaskError& failure) {
        // With the dialog gone there is no status line to write to and no button to enable.
        if (!dialog) return;
        const std::string& error = failure.message;
        auto* line = dialog->findChild<QLabel*>(QStringLiteral("recoveryStatusLabel"));
        dialog->findChild<QPushButton*>(QStringLiteral("recoverySubmitButton"))->setEnabled(true);
        std::string text;
        // These two codes call for a newly generated recovery code, so the advice replaces the
        // bare error code. Other failures show both parts: an empty code with the message "timed
        // out" gives "[error] timed out".
        if (*code == "recovery_conflict" || *code == "recovery_required")
          text = error + "\n" + i18n::tr("請回手機控制台重新產生一組恢復碼再試。");
        else
          text = i18n::format_template("[{code}] {error}",
                                       {{"code", code->empty() ? "error" : *code}, {"error", error}});
        set_label_color(line, ERROR, 11, false);
        set_data_text(line, text);
      });
}

// Lays out an empty list under a summary line, shows the dialog and starts the first check at
// once. Later checks through the rerun button reuse the same dialog and replace only the summary
// and the cards.
QDialog* RemoteControl::open_remote_preflight() {
  QDialog* dialog = make_dialog(shell_.window(), "preflightDialog", "手機連線自我檢查", 760, 620);
  dialog->setMinimumSize(620, 480);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(22, 18, 22, 18);
  layout->setSpacing(8);
  layout->addWidget(make_text(dialog, "手機連線自我檢查", 20, true, TEXT));
  layout->addWidget(make_text(dialog,
                              "依連線的順序逐項檢查：BNI 帳密、代理開關、電腦註冊、中控心跳、"
                              "手機認領。紅色項目旁邊有它自己的修正按鈕。",
                              11, false, SUB, 680));
  QLabel* summary = make_plain(dialog, "", 12, true, TEXT, 680);
  summary->setObjectName(QStringLiteral("preflightSummary"));
  layout->addWidget(summary);
  // Not fitted to the view: the cards keep the height their wrapped texts need and the list scrolls.
  auto* list = new ScrollableFrame(dialog, {.max_width = 0, .horizontal = false, .fit_to_view = false});
  list->setObjectName(QStringLiteral("preflightList"));
  auto* list_layout = new QVBoxLayout(list->content());
  list_layout->setContentsMargins(0, 0, 0, 0);
  list_layout->setSpacing(8);
  // The stretch stays last: render_preflight_ inserts its cards at positions counted from 0, ahead
  // of it, which keeps them at the top when there are few.
  list_layout->addStretch(1);
  layout->addWidget(list, 1);
  QWidget* footer = make_box(dialog, false, 0, 0, 8);
  footer_button(footer, "preflightRerunButton", "重新檢查", "Brand",
                [this, dialog] { run_preflight_(dialog); });
  footer_button(footer, "preflightGuideButton", "流程教學與分享", "Quiet", [this, dialog] {
    // Closed first, because both windows are application-modal. Deletion on close is deferred to
    // the event loop, so the dialog still exists while this click is being handled.
    dialog->close();
    open_remote_onboarding();
  });
  box_of(footer)->addStretch(1);
  footer_button(footer, "preflightCloseButton", "關閉", "Quiet", [dialog] { dialog->close(); });
  layout->addWidget(footer);
  keep_texts_whole(dialog);
  dialog->show();
  run_preflight_(dialog);
  return dialog;
}

// Clears the old cards before the worker starts, so that results of an earlier check do not stand
// under the "checking" line. The check runs on a worker, and its result or error is dropped if the
// dialog has been closed.
void RemoteControl::run_preflight_(QDialog* window) {
  QPointer<QDialog> dialog(window);
  auto* summary = dialog->findChild<QLabel*>(QStringLiteral("preflightSummary"));
  set_label_color(summary, TEXT, 12, true);
  set_text(summary, "檢查中…(會對中控伺服器送一次心跳)");
  QWidget* list = dialog->findChild<ScrollableFrame*>(QStringLiteral("preflightList"))->content();
  // Only direct children of the list are searched, and deletion waits for the event loop; a card
  // whose button is being handled is therefore not destroyed under it.
  for (QWidget* card : list->findChildren<QWidget*>(QStringLiteral("checkCard"), Qt::FindDirectChildrenOnly))
    card->deleteLater();
  // The function and the email are read here, on the calling side, so the worker needs nothing
  // from this object.
  auto diagnose = run_diagnose;
  const std::string email = login_email_();
  shell_.tasks().run([diagnose, email] { return diagnose(email); }, this,
                     [this, dialog](const remote::Json& result) {
                       // A result for a dialog closed meanwhile has nowhere to go.
                       if (dialog) render_preflight_(dialog, result);
                     },
                     [dialog](const TaskError& failure) {
                       if (!dialog) return;
                       const std::string& error = failure.message;
                       auto* label = dialog->findChild<QLabel*>(QStringLiteral("preflightSummary"));
                       set_label_color(label, ERROR, 12, true);
                       set_text(label, i18n::format_template("檢查失敗:{error}", {{"error", error}}));
                     });
}

// Counts the items, words the summary by the worst status found, then rebuilds the cards in the
// order the items arrived.
void RemoteControl::render_preflight_(QDialog* dialog, const remote::Json& items) {
  int failed = 0, warned = 0;
  for (const auto& item : items) {
    // A comparison adds 1 when true. Statuses fail, warn, warn, ok give failed = 1 and warned = 2;
    // the red summary then names both numbers, while the amber one appears only when nothing
    // failed.
    failed += text_of(item, "status") == "fail";
    warned += text_of(item, "status") == "warn";
  }
  auto* summary = dialog->findChild<QLabel*>(QStringLiteral("preflightSummary"));
  if (failed > 0) {
    set_label_color(summary, ERROR, 12, true);
    set_text(summary, i18n::format_template(
                          "有 {count} 項會讓手機連不上(另有 {warnings} 項提醒)。先把 ✗ 的項目處理完,"
                          "再回來重新檢查。",
                          {{"count", std::to_string(failed)}, {"warnings", std::to_string(warned)}}));
  } else if (warned > 0) {
    set_label_color(summary, AMBER, 12, true);
    set_text(summary, i18n::format_template(
                          "必要設定都過了,還有 {count} 項提醒 —— 通常是「還沒有手機認領這台電腦」。",
                          {{"count", std::to_string(warned)}}));
  } else {
    set_label_color(summary, GREEN, 12, true);
    set_text(summary, "全部通過,手機現在就能派工作給這台電腦。");
  }
  QWidget* list = dialog->findChild<ScrollableFrame*>(QStringLiteral("preflightList"))->content();
  // Cleared again although run_preflight_ did so: when two checks overlap, the later result
  // replaces the cards of the earlier one instead of adding to them.
  for (QWidget* card : list->findChildren<QWidget*>(QStringLiteral("checkCard"), Qt::FindDirectChildrenOnly))
    card->deleteLater();
  auto* layout = qobject_cast<QBoxLayout*>(list->layout());
  int position = 0;
  // Cards waiting for deletion may still be in the layout. Inserting from position 0 puts the new
  // ones before them and before the stretch, in item order.
  for (const auto& item : items) layout->insertWidget(position++, build_check_card_(dialog, list, item));
}

// Builds one card: mark, title and detail, and for an item that is not "ok" a button with the
// remedy chosen by its key. The status decides the look and whether a remedy is offered; the key
// decides which one.
QWidget* RemoteControl::build_check_card_(QDialog* dialog, QWidget* parent, const remote::Json& item) {
  const std::string key = text_of(item, "key");
  const std::string status = text_of(item, "status");
  const CheckMark mark = mark_for(status);
  QFrame* card = boxed(parent, "checkCard", SURFACE, BORDER);
  card->setProperty("checkKey", qs(key));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  column->addLayout(row);
  QLabel* mark_label = new QLabel(card);
  mark_label->setObjectName(QStringLiteral("checkMark"));
  mark_label->setAlignment(Qt::AlignCenter);
  mark_label->setFixedSize(32, 32);
  mark_label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; font-size: 15pt; "
                                           "font-weight: bold; }")
                                .arg(mark.color, mark.background));
  mark_label->setText(QString::fromUtf8(mark.mark));
  row->addWidget(mark_label, 0, Qt::AlignTop);
  QWidget* texts = make_box(card, true, 0, 0, 2);
  box_of(texts)->addWidget(make_plain(texts, text_of(item, "title"), 13, true, TEXT));
  QLabel* detail = make_plain(texts, text_of(item, "detail"), 11, false, SUB, 640);
  detail->setObjectName(QStringLiteral("checkDetail"));
  box_of(texts)->addWidget(detail);
  row->addWidget(texts, 1);
  // A passed item needs no remedy, so its card ends here without a button.
  if (status == "ok") return card;
  // The click comes later than this call, so the handlers hold the dialog through a guarded
  // pointer that turns null when it is deleted.
  QPointer<QDialog> window(dialog);
  std::function<void()> fix;
  std::string label;
  // Both items are mended in the same place, by signing in again with the password box ticked, so
  // they share one remedy. The modal dialog is closed first to give the sign-in screen the input.
  if (key == "email" || key == "vault") {
    label = "回登入頁重新登入並勾記住密碼";
    fix = [this, window] {
      if (window) window->close();
      shell_.show_sign_in();
    };
  } else if (key == "enabled") {
    label = "前往手機遠端設定";
    fix = [this, window] { goto_remote_setup(window, false); };
  } else if (key == "enrolled") {
    label = "立即註冊這台電腦";
    // `true` where the "enabled" item passes false: the same way to the setup, but this button
    // also promises to register the computer.
    fix = [this, window] { goto_remote_setup(window, true); };
  } else if (key == "server") {
    label = "重新連線代理";
    // Leaves the dialog open, so the user can run the check again afterwards. The "claimed" remedy
    // does the same.
    fix = [this] { restart_remote_agent(); };
  } else if (key == "revoked") {
    label = "用恢復碼重新連線";
    fix = [this, window] {
      if (window) window->close();
      open_recovery_dialog();
    };
  } else if (key == "claimed") {
    label = "產生新配對碼";
    fix = [this] { on_refresh_pairing_click(); };
  }
  // A key without a remedy leaves `fix` empty, and the card simply has no button.
  if (fix) {
    QPushButton* button = make_button(card, label, "Quiet", fix);
    button->setObjectName(QStringLiteral("checkFixButton"));
    // Under the texts: beside them, a long label in a long language squeezed them both.
    column->addWidget(button, 0, Qt::AlignRight);
  }
  return card;
}

// The guide is a snapshot taken when it opens: the agent's state and the pairing code are read
// once here and are not refreshed while it stays open.
QDialog* RemoteControl::open_remote_onboarding() {
  QDialog* dialog = make_dialog(shell_.window(), "remoteGuideDialog", "手機連線 — 流程教學與分享", 720, 620);
  dialog->setMinimumSize(600, 480);
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new ScrollableFrame(dialog, {.max_width = 0, .horizontal = false, .fit_to_view = false});
  outer->addWidget(scroll, 1);
  QWidget* body = scroll->content();
  set_role(body, "Surface");
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(22, 18, 22, 18);
  layout->setSpacing(10);
  layout->addWidget(make_text(body, "用手機遠端操作這台電腦", 20, true, TEXT));
  layout->addWidget(make_text(body,
                              "手機只送工作指令,BNI 帳密留在這台電腦。照下面四步完成配對,之後在手機就能"
                              "跑感謝函、引薦單、一對一、紅綠燈與排程。",
                              12, false, TEXT, 650));
  // An agent that still waits for the previous one's job is running but not yet polling, so it
  // does not count as connected. With the remote enabled, the guide then shows the "enabled but
  // not connected" line.
  const bool connected = host_.agent_running() && !host_.waiting_for_previous();
  const char* state_text = connected          ? "✅ 這台電腦的代理連線中,手機可以直接派工作"
                           : remote_enabled() ? "⚠ 已啟用但代理尚未連線,請到步驟 ① 重新連線"
                                              : "○ 尚未啟用手機遠端,請從步驟 ① 開始";
  QLabel* state =
      make_text(body, state_text, 12, true, connected ? GREEN : remote_enabled() ? BRAND : SUB, 650);
  state->setObjectName(QStringLiteral("guideStatusBox"));
  // setStyleSheet replaces the whole sheet, so the existing one is put in front to keep the
  // label's text colour and size.
  state->setStyleSheet(state->styleSheet() + QStringLiteral(" QLabel { background: %1; padding: 10px 12px; }")
                                                 .arg(connected ? GREEN_SOFT : SURFACE_SUBTLE));
  layout->addWidget(state);
  // The box is left out when no code is at hand, so the guide does not offer an empty one for
  // copying.
  if (!remote_pairing_code.empty()) {
    QFrame* code_box = boxed(body, "guideCodeBox", SURFACE_SUBTLE, BORDER);
    auto* row = new QHBoxLayout(code_box);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(make_text(code_box, "目前配對碼", 10, false, SUB));
    QLabel* code = make_code(code_box, remote_pairing_code, 18, true, BRAND);
    code->setObjectName(QStringLiteral("guidePairingCode"));
    row->addWidget(code);
    // Copied by value: the button puts the code shown beside it on the clipboard, even if a newer
    // one has been issued since.
    const std::string value = remote_pairing_code;
    QPushButton* copy =
        make_button(code_box, "複製", "Quiet", [this, value] { copy_to_clipboard(value, "配對碼"); });
    copy->setObjectName(QStringLiteral("guideCopyCodeButton"));
    row->addWidget(copy);
    row->addWidget(make_plain(code_box, i18n::format_template("有效期限 {date}", {{"date", remote_pairing_expires}}),
                              10, false, SUB));
    row->addStretch(1);
    layout->addWidget(code_box);
  }
  layout->addWidget(build_guide_steps_(dialog, body));

  QFrame* share = boxed(body, "guideShareBox", BLUE_SOFT, "#C9E2F5");
  auto* share_layout = new QVBoxLayout(share);
  share_layout->setContentsMargins(16, 12, 16, 12);
  share_layout->setSpacing(6);
  share_layout->addWidget(make_text(share, "分享:把這台電腦借給夥伴用", 14, true, NAVY));
  share_layout->addWidget(make_text(share,
                                    "在手機控制台可以用對方 Email 指定電腦、權限與到期日;對方登入自己的帳號就能"
                                    "派工作,永遠看不到你的 BNI 密碼,合作結束可隨時撤銷。同一台電腦一次只跑一筆,"
                                    "其他人自動排隊。",
                                    11, false, TEXT, 600));
  QWidget* share_buttons = make_button_row(share);
  footer_button(share_buttons, "guideSharingHelpButton", "看分享協作者說明", "Quiet",
                [this] { shell_.open_url(mobile_guide_url("sharing")); });
  footer_button(share_buttons, "guideCopyLinkButton", "複製手機控制台網址", "Quiet", [this] { copy_remote_link(); });
  box_of(share_buttons)->addStretch(1);
  share_layout->addWidget(share_buttons);
  layout->addWidget(share);

  // Added to the outer layout and not to the scrolled body, so these buttons stay in view however
  // far the guide is scrolled.
  QWidget* footer = make_box(dialog, false, 22, 10, 8);
  footer_button(footer, "guideSelfCheckButton", "連線自我檢查(找出還缺什麼設定)", "Brand", [this, dialog] {
    dialog->close();
    open_remote_preflight();
  });
  box_of(footer)->addStretch(1);
  footer_button(footer, "guideCloseButton", "關閉", "Quiet", [dialog] { dialog->close(); });
  outer->addWidget(footer);
  dialog->show();
  return dialog;
}

// Builds the four step cards from one table, so texts, button names and actions stay together and
// a step is changed in a single row. The first two actions lead to the setup page and need the
// dialog; the last two only open a web page and leave it alone.
QWidget* RemoteControl::build_guide_steps_(QDialog* dialog, QWidget* parent) {
  QWidget* steps = make_box(parent, true, 0, 0, 10);
  QPointer<QDialog> window(dialog);
  struct Step {
    // Plain pointers suffice because the rows hold string literals, which live as long as the
    // program.
    const char *number, *title, *description, *button, *name;
    std::function<void()> action;
  };
  const Step all[] = {
      {"①", "在這台電腦啟用手機遠端",
       "到「自動化與排程」分頁的「手機連線」,勾選「啟用這台電腦的手機遠端代理」。這台電腦要保持開機、"
       "連上網路,手機才派得到工作。",
       "前往手機遠端設定", "guideStep1Button", [this, window] { goto_remote_setup(window, false); }},
      {"②", "註冊這台電腦,取得配對碼",
       "按「註冊／更新這台電腦」會發一組一次性配對碼(10 分鐘內有效,只能用一次);配對碼會留在「自動化與排程」"
       "分頁的「配對資訊」卡片上,過期就按「產生新配對碼」重發。登入時請勾「記住密碼」,排程和手機派的工作才能"
       "自己登入 BNI。",
       "立即註冊並取得配對碼", "guideStep2Button", [this, window] { goto_remote_setup(window, true); }},
      {"③", "手機掃 QR Code 開控制台,輸入配對碼",
       "用手機相機掃下方 QR Code(或手動輸入網址)→ 用 Email 收驗證碼登入 → 輸入配對碼綁定這台電腦 → "
       "按「立即同步」把會員、範本、主題抓下來。建議掃完後加到手機桌面,下次一按就開。",
       "在這台電腦開啟控制台", "guideStep3Button", [this] { shell_.open_url(remote_url(false)); }},
      {"④", "看圖文教學(含每一步截圖)",
       "手機版完整操作手冊:配對、同步、感謝函、引薦單、一對一、紅綠燈、排程與多人排隊規則都有畫面對照。",
       "開啟手機版操作手冊", "guideStep4Button", [this] { shell_.open_url(mobile_guide_url()); }},
  };
  for (const Step& step : all) {
    QFrame* card = boxed(steps, "guideStepCard", SURFACE, BORDER);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(make_text(card, step.number, 16, true, BLUE), 0, Qt::AlignTop);
    QWidget* texts = make_box(card, true, 0, 0, 6);
    box_of(texts)->addWidget(make_text(texts, step.title, 14, true, TEXT, 600));
    box_of(texts)->addWidget(make_text(texts, step.description, 11, false, TEXT, 600));
    // The action is copied into the button, since the table is local and is gone by the time of a
    // click.
    QPushButton* button = make_button(texts, step.button, "Quiet", step.action);
    button->setObjectName(QString::fromLatin1(step.name));
    box_of(texts)->addWidget(button, 0, Qt::AlignLeft);
    // Only the step about scanning carries the QR code. The std::string makes this a comparison of
    // text; two const char* would be compared by address. Renumbering the steps means changing
    // this test too.
    if (std::string(step.number) == "③") box_of(texts)->addWidget(build_remote_qr(texts, SURFACE, 4));
    row->addWidget(texts, 1);
    box_of(steps)->addWidget(card);
  }
  return steps;
}

}  // namespace kestrano::app
