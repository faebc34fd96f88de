#pragma once
// A desktop session that ends, or a `kill`, must not leave the member's Chrome running: the
// termination signals end the event loop the same way as closing the window, so start-up's
// shutdown closes the browser.
#include <QCoreApplication>

namespace kestrano::app {

// Makes SIGTERM, SIGINT and SIGHUP quit `application`'s event loop (POSIX; elsewhere nothing).
// Returns false when the signals could not be taken over; the program then keeps the default.
bool quit_on_termination_signals(QCoreApplication& application);

// Whether such a signal has arrived. A dialog's own event loop (the first-run language chooser)
// ends on it as well, and the event loop that start-up enters next would not know.
bool termination_requested(const QCoreApplication& application);

}  // namespace kestrano::app
