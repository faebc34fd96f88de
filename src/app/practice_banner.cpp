/*
 * Builds the amber label that tells the member nothing is sent to BNI during a practice run.
 */
#include "app/practice_banner.h"

#include <QLabel>

#include "app/localize.h"
#include "app/palette.h"

namespace kestrano::app {

QWidget* practice_banner(QWidget* parent) {
  auto* banner = new QLabel(parent);
  banner->setObjectName(QStringLiteral("practiceBanner"));
  banner->setAlignment(Qt::AlignCenter);
  banner->setWordWrap(true);
  // One line tall; the screen below takes the rest.
  banner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // The selector matches the object name set above, so both must change together. AMBER fills %2
  // twice, for the text and the bottom border.
  banner->setStyleSheet(QStringLiteral("QLabel#practiceBanner { background: %1; color: %2; "
                                       "font-size: 12pt; font-weight: bold; padding: 6px; "
                                       "border-bottom: 1px solid %2; }")
                            .arg(palette::AMBER_SOFT, palette::AMBER));
  set_text(banner, "練習模式：不會送出任何資料到 BNI");
  return banner;
}

}  // namespace kestrano::app
