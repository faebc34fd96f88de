/*
 * Pumps the Qt event loop from the calling thread until a screen is ready, composes the picture of
 * a window with its popup, and runs an action from inside a modal window's own loop.
 */
#include "app/gallery_support.h"

#include <QApplication>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace kestrano::app {

void settle_until(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
}

QPixmap grab_with_popup(QWidget* window, QWidget* popup) {
  QPixmap picture = window->grab();
  if (popup == nullptr || !popup->isVisible()) return picture;
  QPainter painter(&picture);
  // Both origins are taken in global coordinates, so their difference is the popup's place inside
  // the window's picture: a popup at (340, 260) over a window at (300, 200) is drawn at (40, 60).
  painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                     popup->grab());
  return picture;
}

void while_modal_open(const char* name, const std::function<void(QWidget*)>& act,
                      const std::function<void()>& open) {
  const QString wanted = QString::fromLatin1(name);
  // Polled from inside the modal window's own event loop.
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, wanted, act] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() != wanted || !window->isVisible()) continue;
      poll->stop();
      act(window);
      return;
    }
  });
  poll->start();
  open();
  delete poll;
}

}  // namespace kestrano::app
