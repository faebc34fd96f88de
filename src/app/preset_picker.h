#pragma once
// Reusable contents as buttons, six to a page (three columns, two rows), with a page row when
// there is more than one page.
#include <QWidget>
#include <string>
#include <vector>

class QPushButton;

namespace kestrano::app {

struct PresetEntry {
  std::string label;       // a built-in preset's source label, or a saved record's own label
  std::string content;     // what applying it puts in
  std::string preset_key;  // a built-in preset's key; empty for a saved record
};

class PresetPicker : public QWidget {
  Q_OBJECT

 public:
  static constexpr int PAGE_SIZE = 6;
  explicit PresetPicker(QWidget* parent = nullptr);

  // Keeps the page shown, clamped to the last page.
  void set_entries(std::vector<PresetEntry> entries);
  int page() const { return page_; }
  int pages() const;
  void set_page(int page);

 signals:
  void applied(const QString& content, const QString& preset_key);

 private:
  // Pixels a member's label may take on its button before it is shortened.
  static constexpr int MEMBER_LABEL_WIDTH = 220;
  // A translated label wider than this takes more lines, so that three columns fit.
  static constexpr int LINE_WIDTH = 110;
  void render_();
  static void compact_(QPushButton* button);
  void set_member_label_(QPushButton* button, const std::string& label);
  void set_preset_label_(QPushButton* button, const std::string& source);

  std::vector<PresetEntry> entries_;
  int page_ = 0;
};

}  // namespace kestrano::app
