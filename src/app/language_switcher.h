#pragma once
#include <QWidget>
#include <string>

namespace kestrano::app {

class PageHost;

// A caption and a drop-down of the interface languages; a choice switches the whole program
// at once. The drop-down is spoken by the caption's name, not by the language it shows.
class LanguageSwitcher : public QWidget {
  Q_OBJECT

 public:
  LanguageSwitcher(PageHost& host, QWidget* parent, const std::string& caption = "語言",
                   const char* name = "languageSwitcher");
};

}  // namespace kestrano::app
