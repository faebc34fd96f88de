#pragma once
#include <QComboBox>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/localize.h"

namespace kestrano::app {

// A drop-down whose value stays a source-language label (or a member's own name) while it
// shows the entries in the current language.
class LocalizedCombobox : public QComboBox, public Localizable {
 public:
  explicit LocalizedCombobox(QWidget* parent, std::vector<std::string> values = {},
                             std::vector<std::string> untranslated_values = {}, int width = 20);

  std::string get() const { return source_; }
  void set(const std::string& value);
  void set_values(std::vector<std::string> values);
  void set_untranslated_values(std::vector<std::string> values);
  const std::vector<std::string>& values() const { return values_; }

  // The text shown for a stored value.
  std::string label_of(const std::string& value) const;
  void refresh_language() override;

  // Called after the member picks or types a value, with the new source value.
  std::function<void(const std::string&)> on_change;

 private:
  void take_shown_text(const QString& shown);

  std::vector<std::string> values_;
  std::set<std::string> untranslated_;
  std::string source_;
  int min_width_;
  bool syncing_ = false;
};

}  // namespace kestrano::app
