/*
 * Reads and rebuilds the records the workspaces store in the configuration. A member that is
 * absent or not a string reads as empty text, and labels and partner identity are both built on
 * that reading. The list functions return a new list and leave their arguments as they were, so a
 * change lasts only if the caller stores the result.
 */
#include "app/workspace_records.h"

#include <set>

#include "core/text.h"

namespace kestrano::app {
namespace {

// Code points U+4E00..U+9FFF, as UTF-8, and how many there are in `text`; -1 when any other
// character is there.
int ideograph_count(const std::string& text) {
  int count = 0;
  // Each code point in the accepted range takes exactly three bytes in UTF-8, hence the step of
  // three.
  for (std::size_t i = 0; i < text.size(); i += 3) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A lead byte of the form 1110xxxx announces three bytes; the second test stops a cut-off text
    // before the bytes past its end are read.
    if ((c & 0xF0) != 0xE0 || i + 2 >= text.size()) return -1;
    // The bytes E4 B8 80 give 0x4000 + 0xE00 + 0 = 0x4E00, the lowest code point accepted.
    const unsigned cp = ((c & 0x0Fu) << 12) |
                        ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                        (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
    if (cp < 0x4E00 || cp > 0x9FFF) return -1;
    ++count;
  }
  return count;
}

}  // namespace

std::string record_text(const ConfigMap& record, const char* key) {
  if (!record.is_object()) return "";
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string first_chars(const std::string& text, std::size_t chars) {
  std::size_t seen = 0;
  // Bytes of the form 10xxxxxx continue a character, so only lead bytes are counted and the cut
  // never splits one. For "王小明" and 1, the second lead byte, at index 3, finds `seen` at 1 and the
  // first three bytes are returned.
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == chars)
      return text.substr(0, i);
  return text;
}

std::vector<std::string> text_list(const ConfigMap& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& item : value)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

ConfigMap to_config_list(const std::vector<std::string>& texts) {
  ConfigMap list = ConfigMap::array();
  for (const std::string& text : texts) list.push_back(text);
  return list;
}

std::string template_label(const ConfigMap& record) {
  const std::string label = record_text(record, "label");
  return label.empty() ? record_text(record, "referral_name") : label;
}

std::string topic_label(const ConfigMap& record) {
  const std::string label = record_text(record, "label");
  return label.empty() ? record_text(record, "topic") : label;
}

// `label` is the one to look for and may differ from the record's own, so a renamed record can
// take the place of its old entry. A `list` that is not an array counts as empty.
ConfigMap replace_or_append(const ConfigMap& list, const ConfigMap& record,
                            const std::string& label, std::string (*label_of)(const ConfigMap&)) {
  ConfigMap out = list.is_array() ? list : ConfigMap::array();
  for (auto& existing : out) {
    if (label_of(existing) == label) {
      existing = record;
      return out;
    }
  }
  out.push_back(record);
  return out;
}

PartnerKey cross_partner_key(const ConfigMap& partner) {
  return {record_text(partner, "name"), record_text(partner, "company"),
          record_text(partner, "chapter")};
}

ConfigMap partner_record(const portal::CrossChapterResult& result) {
  ConfigMap record = portal::to_json(result);
  // One of the two parts is enough to keep the portal's own split, even if the other is empty.
  if (!result.last_name.empty() || !result.first_name.empty()) return record;
  const std::string name = core::text::trim(result.name);
  std::string last, first;
  if (name.find(' ') != std::string::npos) {
    std::vector<std::string> words;
    // Repeated spaces give empty pieces, which are skipped: "Chen Mei  Ling" becomes last "Chen"
    // and first "Mei Ling".
    for (const std::string& word : core::text::split(name, ' '))
      if (!word.empty()) words.push_back(word);
    last = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) first += (i > 1 ? " " : "") + words[i];
  } else if (ideograph_count(name) >= 2) {
    // The first ideograph becomes the surname and the rest the given name: "王小明" gives "王" and
    // "小明". The size used for the cut is in bytes, not characters.
    last = first_chars(name, 1);
    first = name.substr(last.size());
  } else {
    // A single word in another script, or a lone ideograph, goes whole into the given name and the
    // surname stays empty.
    first = name;
  }
  record["last_name"] = last;
  record["first_name"] = first;
  return record;
}

std::vector<ConfigMap> unique_partners(const ConfigMap& list) {
  std::vector<ConfigMap> out;
  std::set<PartnerKey> seen;
  if (!list.is_array()) return out;
  // The first record of a key wins and the order is kept. Records with none of the three texts
  // share one empty key, so just the first of them stays.
  for (const auto& partner : list)
    if (partner.is_object() && seen.insert(cross_partner_key(partner)).second)
      out.push_back(partner);
  return out;
}

ConfigMap with_location(const ConfigMap& locations, const std::string& location) {
  ConfigMap out = locations.is_array() ? locations : ConfigMap::array();
  const std::string trimmed = core::text::trim(location);
  if (trimmed.empty()) return out;
  // Only the new text is trimmed; stored entries are compared as they stand.
  for (const auto& known : out)
    if (known.is_string() && known.get<std::string>() == trimmed) return out;
  out.push_back(trimmed);
  return out;
}

}  // namespace kestrano::app
