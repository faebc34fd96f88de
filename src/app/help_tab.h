#pragma once
#include <QWidget>

namespace kestrano::app {

class PageHost;

// The dashboard's help tab: the quick guide chapter by chapter, each with its link to the
// full guide online, the help language and the set-up wizard again.
class HelpTab : public QWidget {
  Q_OBJECT

 public:
  HelpTab(PageHost& host, QWidget* parent);
};

}  // namespace kestrano::app
