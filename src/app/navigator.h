#pragma once
// The window's screens: one at a time in the page container, built on demand. A screen that
// is replaced goes a pass of the event loop later (the click that asked may still run in it).
#include <QObject>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>
#include <string>

class QDialog;
class QWidget;

namespace kestrano::app {

class Dashboard;
class PageHost;
class SignInScreen;
class TrafficLightSection;

class Navigator : public QObject {
  Q_OBJECT

 public:
  // Builds a workspace straight into `parent`: a styled tree moved in afterwards would be
  // re-styled widget by widget.
  using Builder = std::function<QWidget*(PageHost& host, QWidget* parent)>;

  Navigator(PageHost& host, QWidget* container, QObject* parent = nullptr);

  // `page` becomes the content; the old one goes.
  void show(QWidget* page);
  QWidget* current() const { return current_; }
  // The page container the screens live in.
  QWidget* container() const { return container_; }
  SignInScreen* show_sign_in();
  Dashboard* show_dashboard();
  // The dashboard or the sign-in screen when it is the current screen, else null.
  Dashboard* dashboard() const;
  SignInScreen* sign_in_screen() const;
  // The traffic tab of the current dashboard; null without one.
  TrafficLightSection* traffic_light() const;

  // Task workspaces by key ("thank_you", "referral", "one_to_one").
  void register_workspace(const std::string& key, Builder build);
  bool has_workspace(const std::string& key) const;
  // Builds and shows it; null when there is none.
  QWidget* open_workspace(const std::string& key);

  void select_main_tab(const std::string& key);
  QWidget* main_tab(const std::string& key) const;

  void show_setup_wizard(bool force);
  QDialog* setup_wizard() const { return wizard_; }

 signals:
  void page_changed(QWidget* page);
  void signed_in(const QString& note);

 private:
  void clear_();

  PageHost& host_;
  QWidget* container_;
  QPointer<QWidget> current_;
  QPointer<QDialog> wizard_;
  std::map<std::string, Builder> workspaces_;
};

}  // namespace kestrano::app
