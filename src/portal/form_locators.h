#pragma once
// The portal's own words and the locators and page scripts built from them, for the referral,
// one-to-one and cross-chapter flows. They must match the portal's Chinese whatever the
// interface language, so they are data, not interface texts.
#include <string>
#include <vector>

namespace kestrano::portal {

// Older dashboard openers, for a dashboard without cards, in the order they are tried.
std::vector<std::string> referral_opener_xpaths();
std::vector<std::string> one_to_one_opener_xpaths();

// Walks the body's text nodes for a card label (arguments: needle, words to avoid, longest
// label) and clicks the first "提交" leaf within six levels above it; answers the label or null.
extern const char* const LABEL_SUBMIT_FALLBACK;
// Words that mark the referral card's statistics lines rather than its label.
extern const std::vector<std::string> REFERRAL_LABEL_AVOID;

extern const std::vector<std::string> SEARCH_BUTTON_TEXTS;
extern const std::vector<std::string> DIALOG_OTHER_BUTTON_TEXTS;
extern const std::vector<std::string> CROSS_CHAPTER_OPEN_TEXTS;
// The form's cross-chapter button (arguments: marker selector, exact texts): [button, text].
extern const std::string FIND_CROSS_CHAPTER_BUTTON;
// The answer button of a visible confirm dialog that holds no form: [button, text] or null.
// A dialog with a form's marker input is the form itself, whatever its text says.
extern const std::string FOLLOWUP_ANSWER_BUTTON;
// The search inputs' log label suffix of the read-back before "查找".
extern const char* const RECHECK_LABEL_SUFFIX;
// Words of dashboard buttons that are actions, never the member's name.
extern const std::vector<const char*> IDENTITY_EXCLUDED_WORDS;

}  // namespace kestrano::portal
