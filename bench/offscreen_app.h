#pragma once
// The desktop benchmarks' one QApplication, on the offscreen platform with the program's style.
#include <QApplication>

#include <cstdlib>

#include "app/desktop_ui.h"

namespace kestrano::bench {

inline QApplication& offscreen_application() {
  static int argc = 1;
  static char name[] = "kestrano_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto* a = new QApplication(argc, argv);
    app::configure_desktop_style(*a);
    return a;
  }();
  return *app;
}

}  // namespace kestrano::bench
