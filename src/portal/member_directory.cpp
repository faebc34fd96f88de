// Member names from the forms' drop-downs and the member's identity from the dashboard.
#include "portal/member_directory.h"

#include <regex>

#include "core/text.h"
#include "portal/form_locators.h"

namespace kestrano::portal {

using nlohmann::json;

namespace {

// Reads names out of the live page through small scripts and element lookups. For a member list,
// the form must already be open: its first visible drop-down is clicked, the list is awaited, the
// option texts are copied and Escape is sent. For the identity, the dashboard is loaded, button
// texts are filtered by a name rule and a script looks for a chapter text. Standard exceptions are
// logged in the public methods and turned into empty results, so callers must treat empty as "not
// read".
constexpr const char* kOptions =
    "return Array.from(document.querySelectorAll(\"ul[role='listbox'] li[role='option']\"))"
    ".map((o) => (o.innerText || o.textContent || '').trim());";

// A list that stays in the document but is not rendered has no client rectangles, so its mere
// presence does not count as open.
constexpr const char* kListOpen = R"JS(
return Array.from(document.querySelectorAll("ul[role='listbox']"))
  .some((l) => l.getClientRects().length > 0);
)JS";

// Text nodes that read as a chapter, whose parent has a size.
constexpr const char* kChapterTexts = R"JS(
const re = /^[\u4E00-\u9FFF]{1,8}\s*[-－—]\s*[A-Za-z][A-Za-z\s]+$/;
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let n = walker.nextNode(); n; n = walker.nextNode()) {
  const t = n.textContent.replace(/\s+/g, ' ').trim();
  if (!re.test(t) || !n.parentElement) continue;
  const r = n.parentElement.getBoundingClientRect();
  if (r.width > 0 || r.height > 0) return t;
}
return '';
)JS";

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "中文" is six bytes but two
// characters.
std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// The tests run from refusal to acceptance, so an excluded word wins even over a bracket. "中文名
// Amy" passes through its blank and non-Latin characters, while "John Smith" is refused because
// plain Latin words look like any button label.
bool is_identity_name_text(const std::string& raw) {
  const std::string text = core::text::trim(raw);
  const std::size_t length = code_points(text);
  if (length < 4 || length > 30) return false;
  for (const char* word : IDENTITY_EXCLUDED_WORDS)
    if (text.find(word) != std::string::npos) return false;
  if (text.find('(') != std::string::npos || text.find("（") != std::string::npos) return true;
  if (text.find(' ') == std::string::npos) return false;
  std::string rest;
  for (char c : text)
    if (c != ' ' && c != '(' && c != ')') rest += c;
  // Bytes of multi-byte characters fall outside both ranges, so a single Chinese character, digit
  // or punctuation mark is enough to pass.
  const bool letters_only = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  return !letters_only;
}

// The pattern finds the dash and Latin tail, and what precedes it is decoded by hand. std::regex
// works on single bytes here, so the wide dashes are alternatives rather than members of a bracket
// class, which would split them.
bool is_chapter_text(const std::string& raw) {
  // The same rule as the page script, for the text it hands back.
  static const std::regex latin(R"(\s*(-|－|—)\s*[A-Za-z][A-Za-z\s]+$)");
  const std::string text = core::text::trim(raw);
  std::smatch m;
  if (!std::regex_search(text, m, latin)) return false;
  const std::string han = text.substr(0, static_cast<std::size_t>(m.position(0)));
  if (han.empty()) return false;
  std::size_t count = 0;
  for (std::size_t i = 0; i < han.size();) {
    const unsigned char c = static_cast<unsigned char>(han[i]);
    // Ideographs in the accepted range all take three bytes with a lead of 1110xxxx. The bounds
    // test comes before the two following bytes are read.
    if ((c & 0xF0) != 0xE0 || i + 2 >= han.size()) return false;
    // For 中 the bytes E4 B8 AD give 0x4000 | 0x0E00 | 0x2D = 0x4E2D.
    const unsigned cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(han[i + 1]) & 0x3Fu) << 6) |
                        (static_cast<unsigned char>(han[i + 2]) & 0x3Fu);
    if (cp < 0x4E00 || cp > 0x9FFF) return false;
    i += 3;
    ++count;
  }
  return count >= 1 && count <= 8;
}

// The click must come first, as the options are read only once a list is visible; if none appears,
// the result is empty and no Escape is sent.
std::vector<std::string> MemberDirectory::read_options(const Element& combobox) {
  forms_.click_element(combobox);
  if (!session_.pace().poll(5, 0.1, [&] { return session_.driver()->execute(kListOpen).get<bool>(); }))
    return {};
  std::vector<std::string> names;
  for (const auto& t : session_.driver()->execute(kOptions))
    if (!t.get<std::string>().empty()) names.push_back(t.get<std::string>());
  try {
    // The names are already copied, so a failure to close the list is only logged and does not
    // lose them.
    session_.input().press(combobox, webdriver::Key::escape);
  } catch (const std::exception& e) {
    session_.logger()->debug("closing the member list failed: {}", e.what());
  }
  return names;
}

// Does not open the form itself. Empty may mean a closed form, no drop-down, an unopened list or
// an exception.
std::vector<std::string> MemberDirectory::fetch_chapter_members_in_modal() {
  try {
    if (!referral_.is_referral_modal_open()) {
      session_.logger()->warn("modal 未開，無法抓會員清單");
      return {};
    }
    // The first visible drop-down: the page keeps a hidden copy of the form before it.
    auto box = forms_.mui_combobox(0);
    if (!box) return {};
    return read_options(*box);
  } catch (const std::exception& e) {
    session_.logger()->warn("抓會員清單失敗: {}", e.what());
    return {};
  }
}

std::vector<std::string> MemberDirectory::fetch_members_from_121_modal() {
  try {
    if (!one_to_one_.is_121_modal_open()) return {};
    auto box = forms_.mui_combobox(0);
    if (!box) return {};
    return read_options(*box);
  } catch (const std::exception& e) {
    session_.logger()->warn("抓會員清單失敗: {}", e.what());
    return {};
  }
}

// Only a failed load gives an empty object. Afterwards both keys are present, with empty text for
// what was not found.
json MemberDirectory::extract_bni_identity() {
  try {
    session_.driver()->navigate(session_.portal_url(DASHBOARD_PATH));
    session_.pace().sleep(4);
  } catch (const std::exception& e) {
    session_.logger()->warn("extract_bni_identity 載入 dashboard 失敗: {}", e.what());
    return json::object();
  }
  std::string name, chapter;
  try {
    for (const auto& b : session_.driver()->find_all(By::tag("button"))) {
      const std::string text = core::text::trim(b.text());
      // The first button that passes wins; the text is tested before the browser is asked about
      // visibility.
      if (is_identity_name_text(text) && session_.safe_is_displayed(b)) {
        name = text;
        break;
      }
    }
  } catch (const std::exception& e) {
    session_.logger()->warn("extract_bni_identity name 失敗: {}", e.what());
  }
  // Kept apart from the name lookup so that a failure in either leaves the other's result intact.
  try {
    chapter = session_.driver()->execute(kChapterTexts).get<std::string>();
  } catch (const std::exception& e) {
    session_.logger()->warn("extract_bni_identity chapter 失敗: {}", e.what());
  }
  session_.logger()->info("BNI 身分: {} / {}", name, chapter);
  return {{"name", name}, {"chapter", chapter}};
}

}  // namespace kestrano::portal
