#pragma once
// Referral slips in batches, one after another in one open form; items for other chapters go
// through the cross-chapter search inside the same form.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "portal/batch_result.h"
#include "portal/cross_chapter_search.h"
#include "portal/cross_chapter_submit.h"
#include "portal/one_to_one_form.h"
#include "portal/press_journal.h"
#include "portal/referral_form.h"
#include "portal/session.h"

namespace kestrano::portal {

struct BatchItem;

inline constexpr const char* REFERRAL_MODAL_NOT_OPEN =
    "modal 未打開：自動點擊『提供引薦』失敗，手動也未於 30 秒內點開";

// The journal in the data folder.
std::filesystem::path default_press_journal();

class ReferralBatch {
 public:
  // `journal`: the press journal's file; empty means the data folder's.
  explicit ReferralBatch(Session& session, std::filesystem::path journal = {});

  // One result per item, in order. Never throws for portal trouble; an unexpected error fails
  // its item and marks the rest as not run.
  BatchResult create_referral_batch(const nlohmann::json& items,
                                    const BatchProgress& progress = {},
                                    const BatchOptions& options = {});

  ReferralForm& form() { return form_; }
  CrossChapterSearch& search() { return search_; }

 private:
  Outcome run_item(BatchItem& run);
  Outcome in_chapter(BatchItem& run);

  Session& session_;
  ReferralForm form_;
  OneToOneForm one_to_one_;
  CrossChapterSearch search_;
  CrossChapterSubmit cross_;
  PressJournal journal_;
};

}  // namespace kestrano::portal
