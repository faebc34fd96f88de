#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "portal/outcome.h"
#include "portal/session.h"

namespace kestrano::portal {

// The one way a value goes into a portal form: named fields, dates, check boxes, dialog
// buttons, MUI drop-downs and dashboard card openers. Every value put in is read back.
class FormFiller {
 public:
  explicit FormFiller(Session& session) : session_(session) {}

  // `value`'s text form is typed (null: empty). True only when the field reads back exactly it.
  bool replace_element_value(const Element& element, const nlohmann::json& value,
                             const std::string& field_label = "欄位", int attempts = 3);
  bool fill_named(const std::string& tag, const std::string& name, const nlohmann::json& value);
  bool replace_date_element_value(const Element& element, const std::string& date_text,
                                  const std::string& field_label = "一對一日期");
  struct NamedValue {
    std::string tag, name;
    nlohmann::json expected;
  };
  // The reason names every field that does not hold its expected value.
  Outcome verify_named_values(const std::vector<NamedValue>& fields, const std::string& form_label);
  bool set_named_checkbox(const std::string& name, bool checked);
  bool click_modal_button_by_text(const std::string& text);
  std::optional<Element> mui_combobox(std::size_t index);
  bool select_in_mui(const Element& combobox, const std::string& wanted);
  std::optional<Element> click_visible(const Locators& locators);
  bool click_radio(const std::string& name, const std::string& value);
  // Native click, repeated once as a script click when the native one raises.
  void click_element(const Element& element);
  // nullopt: no cards at all; ok: the opener was clicked; otherwise cards exist but no clear
  // opener could be clicked in time (the reason says so).
  std::optional<Outcome> open_dashboard_card(const std::vector<std::string>& titles,
                                             double timeout_s = 8);

 private:
  std::optional<Element> card_opener(const std::vector<std::string>& titles);
  // The visible, enabled options of the open list equal to the wanted name (match text), else
  // those it names by whole words; none while the list is still moving into place.
  std::optional<std::vector<std::pair<Element, std::string>>> matching_options(
      const std::string& wanted);
  // Clicks a field before typing; when something else would take the click, focuses it.
  void click_or_focus(webdriver::Input& input, const Element& element);
  // Select-all and Backspace, then (unless that emptied it) WebDriver clear and the script
  // reset; returns what the field holds afterwards. focus_seen: the emptied field was seen
  // holding the focus at the read-back.
  std::string clear_field(webdriver::Input& input, const Element& element, bool& focus_seen);

  Session& session_;
};

}  // namespace kestrano::portal
