#pragma once
// The records the referral and one-to-one workspaces keep in config.yaml, as they are stored:
// templates, topics, cross-chapter partners and the plain lists around them.
#include <string>
#include <tuple>
#include <vector>

#include "core/config_store.h"
#include "portal/cross_chapter_match.h"

namespace kestrano::app {

// A record's member as text: strings as they are, anything else "".
std::string record_text(const ConfigMap& record, const char* key);
// The first `chars` characters of UTF-8 text.
std::string first_chars(const std::string& text, std::size_t chars);
// The strings of a list, in order; anything else gives an empty list.
std::vector<std::string> text_list(const ConfigMap& value);
ConfigMap to_config_list(const std::vector<std::string>& texts);

// A template is known by its label, or by its name line when it has none; a topic likewise
// by its label or its outline.
std::string template_label(const ConfigMap& record);
std::string topic_label(const ConfigMap& record);
// `record` in place of the first record of `list` whose label (by `label_of`) is `label`, or
// appended when there is none.
ConfigMap replace_or_append(const ConfigMap& list, const ConfigMap& record,
                            const std::string& label, std::string (*label_of)(const ConfigMap&));

// Two partner records with the same (name, company, chapter) are the same partner.
using PartnerKey = std::tuple<std::string, std::string, std::string>;
PartnerKey cross_partner_key(const ConfigMap& partner);
// A search result as it is saved: surname and given name filled from the name when the portal
// gave neither.
ConfigMap partner_record(const portal::CrossChapterResult& result);
// The saved partners without a second record of one key (a hand-edited list may hold two).
std::vector<ConfigMap> unique_partners(const ConfigMap& list);
// A location list with `location` (trimmed) added when it is new; unchanged for an empty one.
ConfigMap with_location(const ConfigMap& locations, const std::string& location);

}  // namespace kestrano::app
