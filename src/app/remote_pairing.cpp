// The pairing card, new pairing codes, the clipboard and the QR block of the phone remote.
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "app/background_work.h"
#include "app/page_host.h"
#include "app/settings.h"
#include "i18n/translator.h"
#include "app/button_row.h"
#include "app/palette.h"
#include "app/qr_image.h"
#include "app/remote_parts.h"
#include "app/remote_screens.h"
#include "app/widgets.h"
#include "core/logging.h"
#include "core/text.h"
#include "remote/errors.h"

namespace kestrano::app {
namespace {

using namespace palette;
using namespace remote_parts;

// The QR code of the phone control panel beside its address; a language change rebuilds both
// with the new `lang`.
class RemoteQrBlock : public QWidget, public Localizable {
 public:
  // Leaves `image` and `link` null; build_remote_qr creates both labels and assigns them
  // afterwards. Until that is done refresh_language must not run, because it dereferences both
  // without a check.
  RemoteQrBlock(QWidget* parent, RemoteControl& remote, int box_size)
      : QWidget(parent), remote_(remote), box_size_(box_size) {}
  // Asks RemoteControl for the address on each call instead of caching it, so the label and the QR
  // code are made from the same string and cannot drift apart.
  void refresh_language() override {
    const std::string url = remote_.remote_url(true);
    link->setText(qs(url));
    // The native window knows the pixel ratio of the screen it is on, but windowHandle() is null
    // until that window has been created. On the first call, made while the page is still being
    // built, the widget's own ratio may have to serve instead.
    const double ratio = window() != nullptr && window()->windowHandle() != nullptr
                             ? window()->windowHandle()->devicePixelRatio()
                             : devicePixelRatioF();
    const QImage qr = make_qr_image(url, box_size_, 2, ratio);
    // Without a code the address alone stays: it can still be typed or copied.
    image->setVisible(!qr.isNull());
    // A null image clears the pixmap, so a code drawn for an earlier address does not linger in
    // the hidden label.
    image->setPixmap(qr.isNull() ? QPixmap() : QPixmap::fromImage(qr));
  }
  // Both labels are children of the block, so Qt deletes them with it; these pointers only give
  // refresh_language access.
  QLabel* image = nullptr;
  QLabel* link = nullptr;

 private:
  // Held by reference and used on every refresh, so the RemoteControl has to outlive any refresh
  // of this block.
  RemoteControl& remote_;
  int box_size_;
};

}  // namespace

QWidget* RemoteControl::build_remote_qr(QWidget* parent, const char* background, int box_size) {
  auto* block = new RemoteQrBlock(parent, *this, box_size);
  block->setObjectName(QStringLiteral("remoteQrBlock"));
  // A QWidget subclass does not paint a style sheet background by itself; without this attribute
  // the colour set below would not show. The object name in the selector keeps that colour from
  // spreading to the child widgets.
  block->setAttribute(Qt::WA_StyledBackground, true);
  block->setStyleSheet(QStringLiteral("QWidget#remoteQrBlock { background: %1; }").arg(background));
  auto* row = new QHBoxLayout(block);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(16);
  block->image = new QLabel(block);
  block->image->setObjectName(QStringLiteral("remoteQrImage"));
  row->addWidget(block->image, 0, Qt::AlignTop);
  QWidget* side = make_box(block, true, 0, 0, 6);
  box_of(side)->addWidget(make_text(side, "用手機相機掃這個 QR Code", 12, true, TEXT, 420));
  // Created empty; the refresh_language call at the end fills in the address.
  block->link = make_code(side, "", 10, false, BLUE, 420);
  block->link->setObjectName(QStringLiteral("remoteQrLink"));
  box_of(side)->addWidget(block->link);
  for (const char* line : {"掃完打開後,建議加到手機桌面,下次一按就開:",
                           "  • iPhone(Safari):下方「分享」→「加入主畫面」",
                           "  • Android(Chrome):右上「⋮」→「加到主畫面 / 安裝應用程式」"})
    box_of(side)->addWidget(make_text(side, line, 10, false, SUB, 420));
  QWidget* buttons = make_button_row(side);
  box_of(buttons)->setContentsMargins(0, 4, 0, 0);
  QPushButton* copy = make_button(buttons, "複製網址", "Quiet", [this] { copy_remote_link(); });
  copy->setObjectName(QStringLiteral("copyRemoteLinkButton"));
  // The address is fetched at the click, not when the button is built. It is requested with false,
  // whereas the QR code, the label and the copy button use true, so the two kinds of button must
  // not be merged onto one string.
  QPushButton* open =
      make_button(buttons, "在這台電腦開啟", "Quiet", [this] { shell_.open_url(remote_url(false)); });
  open->setObjectName(QStringLiteral("openRemoteLinkButton"));
  box_of(buttons)->addWidget(copy);
  box_of(buttons)->addWidget(open);
  box_of(buttons)->addStretch(1);
  box_of(side)->addWidget(buttons);
  box_of(side)->addStretch(1);
  row->addWidget(side, 1);
  // Has to come after both labels exist. It also gives the block its first address and QR image,
  // since nothing above sets them.
  block->refresh_language();
  return block;
}

// Lays out the card with placeholders and stores the changeable widgets in members;
// refresh_pairing_card then fills them from the current state. A card built again later therefore
// shows the code and hint that RemoteControl still holds.
QWidget* RemoteControl::build_pairing_card(QWidget* parent, const std::string& machine) {
  QFrame* card = boxed(parent, "pairingCard", SURFACE_SUBTLE, BORDER);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(8);
  QWidget* head = make_box(card, false, 0, 0, 10);
  box_of(head)->addWidget(make_text(head, "配對資訊", 13, true, TEXT));
  box_of(head)->addWidget(make_text(head, "手機要綁這台電腦時用", 10, false, SUB));
  box_of(head)->addStretch(1);
  layout->addWidget(head);

  auto field_label = [](QWidget* row, const char* source) {
    QLabel* label = make_text(row, source, 10, false, SUB);
    // Eight capital M's in the label's own font give the field names a shared minimum width, so
    // the values in the separate rows start at the same column. A longer name can still grow past
    // it.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 8);
    box_of(row)->addWidget(label);
  };
  QWidget* ids = make_box(card, false, 0, 0, 10);
  field_label(ids, "機器代碼");
  QLabel* machine_label = make_code(ids, machine, 12, true, FG);
  machine_label->setObjectName(QStringLiteral("machineIdLabel"));
  box_of(ids)->addWidget(machine_label);
  // The lambda copies `machine`, because the parameter is a reference that may be gone by the time
  // the button is clicked.
  QPushButton* copy_machine =
      make_button(ids, "複製", "Quiet", [this, machine] { copy_to_clipboard(machine, "機器代碼"); });
  copy_machine->setObjectName(QStringLiteral("copyMachineIdButton"));
  box_of(ids)->addWidget(copy_machine);
  box_of(ids)->addSpacing(16);
  field_label(ids, "裝置 ID");
  device_id_label_ = make_code(ids, "—", 11, false, SUB);
  device_id_label_->setObjectName(QStringLiteral("deviceIdLabel"));
  box_of(ids)->addWidget(device_id_label_);
  box_of(ids)->addStretch(1);
  layout->addWidget(ids);

  QWidget* code_row = make_box(card, false, 0, 0, 10);
  field_label(code_row, "配對碼");
  code_label_ = make_code(code_row, "", 20, true, SUB);
  code_label_->setObjectName(QStringLiteral("pairingCodeLabel"));
  box_of(code_row)->addWidget(code_label_);
  // Reads the member at the click, so the button copies the newest code without being reconnected
  // after set_pairing_code.
  copy_code_button_ = make_button(code_row, "複製配對碼", "Quiet",
                                  [this] { copy_to_clipboard(remote_pairing_code, "配對碼"); });
  copy_code_button_->setObjectName(QStringLiteral("copyPairingCodeButton"));
  box_of(code_row)->addWidget(copy_code_button_);
  box_of(code_row)->addStretch(1);
  layout->addWidget(code_row);

  QWidget* actions = make_box(card, false, 0, 0, 10);
  pairing_button_ = make_button(actions, "產生新配對碼（要再綁一支手機就按這裡）", "Brand",
                                [this] { on_refresh_pairing_click(); });
  pairing_button_->setObjectName(QStringLiteral("newPairingCodeButton"));
  box_of(actions)->addWidget(pairing_button_);
  QPushButton* recover =
      make_button(actions, "用恢復碼重新連線", "Quiet", [this] { open_recovery_dialog(); });
  recover->setObjectName(QStringLiteral("openRecoveryButton"));
  box_of(actions)->addWidget(recover);
  box_of(actions)->addStretch(1);
  layout->addWidget(actions);

  hint_label_ = make_plain(card, "", 10, false, SUB, 1100);
  hint_label_->setObjectName(QStringLiteral("pairingHintLabel"));
  layout->addWidget(hint_label_);
  // Runs last because the refresh skips any widget whose pointer is still unset.
  refresh_pairing_card();
  return card;
}

// Brings the card in line with the stored state. Every widget is checked first, since
// set_pairing_code can call this when no card has been built.
void RemoteControl::refresh_pairing_card() {
  if (device_id_label_) {
    // load_state reports a missing device by throwing. Catching it here keeps the failure to this
    // one label, so the code and the hint below are still updated.
    try {
      set_code_text(device_id_label_, host_.load_state().device_id, FG, 11, false);
    } catch (const std::exception&) {
      // No device yet: the card says so instead of an identifier.
      set_label_color(device_id_label_, SUB, 11, false);
      set_text(device_id_label_, "尚未註冊這台電腦");
    }
  }
  const bool has_code = !remote_pairing_code.empty();
  if (code_label_) {
    if (has_code) {
      set_code_text(code_label_, remote_pairing_code, BRAND, 20, true);
    } else {
      // The colour is set again because the label may still carry BRAND from a code that has since
      // been cleared.
      set_label_color(code_label_, SUB, 20, true);
      set_text(code_label_, "—— 尚未產生 ——");
    }
  }
  if (copy_code_button_) copy_code_button_->setEnabled(has_code);
  if (!hint_label_) return;
  // A stored hint wins over the two standard texts, even when a code exists. After
  // show_already_claimed_, for example, the code is empty and the hint is set, so the user reads
  // the explanation and not the advice to request a code.
  if (!remote_pairing_hint_text.empty()) {
    set_text(hint_label_, remote_pairing_hint_text);
  } else if (has_code) {
    set_text(hint_label_,
             i18n::format_template(
                 "有效期限 {date}(約 10 分鐘,只能用一次)。在手機控制台登入後輸入這組碼即可綁定這台"
                 "電腦。過期或想再綁一支手機,按上面「產生新配對碼」重發。",
                 {{"date", remote_pairing_expires}}));
  } else {
    set_text(hint_label_,
             "還沒有配對碼。第一次請先按「註冊／更新這台電腦」;已註冊過就直接按「產生新配對碼」。");
  }
}

// Replaces code, expiry and hint together before redrawing, so the card never pairs a new code
// with an old expiry date.
void RemoteControl::set_pairing_code(const std::string& code, const std::string& expires_at,
                                     const std::string& hint) {
  remote_pairing_code = code;
  remote_pairing_expires = expires_at;
  remote_pairing_hint_text = hint;
  refresh_pairing_card();
}

void RemoteControl::show_already_claimed_() {
  std::string hint = "這台電腦已經被一個手機帳號認領,所以不會再發配對碼(這是正常的)。";
  for (const char* line :
       {"  • 換手機、同一個 Email → 新手機用同一個 Email 登入就看得到這台電腦,不需要再配對",
        "  • 要讓別人也能用 → 在手機控制台用對方 Email「分享協作者」,可設權限與到期日",
        "  • 注意:手機的「取消綁定」只是停用這台電腦,不會把它讓給別的帳號"})
    hint += std::string("\n") + line;
  // The empty code also disables the copy button, and the stored hint keeps the explanation on the
  // card after the box is closed.
  set_pairing_code("", "", hint);
  // Each line is its own source text.
  const std::string message =
      i18n::tr("這台電腦已經綁在某個手機帳號上,不需要也不會再發配對碼。") + "\n\n" +
      i18n::tr("• 換手機(同一個 Email):新手機登入就看得到,免配對。") + "\n" +
      i18n::tr("• 要多一個人用:手機控制台「分享協作者」(用對方 Email)。") + "\n\n" +
      i18n::tr("手機的「取消綁定」只是停用這台電腦並撤掉協作者,電腦仍屬於原本的帳號;之後要接回來"
               "需要一次性恢復碼。");
  shell_.show_box(BoxKind::Information, "已被手機認領", message);
}

// Requests a code in a background task. The button stays disabled meanwhile so that a second click
// cannot start another request; both callbacks must enable it again.
void RemoteControl::on_refresh_pairing_click() {
  if (pairing_button_) pairing_button_->setEnabled(false);
  // The task works on its own copies of the two functions, so its body does not reach into this
  // object from the worker.
  auto load = host_.load_state;
  auto pairing_fn = request_pairing;
  struct Failure {
    std::string code, message;
    bool remote = false;
  };
  // Shared by the task and the failure callback: the task fills it before rethrowing, and the
  // callback reads it afterwards. TaskError is only used for the message here, so the code travels
  // this way.
  auto failure = std::make_shared<Failure>();
  shell_.tasks().run(
      [load, pairing_fn, failure] {
        try {
          return pairing_fn(load());
        } catch (const remote::RemoteAgentError& e) {
          // The kind of failure decides the box; keep it past the thread.
          *failure = {error_code(e), e.what(), true};
          // Rethrown so that the run still counts as failed and the failure callback is called.
          throw;
        }
      },
      this,
      [this](const remote::Json& answer) {
        if (pairing_button_) pairing_button_->setEnabled(true);
        const std::string code = text_of(answer, "pairing_code");
        const std::string expires = text_of(answer, "pairing_expires_at");
        // Stored on the card before the box opens, so the code remains available once the box is
        // dismissed.
        set_pairing_code(code, expires);
        shell_.show_box(BoxKind::Information, "新的手機配對碼",
                      i18n::tr_format("配對碼:{code}\n有效期限:{date}\n\n這組碼也會留在「配對資訊」"
                                      "卡片上,不用急著抄。",
                                      {{"code", code}, {"date", expires}}));
      },
      [this, failure](const TaskError& task_error) {
        const std::string& error = task_error.message;
        if (pairing_button_) pairing_button_->setEnabled(true);
        // Three outcomes. "already_claimed" clears the card and explains. A remote error without a
        // code asks for registration first. Everything else is shown with its code: a remote
        // "busy" gives "[busy] ...", while an exception of another type, such as one from load(),
        // leaves `remote` false and the code empty and gives "[error] ...".
        if (failure->code == "already_claimed") {
          show_already_claimed_();
        } else if (failure->remote && failure->code.empty()) {
          shell_.show_box(BoxKind::Information, "請先註冊這台電腦",
                        i18n::tr_format("{exc}\n\n請先按「註冊／更新這台電腦」。", {{"exc", error}}));
        } else {
          shell_.show_box(BoxKind::Error, "產生配對碼失敗",
                        i18n::format_template("[{code}] {error}",
                                              {{"code", failure->code.empty() ? "error" : failure->code},
                                               {"error", error}}));
        }
      });
}

void RemoteControl::copy_to_clipboard(const std::string& text, const std::string& label) {
  // Trimming comes before the empty check, so text of spaces alone counts as nothing to copy, and
  // the clipboard receives the trimmed value.
  const std::string value = core::text::trim(text);
  if (value.empty()) {
    shell_.show_box(BoxKind::Information, "沒有可複製的內容",
                  i18n::tr_format("目前沒有{label}可複製。", {{"label", label}}));
    return;
  }
  QClipboard* clipboard = QApplication::clipboard();
  if (clipboard == nullptr) {
    // The value is put in the box so the user can still note it down by hand.
    shell_.show_box(BoxKind::Error, "複製失敗",
                  i18n::tr_format("{label}:{value}\n\n{error}",
                                  {{"label", label}, {"value", value}, {"error", "no clipboard"}}));
    return;
  }
  clipboard->setText(qs(value));
  shell_.show_box(BoxKind::Information, "已複製",
                i18n::tr_format("{label}已複製:\n\n{value}", {{"label", label}, {"value", value}}));
}

void RemoteControl::copy_remote_link() {
  const std::string url = remote_url(true);
  QClipboard* clipboard = QApplication::clipboard();
  if (clipboard == nullptr) {
    // The address offered for typing by hand is the one requested with false, not the `url` that
    // would have been copied.
    shell_.show_box(BoxKind::Error, "複製失敗",
                  i18n::tr_format("請手動輸入:{url}\n\n{error}",
                                  {{"url", remote_url(false)}, {"error", "no clipboard"}}));
    return;
  }
  clipboard->setText(qs(url));
  shell_.show_box(BoxKind::Information, "已複製",
                i18n::tr_format("手機控制台網址已複製:\n\n{url}\n\n貼到 LINE 傳給自己或協作者,用手機打開即可。",
                                {{"url", url}}));
}

}  // namespace kestrano::app
