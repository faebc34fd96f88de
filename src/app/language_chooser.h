#pragma once
#include <QDialog>
#include <filesystem>
#include <string>

class QPushButton;

namespace kestrano::app {

// The first-run language chooser: a small window of its own, shown before the main window.
// A click on a language, closing the window or Escape (the pre-selected language) is the
// choice; it is saved as app.language and made current.
class LanguageChooser : public QDialog {
 public:
  LanguageChooser(std::filesystem::path config_path, std::string preselected);

  const std::string& preselected() const { return preselected_; }
  const std::string& chosen() const { return chosen_; }
  QPushButton* button_for(const std::string& code) const;

  void choose(const std::string& code);
  void reject() override;

 private:
  std::filesystem::path config_path_;
  std::string preselected_;
  std::string chosen_;
};

// Shows the chooser with the system language pre-selected and waits for the choice.
std::string prompt_for_startup_language(const std::filesystem::path& config_path);

// The start-up language step: the saved language, or the chooser when none is saved; the
// result is made current and returned. A failure is logged and leaves the current locale.
std::string apply_startup_language(const std::filesystem::path& config_path);

}  // namespace kestrano::app
