/*
 * Swaps whole screens in one container and remembers which one is current. Sign-in, dashboard and
 * registered workspaces are built new with the container as parent and then take the same show
 * step, which clears the layout, inserts the page and reports the change. The typed getters cast
 * the current page, so they give null while another kind of screen is up.
 */
#include "app/navigator.h"

#include <QBoxLayout>
#include <QDialog>
#include <QTimer>

#include "app/dashboard.h"
#include "app/page_host.h"
#include "app/settings.h"
#include "app/setup_wizard.h"
#include "app/sign_in_screen.h"

namespace kestrano::app {

Navigator::Navigator(PageHost& host, QWidget* container, QObject* parent)
    : QObject(parent), host_(host), container_(container) {}

void Navigator::clear_() {
  QLayout* layout = container_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Later: the click that asked for the new screen may still be running in it. A pass of
      // the event loop later still, so that tearing down the old screen and showing the new one
      // are two short stretches of the GUI thread rather than one long one.
      widget->hide();
      QTimer::singleShot(0, widget, &QObject::deleteLater);
    }
    // takeAt hands over the layout item, which does not own its widget, so the item can go at
    // once.
    delete item;
  }
  if (wizard_) wizard_->close();
}

void Navigator::show(QWidget* page) {
  clear_();
  if (page->parentWidget() != container_) page->setParent(container_);
  // The container must carry a QBoxLayout, since the page is added with a stretch of 1.
  qobject_cast<QBoxLayout*>(container_->layout())->addWidget(page, 1);
  page->show();
  current_ = page;
  // Emitted last, so a listener that asks for the current page gets the new one.
  emit page_changed(page);
}

SignInScreen* Navigator::show_sign_in() {
  auto* screen = new SignInScreen(host_, container_);
  connect(screen, &SignInScreen::signed_in, this, &Navigator::signed_in);
  show(screen);
  return screen;
}

Dashboard* Navigator::show_dashboard() {
  auto* dashboard = new Dashboard(host_, container_);
  show(dashboard);
  return dashboard;
}

Dashboard* Navigator::dashboard() const {
  return qobject_cast<Dashboard*>(current_.data());
}

SignInScreen* Navigator::sign_in_screen() const {
  return qobject_cast<SignInScreen*>(current_.data());
}

TrafficLightSection* Navigator::traffic_light() const {
  Dashboard* d = dashboard();
  return d != nullptr ? d->traffic_light() : nullptr;
}

void Navigator::register_workspace(const std::string& key, Builder build) {
  workspaces_[key] = std::move(build);
}

bool Navigator::has_workspace(const std::string& key) const {
  const auto it = workspaces_.find(key);
  // A key registered with an empty builder counts as missing, so open_workspace never calls an
  // empty function.
  return it != workspaces_.end() && it->second;
}

QWidget* Navigator::open_workspace(const std::string& key) {
  if (!has_workspace(key)) return nullptr;
  QWidget* page = workspaces_.at(key)(host_, container_);
  show(page);
  return page;
}

void Navigator::select_main_tab(const std::string& key) {
  if (Dashboard* d = dashboard()) d->select_main_tab(key);
}

QWidget* Navigator::main_tab(const std::string& key) const {
  Dashboard* d = dashboard();
  return d != nullptr ? d->main_tab(key) : nullptr;
}

// `force` skips only the check for a finished wizard; one that still exists is raised, not
// doubled.
void Navigator::show_setup_wizard(bool force) {
  if (!force && host_.settings().wizard_done()) return;
  if (wizard_) {
    wizard_->raise();
    return;
  }
  auto* wizard = new SetupWizard(host_, host_.window());
  wizard_ = wizard;
  wizard->show();
}

}  // namespace kestrano::app
