#pragma once
// Pure reads of the form primitives, each one page script: the portal keeps hidden copies of
// its forms and a Select's options number in the dozens, so asking the driver element by
// element costs a round trip per element.
#include <optional>
#include <string>
#include <vector>

#include "portal/session.h"

namespace kestrano::portal::form_reads {

// The first visible `tag` element whose name attribute is `name`, in document order.
std::optional<Element> first_visible_named(Session& session, const std::string& tag,
                                           const std::string& name);

struct NamedField {
  std::string tag, name;
};
// The current value of each field's first visible element, in the order given; none where the
// field has no visible element.
std::vector<std::optional<std::string>> named_values(Session& session,
                                                     const std::vector<NamedField>& fields);

// The visible MUI Select comboboxes, in document order.
std::vector<Element> visible_comboboxes(Session& session);
// True when an option list is shown.
bool option_list_shown(Session& session);
// True while an option list is in the page and not hidden, fading out included.
bool option_list_present(Session& session);

struct ListOption {
  Element element;
  std::string text;  // as shown
};
// The visible and enabled options of the open lists, in document order; none while a list is
// still moving into place.
std::optional<std::vector<ListOption>> visible_options(Session& session);

}  // namespace kestrano::portal::form_reads
