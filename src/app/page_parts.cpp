// Page parts shared by every task screen: header, surfaces, execution panel, brand mark.
#include <QBoxLayout>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "app/bni_app.h"
#include "app/desktop_ui.h"
#include "app/palette.h"
#include "app/widgets.h"

namespace kestrano::app {
namespace {

using namespace palette;

// The word mark and its green lamp, painted so that it stays sharp at every scale.
class BrandLogo : public QWidget {
 public:
  BrandLogo(QWidget* parent, double scale, QColor background, bool light)
      : QWidget(parent), scale_(scale), background_(background), light_(light) {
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
    for (; points > 6; --points) {
      font.setPointSize(points);
      text_width = QFontMetrics(font).horizontalAdvance(QStringLiteral("Kestrano"));
      if (text_width + gap + 2 * radius + 2 <= width()) break;
    }
    font.setPointSize(points);
    text_width = QFontMetrics(font).horizontalAdvance(QStringLiteral("Kestrano"));
    p.setFont(font);
    p.setPen(light_ ? QColor(SURFACE) : QColor(BRAND));
    p.drawText(QRect(0, 0, text_width + 2, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Kestrano"));
    const int cx = std::min(text_width + gap + radius, width() - radius - 2);
    const int cy = height() / 2;
    p.setPen(QPen(QColor(GREEN_HOVER), 2));
    p.setBrush(QColor(GREEN));
    p.drawEllipse(QPoint(cx, cy), radius, radius);
    const int dot = std::max(3, static_cast<int>(4 * scale_));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#81D6A8"));
    p.drawEllipse(cx - radius + 4, cy - radius + 4, dot, dot);
  }

 private:
  double scale_;
  QColor background_;
  bool light_;
};

}  // namespace

void BNIApp::clear() {
  QLayout* layout = container->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Later: the click that asked for the new screen may still be running in it. A pass of
      // the event loop later still, so that tearing down the old screen and showing the new one
      // are two short stretches of the GUI thread rather than one long one.
      widget->hide();
      QTimer::singleShot(0, widget, &QObject::deleteLater);
    }
    delete item;
  }
  if (wizard_) wizard_->close();
}

QWidget* BNIApp::build_page_header(QWidget* parent, const std::string& eyebrow,
                                    const std::string& title, const std::string& subtitle,
                                    std::function<void()> back, const std::string& action_text,
                                    std::function<void()> action) {
  QWidget* header = make_box(parent, false, 0, 0, 14, "App");
  header->setContentsMargins(8, 4, 8, 18);
  QBoxLayout* row = box_of(header);
  if (back) {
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
  row->addWidget(text, 1);
  if (!action_text.empty() && action) {
    QPushButton* action_button = make_button(header, action_text, "Big", std::move(action));
    action_button->setObjectName(QStringLiteral("pageActionButton"));
    row->addWidget(action_button, 0, Qt::AlignTop);
  }
  row->addWidget(build_language_switcher_(header), 0, Qt::AlignTop);
  return header;
}

BNIApp::SurfacePair BNIApp::surface(QWidget* parent, int pad_x, int pad_y, const char* border) {
  auto* outer = new QFrame(parent);
  outer->setObjectName(QStringLiteral("surface"));
  outer->setStyleSheet(QStringLiteral("QFrame#surface { background: %1; border: 1px solid %2; }")
                           .arg(SURFACE, border != nullptr ? border : BORDER));
  auto* outer_layout = new QVBoxLayout(outer);
  outer_layout->setContentsMargins(1, 1, 1, 1);
  QWidget* inner = make_box(outer, true, pad_x, pad_y, 10, "Surface");
  outer_layout->addWidget(inner);
  return {outer, inner};
}

void BNIApp::style_log_widget_(QPlainTextEdit* widget) {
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

QWidget* BNIApp::build_execution_panel(QWidget* parent, int total) {
  QWidget* wrapper = make_box(parent, true);
  wrapper->setContentsMargins(8, 0, 8, 8);
  if (auto* parent_layout = qobject_cast<QBoxLayout*>(parent->layout()))
    parent_layout->addWidget(wrapper, 1);
  SurfacePair card = surface(wrapper);
  box_of(wrapper)->addWidget(card.outer);
  QBoxLayout* body = box_of(card.inner);
  QWidget* head = make_box(card.inner, false);
  box_of(head)->addWidget(make_text(head, "執行進度", 13, true, TEXT));
  box_of(head)->addStretch(1);
  progress_label_ = make_text(head, "準備中…", 11, false, TEXT_MUTED);
  progress_label_->setObjectName(QStringLiteral("progressLabel"));
  box_of(head)->addWidget(progress_label_);
  body->addWidget(head);
  progress_ = new QProgressBar(card.inner);
  progress_->setObjectName(QStringLiteral("progressBar"));
  // No text is drawn on the bar; its purpose is spoken instead.
  set_accessible_name(progress_, "執行進度");
  progress_->setTextVisible(false);
  progress_->setMinimumWidth(720);
  body->addWidget(progress_);
  log_widget_ = new QPlainTextEdit(card.inner);
  log_widget_->setObjectName(QStringLiteral("logView"));
  set_accessible_name(log_widget_, "執行紀錄");
  log_widget_->setReadOnly(true);
  style_log_widget_(log_widget_);
  log_widget_->setMinimumHeight(QFontMetrics(log_widget_->font()).lineSpacing() * 20);
  body->addWidget(log_widget_, 1);
  update_progress(0, total);
  return card.inner;
}

void BNIApp::append_log(const std::string& text) {
  append_log_to(execution_panel(), text);
}

void BNIApp::update_progress(int current, int total) {
  update_progress_of(execution_panel(), current, total);
}

void BNIApp::append_log_to(const ExecutionPanel& panel, const std::string& text) {
  if (!panel.log) return;
  panel.log->appendPlainText(qs(text));
  panel.log->verticalScrollBar()->setValue(panel.log->verticalScrollBar()->maximum());
}

void BNIApp::update_progress_of(const ExecutionPanel& panel, int current, int total) {
  if (!panel.bar || !panel.label) return;
  if (total <= 0) {
    set_text(panel.label, "無待處理項目");
    return;
  }
  panel.bar->setMaximum(total);
  panel.bar->setValue(std::clamp(current, 0, total));
  set_text(panel.label, std::to_string(current) + " / " + std::to_string(total));
}

QWidget* BNIApp::draw_brand_logo_(QWidget* parent, double scale, const char* background,
                                  bool light_text) {
  return new BrandLogo(parent, scale, QColor(background != nullptr ? background : SURFACE),
                       light_text);
}

}  // namespace kestrano::app
