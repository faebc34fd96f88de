// The date field's calendar on the offscreen platform: one month turn ("▶") of an open
// calendar, laid out and repainted (goal < 10 ms).
#include <benchmark/benchmark.h>

#include "offscreen_app.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "app/calendar_popup.h"
#include "app/date_field.h"

namespace {

using namespace kestrano;

void BM_CalendarMonthTurn(benchmark::State& state) {
  bench::offscreen_application();
  QWidget window;
  auto* field = new app::DateField(&window, 14, true);
  field->set_text("03/03/2025、18/03/2025、02/04/2025");
  window.resize(480, 120);
  window.show();
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh calendar each time: the first turn after opening is the one a member waits for.
    app::CalendarPopup* popup = field->open_calendar();
    QApplication::processEvents();
    auto* next = popup->findChild<QPushButton*>(QStringLiteral("calendarNextMonth"));
    state.ResumeTiming();
    next->click();
    QApplication::processEvents();
    popup->repaint();
    state.PauseTiming();
    delete popup;
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CalendarMonthTurn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
