#pragma once
#include <QDialog>

namespace kestrano::app {

class PageHost;

// The set-up wizard: three steps, each of them skippable; finishing or skipping records it
// for the member, closing the window does not.
class SetupWizard : public QDialog {
  Q_OBJECT

 public:
  SetupWizard(PageHost& host, QWidget* parent);

  // Records that the member went through it and closes it.
  void finish();

 private:
  PageHost& host_;
};

}  // namespace kestrano::app
