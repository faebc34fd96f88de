#pragma once
// The sign-in screen: the brand panel, the form with its remember boxes, and the manual
// sign-in. The automatic sign-in at start shows its progress here too.
#include <QPointer>
#include <QWidget>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrano::app {

class PageHost;

class SignInScreen : public QWidget {
  Q_OBJECT

 public:
  explicit SignInScreen(PageHost& host, QWidget* parent = nullptr);

  void on_login_click();

 signals:
  // The portal took the typed account; `note` says what could not be remembered ("" when
  // everything was), for the dashboard to show once.
  void signed_in(const QString& note);

 private:
  QWidget* build_brand_panel_();
  QWidget* build_form_();
  void set_status_(const std::string& text, const char* color);
  void show_note_(const std::string& note);
  void remember_email_(const std::string& typed, std::string& note);
  void apply_remember_boxes_(const std::string& email);
  std::string remember_password_(const std::string& email, const std::string& password);
  void on_auto_sign_in_changed_(bool running);

  PageHost& host_;
  QPointer<QLineEdit> email_edit_;
  QPointer<QLineEdit> password_edit_;
  QPointer<QCheckBox> remember_email_check_;
  QPointer<QCheckBox> remember_password_check_;
  QPointer<QCheckBox> auto_login_check_;
  QPointer<QLabel> status_;
  QPointer<QLabel> note_;
  QPointer<QPushButton> button_;
};

}  // namespace kestrano::app
