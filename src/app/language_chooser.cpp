#include "app/language_chooser.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "app/desktop_ui.h"
#include "app/localize.h"
#include "core/logging.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

// Arial where it exists with Chinese fallback (Windows, macOS); on Linux the interface font,
// whose Latin letters look alike and which has the Traditional Chinese glyphs.
QString chooser_font() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
  return QStringLiteral("Arial");
#else
  return platform_font();
#endif
}

QLabel* centred(QWidget* parent, const char* text, int points, bool bold, const char* color) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  // Style sheet fonts: the application's sheet would override a widget font.
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; font-family: "
                                      "\"%2\"; font-size: %3pt; font-weight: %4; }")
                           .arg(QString::fromLatin1(color), chooser_font())
                           .arg(points)
                           .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal")));
  return label;
}

}  // namespace

LanguageChooser::LanguageChooser(std::filesystem::path config_path, std::string preselected)
    : config_path_(std::move(config_path)), preselected_(std::move(preselected)) {
  setWindowTitle(QStringLiteral("Choose language / Piliin ang wika / 選擇語言"));
  setObjectName(QStringLiteral("languageChooser"));
  setStyleSheet(QStringLiteral(
      "QDialog#languageChooser { background: #F4F6F8; } QWidget#chooserPanel { background: "
      "#FFFFFF; } QPushButton { text-align: left; padding: 4px 14px; font-size: 13pt; "
      "background: #FFFFFF; color: #14233B; border: 1px solid #C7D1DE; } QPushButton:focus { "
      "border-color: #1769AA; } QPushButton:hover { background: #EEF3F8; }"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(14, 14, 14, 14);
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("chooserPanel"));
  panel->setAttribute(Qt::WA_StyledBackground, true);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(36, 30, 36, 30);
  layout->setSpacing(5);
  outer->addWidget(panel);
  layout->addWidget(centred(panel, "選擇介面語言\nChoose your language\nPiliin ang iyong wika", 18,
                            true, "#1C2733"));
  layout->addSpacing(8);
  layout->addWidget(centred(panel,
                            "You can change this later in the sign-in page and Help.\n"
                            "Maaari mo itong baguhin sa sign-in page at Gabay.\n"
                            "之後仍可在登入頁與使用說明中切換。",
                            10, false, "#5C6875"));
  layout->addSpacing(18);
  for (std::size_t i = 0; i < i18n::SUPPORTED_LOCALES.size(); ++i) {
    const std::string code(i18n::SUPPORTED_LOCALES[i]);
    const std::string name(i18n::LANGUAGE_NAMES[i]);
    const bool pre = code == preselected_;
    auto* button = new QPushButton(qs((pre ? "✓ " : "   ") + name), panel);
    button->setObjectName(qs("lang_" + code));
    // Spoken without the tick or the padding that line the names up.
    button->setAccessibleName(qs(name));
    button->setMinimumHeight(button->sizeHint().height() + 7);
    connect(button, &QPushButton::clicked, this, [this, code] { choose(code); });
    layout->addWidget(button);
    if (pre) button->setFocus();
  }
  layout->addStretch(1);
  ensurePolished();
  // 500 x 390, taller only where the fonts need it so that no line is cut.
  const int height = std::max(390, outer->totalHeightForWidth(500));
  setFixedSize(500, height);
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QSize size = screen->size();
    move(std::max(0, (size.width() - 500) / 2), std::max(0, (size.height() - height) / 2));
  }
}

QPushButton* LanguageChooser::button_for(const std::string& code) const {
  return findChild<QPushButton*>(qs("lang_" + code));
}

void LanguageChooser::choose(const std::string& code) {
  try {
    chosen_ = i18n::persist_language(config_path_, code);
  } catch (const std::exception& e) {
    // Unsaved: the language applies to this run and the chooser comes back next start.
    logging::get(logging::GUI)->warn("語言設定寫入失敗: {}", e.what());
    chosen_ = code;
  }
  i18n::set_locale(chosen_);
  done(QDialog::Accepted);
}

void LanguageChooser::reject() {
  choose(preselected_);
}

std::string prompt_for_startup_language(const std::filesystem::path& config_path) {
  LanguageChooser chooser(config_path, i18n::detect_system_locale());
  // Top-most from its first show, so that the first start never opens behind another window.
  // QWidget::setWindowFlag on a shown widget hides it, which would end exec() at once; the
  // native window's flags are changed instead, which leaves the dialog shown.
  chooser.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  chooser.show();
  chooser.raise();
  chooser.activateWindow();
  QTimer::singleShot(350, &chooser, [&chooser] {
    if (QWindow* window = chooser.windowHandle())
      window->setFlags(window->flags() & ~Qt::WindowStaysOnTopHint);
  });
  chooser.exec();
  return chooser.chosen().empty() ? chooser.preselected() : chooser.chosen();
}

std::string apply_startup_language(const std::filesystem::path& config_path) {
  try {
    if (auto saved = i18n::load_saved_language(config_path)) return i18n::set_locale(*saved);
    return i18n::set_locale(prompt_for_startup_language(config_path));
  } catch (const std::exception& e) {
    // The program starts anyway, in whatever language is current.
    logging::get(logging::GUI)->warn("介面語言設定失敗: {}", e.what());
    return i18n::get_locale();
  }
}

}  // namespace kestrano::app
