/*
 * Builds a single row with the version and an update or practice link on the left, and help and
 * download on the right. The links hold no state of their own: their actions go through the
 * PageHost, or the practice simulator it supplies, so both must outlive the bar.
 */
#include "app/links_bar.h"

#include <QBoxLayout>
#include <QLabel>

#include "app/desktop_ui.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/practice_simulator.h"
#include "app/settings.h"
#include "app/widgets.h"
#include "core/version.h"
#include "i18n/translator.h"

namespace kestrano::app {

using namespace palette;

LinksBar::LinksBar(PageHost& host, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("linksBar"));
  set_role(this, "App");
  // A QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground, true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(12);
  QLabel* version = make_text(this, std::string("v") + CURRENT_VERSION, 11, false, TEXT_SOFT);
  version->setObjectName(QStringLiteral("versionLabel"));
  row->addWidget(version);
  // Decided once, while the bar is built; a practice run starting later would need a new bar.
  if (PracticeSimulator* practice = host.practice()) {
    // A practice run never asks the vendor for updates; it can start its portal afresh.
    auto* reset = new LinkButton(this, "重設練習資料", BLUE, 11, [&host, practice] {
      std::string error;
      if (practice->reset_data(error))
        host.show_box(BoxKind::Information, "重設練習資料", "練習資料已重設。");
      else
        host.show_box(BoxKind::Error, "重設練習資料",
                      i18n::tr_format("重設練習資料失敗: {e}", {{"e", error}}));
    });
    reset->setObjectName(QStringLiteral("resetPracticeLink"));
    row->addWidget(reset);
  } else {
    auto* check = new LinkButton(this, "檢查更新", BLUE, 11, [&host] { host.check_for_update(); });
    check->setObjectName(QStringLiteral("checkUpdateLink"));
    row->addWidget(check);
  }
  row->addStretch(1);
  auto* help = new LinkButton(this, "使用說明", BLUE, 11, [&host] { host.open_help_page(""); });
  help->setObjectName(QStringLiteral("helpLink"));
  row->addWidget(help);
  // The base address is read inside the action, so a changed setting applies without rebuilding
  // the bar. DOWNLOAD_PATH brings its own leading slash.
  auto* download = new LinkButton(this, "下載最新版", GREEN, 11, [&host] {
    host.open_url(host.settings().vendor_base_url() + DOWNLOAD_PATH);
  });
  download->setObjectName(QStringLiteral("downloadLink"));
  row->addWidget(download);
}

}  // namespace kestrano::app
