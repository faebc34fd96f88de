// Page parts shared by every task screen: header, surfaces, execution panel, brand mark.
#include "app/page_parts.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "app/desktop_ui.h"
#include "app/language_switcher.h"
#include "app/localize.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/widgets.h"

namespace kestrano::app {
namespace {

using namespace palette;

// The word mark and its green lamp, painted so that it stays sharp at every scale.
class BrandLogo : public QWidget {
 public:
  // `background` and `light` are fixed for the widget's life; paintEvent() reads them on each
  // repaint, so a new look needs a new logo.
  BrandLogo(QWidget* parent, double scale, QColor background, bool light)
      : QWidget(parent), scale_(scale), background_(background), light_(light) {
    // The size is fixed here because paintEvent() fits the word to width(). Fractions are cut off:
    // scale 0.5 gives 130 by 30 pixels.
    setFixedSize(static_cast<int>(260 * scale), static_cast<int>(60 * scale));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), background_);
    const int radius = static_cast<int>(15 * scale_);
    const int gap = std::max(4, static_cast<int>(10 * scale_));
    QFont font(platform_font());
    font.setBold(true);
    // 40 pt times the scale, smaller only when the word and lamp would not fit.
    int points = std::max(6, static_cast<int>(40 * scale_));
    int text_width = 0;
    // Shrinks the font a point at a time until word, gap, lamp and 2 spare pixels fit. At scale 1
    // the gap is 10 and the lamp 30 wide, which leaves 218 of the 260 pixels for the word. The
    // search ends at 6 points even if that is still too wide.
    for (; points > 6; --points) {
      font.setPointSize(points);
      text_width = QFontMetrics(font).horizontalAdvance(QStringLiteral("Kestrano"));
      if (text_width + gap + 2 * radius + 2 <= width()) break;
    }
    // Set again because the loop can end without having tried the final size: when `points` drops
    // to 6 the font still holds 7, and when it starts at 6 the body never runs.
    font.setPointSize(points);
    text_width = QFontMetrics(font).horizontalAdvance(QStringLiteral("Kestrano"));
    p.setFont(font);
    p.setPen(light_ ? QColor(SURFACE) : QColor(BRAND));
    p.drawText(QRect(0, 0, text_width + 2, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Kestrano"));
    // The second bound keeps the lamp inside the right edge when the word is too wide even at 6
    // points: at scale 1 the centre goes no further right than 260 - 15 - 2 = 243. The 2 pixels
    // leave room for the outline, half of which lies outside the radius.
    const int cx = std::min(text_width + gap + radius, width() - radius - 2);
    const int cy = height() / 2;
    p.setPen(QPen(QColor(GREEN_HOVER), 2));
    p.setBrush(QColor(GREEN));
    p.drawEllipse(QPoint(cx, cy), radius, radius);
    const int dot = std::max(3, static_cast<int>(4 * scale_));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#81D6A8"));
    // This overload takes the top left corner of the box, not the centre as the lamp's call does,
    // so the highlight sits in the lamp's upper left.
    p.drawEllipse(cx - radius + 4, cy - radius + 4, dot, dot);
  }

 private:
  double scale_;
  QColor background_;
  bool light_;
};

}  // namespace

QWidget* make_page(QWidget* parent) {
  return make_box(parent, true, 0, 0, 0, "App");
}

void retire_widget(QWidget* widget) {
  // Leaving the layout now, not at the deferred deletion, frees the place for the replacement.
  // `widget` must not be null.
  if (QWidget* parent = widget->parentWidget(); parent && parent->layout())
    parent->layout()->removeWidget(widget);
  widget->hide();
  widget->setObjectName(QString());
  // The search is recursive, so names deep inside the old part are cleared too, and those of
  // objects that are not widgets.
  for (QObject* child : widget->findChildren<QObject*>())
    if (!child->objectName().isEmpty()) child->setObjectName(QString());
  widget->deleteLater();
}

QWidget* build_page_header(PageHost& host, QWidget* parent, const std::string& eyebrow,
                           const std::string& title, const std::string& subtitle,
                           std::function<void()> back, const std::string& action_text,
                           std::function<void()> action) {
  QWidget* header = make_box(parent, false, 0, 0, 14, "App");
  header->setContentsMargins(8, 4, 8, 18);
  QBoxLayout* row = box_of(header);
  if (back) {
    // `back` is moved from here, so it may be tested only before this line; `action` below follows
    // the same order.
    QPushButton* back_button = make_button(header, "返回", "Quiet", std::move(back));
    back_button->setObjectName(QStringLiteral("backButton"));
    row->addWidget(back_button, 0, Qt::AlignTop);
  }
  QWidget* text = make_box(header, true, 0, 0, 4);
  auto* eyebrow_label = new QLabel(text);
  eyebrow_label->setObjectName(QStringLiteral("pageEyebrow"));
  eyebrow_label->setStyleSheet(
      QStringLiteral("QLabel { color: %1; font-weight: bold; font-size: 10pt; }").arg(BRAND));
  set_text_upper(eyebrow_label, eyebrow);
  box_of(text)->addWidget(eyebrow_label);
  // Wraps: a long translated title would otherwise be cut off in a narrow window.
  QLabel* title_label = make_text(text, title, 24, true, TEXT, 980);
  title_label->setObjectName(QStringLiteral("pageTitle"));
  box_of(text)->addWidget(title_label);
  if (!subtitle.empty()) {
    QLabel* subtitle_label = make_label(text, subtitle, "Muted", 980);
    subtitle_label->setObjectName(QStringLiteral("pageSubtitle"));
    box_of(text)->addWidget(subtitle_label);
  }
  // The text column takes the spare width, which keeps the action button and the language selector
  // at the right edge.
  row->addWidget(text, 1);
  if (!action_text.empty() && action) {
    QPushButton* action_button = make_button(header, action_text, "Big", std::move(action));
    action_button->setObjectName(QStringLiteral("pageActionButton"));
    row->addWidget(action_button, 0, Qt::AlignTop);
  }
  row->addWidget(new LanguageSwitcher(host, header), 0, Qt::AlignTop);
  return header;
}

SurfacePair surface(QWidget* parent, int pad_x, int pad_y, const char* border) {
  auto* outer = new QFrame(parent);
  outer->setObjectName(QStringLiteral("surface"));
  // The rule is tied to the object name because QLabel is a QFrame as well: a plain QFrame rule
  // would draw this border around each label inside. Renaming the frame loses the look.
  outer->setStyleSheet(QStringLiteral("QFrame#surface { background: %1; border: 1px solid %2; }")
                           .arg(SURFACE, border != nullptr ? border : BORDER));
  auto* outer_layout = new QVBoxLayout(outer);
  // One pixel of margin on each side keeps the inner box from painting over the border.
  outer_layout->setContentsMargins(1, 1, 1, 1);
  QWidget* inner = make_box(outer, true, pad_x, pad_y, 10, "Surface");
  outer_layout->addWidget(inner);
  return {outer, inner};
}

QWidget* draw_brand_logo(QWidget* parent, double scale, const char* background, bool light_text) {
  // A null `background` means the white SURFACE colour. It has to match what lies behind the logo,
  // because the whole rectangle is filled with it.
  return new BrandLogo(parent, scale, QColor(background != nullptr ? background : SURFACE),
                       light_text);
}

void style_log_widget(QPlainTextEdit* widget) {
  try {
    widget->setFrameShape(QFrame::NoFrame);
    widget->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: #0F1B2D; color: #E6EDF7; "
                       "selection-background-color: #28537A; selection-color: #FFFFFF; "
                       "border: none; padding: 12px 14px; font-family: \"%1\"; font-size: 11pt; }")
            .arg(console_font()));
  } catch (...) {
    // A missing console font leaves the default look; the log itself still works.
  }
}

// Adds itself only to a parent whose layout is a QBoxLayout, so the caller must not add it a
// second time. With another layout, or no parent, placing it is left to the caller.
ExecutionPanel::ExecutionPanel(QWidget* parent, int total) : QWidget(parent) {
  setObjectName(QStringLiteral("executionPanel"));
  auto* wrapper = new QVBoxLayout(this);
  wrapper->setContentsMargins(8, 0, 8, 8);
  if (auto* parent_layout = parent ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr)
    parent_layout->addWidget(this, 1);
  SurfacePair card = surface(this);
  wrapper->addWidget(card.outer);
  QBoxLayout* body = box_of(card.inner);
  QWidget* head = make_box(card.inner, false);
  box_of(head)->addWidget(make_text(head, "執行進度", 13, true, TEXT));
  box_of(head)->addStretch(1);
  label_ = make_text(head, "準備中…", 11, false, TEXT_MUTED);
  label_->setObjectName(QStringLiteral("progressLabel"));
  box_of(head)->addWidget(label_);
  body->addWidget(head);
  bar_ = new QProgressBar(card.inner);
  bar_->setObjectName(QStringLiteral("progressBar"));
  // No text is drawn on the bar; its purpose is spoken instead.
  set_accessible_name(bar_, "執行進度");
  bar_->setTextVisible(false);
  bar_->setMinimumWidth(720);
  body->addWidget(bar_);
  log_ = new QPlainTextEdit(card.inner);
  log_->setObjectName(QStringLiteral("logView"));
  set_accessible_name(log_, "執行紀錄");
  log_->setReadOnly(true);
  style_log_widget(log_);
  // Keeps room for about twenty lines when the page is short of height; the stretch below lets the
  // log grow beyond that.
  log_->setMinimumHeight(QFontMetrics(log_->font()).lineSpacing() * 20);
  body->addWidget(log_, 1);
  // Runs last because it needs both label and bar. With a total of 0 it replaces the "準備中…" text
  // at once.
  update_progress(0, total);
}

void ExecutionPanel::append_log(const std::string& text) {
  log_->appendPlainText(qs(text));
  // Follows the newest line on each append, even when the member has scrolled up to read an older
  // one.
  log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

void ExecutionPanel::update_progress(int current, int total) {
  // Returns before touching the bar: a maximum of 0 would turn it into Qt's endless busy
  // animation.
  if (total <= 0) {
    set_text(label_, "無待處理項目");
    return;
  }
  // The maximum goes first because QProgressBar ignores a value outside its range: after a run of
  // 5, a value of 150 would be lost if it were set before the maximum of 200.
  bar_->setMaximum(total);
  // Only the bar is clamped; the label shows the numbers as given. A call with 7 of 5 fills the
  // bar and reads "7 / 5".
  bar_->setValue(std::clamp(current, 0, total));
  set_text(label_, std::to_string(current) + " / " + std::to_string(total));
}

}  // namespace kestrano::app
