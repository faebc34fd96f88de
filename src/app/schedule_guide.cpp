/*
 * Builds a dialog that explains in three steps how to set up an automatic run. The constructor
 * does all the work: each entry of the line table becomes a label of its own, and the callback
 * from the caller lives on in the closure of the add button.
 */
#include "app/schedule_guide.h"

#include <QVBoxLayout>

#include "app/language_switcher.h"
#include "app/localize.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/widgets.h"

namespace kestrano::app {
namespace {

// Indented lines keep their indent; the rest of each line is its own source text.
constexpr const char* GUIDE_LINES[] = {
    "① 按右上「+ 新增排程」。",
    "",
    "② 設定要做的事:",
    "    • 任務:感謝函 / 批次開引薦 / 一對一",
    "    • 時間與星期:例如每週一 09:00",
    "",
    "③ 儲存後,只要程式有開著(或開背景模式),",
    "    時間到系統就會自動執行,不必手動點。",
    "",
    "💡 小提醒:",
    "    • 自動排程需要「記住密碼 + 自動登入」才能無人值守。",
    "    • 可用左側『背景模式』讓程式持續執行；電腦仍須開機並上線。",
};

}  // namespace

ScheduleGuide::ScheduleGuide(PageHost& host, std::function<void()> add_schedule)
    : QDialog(host.window()) {
  setObjectName(QStringLiteral("scheduleGuide"));
  setAttribute(Qt::WA_DeleteOnClose);
  set_title(this, "排程示範精靈");
  resize(680, 610);
  setMinimumSize(620, 560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 16);
  QWidget* top = make_box(this, false);
  box_of(top)->addWidget(make_text(top, "自動排程 3 步驟", 18, true, palette::TEXT));
  box_of(top)->addStretch(1);
  box_of(top)->addWidget(new LanguageSwitcher(host, top));
  layout->addWidget(top);
  for (const char* line : GUIDE_LINES) {
    const std::string text(line);
    // An empty line gives npos, and its label stays without text as a gap between the steps. Four
    // leading spaces give 4: the label is indented by four space widths and takes the text from
    // position 4 on.
    const std::size_t indent = text.find_first_not_of(' ');
    QLabel* label = make_text(this, "", 11, false, palette::TEXT, 600);
    if (indent != std::string::npos) {
      label->setIndent(static_cast<int>(indent) * label->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
      set_text(label, text.substr(indent));
    }
    layout->addWidget(label);
  }
  layout->addStretch(1);
  QWidget* buttons = make_box(this, false, 0, 0, 8);
  box_of(buttons)->addStretch(1);
  // close() comes first, so the guide is out of the way when the callback runs. WA_DeleteOnClose
  // only queues the deletion, so add_schedule can still be read after it.
  QPushButton* add = make_button(buttons, "馬上新增一筆排程", "Big", [this, add_schedule] {
    close();
    if (add_schedule) add_schedule();
  });
  add->setObjectName(QStringLiteral("guideAddButton"));
  QPushButton* close_button = make_button(buttons, "關閉", nullptr, [this] { close(); });
  close_button->setObjectName(QStringLiteral("closeButton"));
  box_of(buttons)->addWidget(add);
  box_of(buttons)->addWidget(close_button);
  layout->addWidget(buttons);
}

}  // namespace kestrano::app
