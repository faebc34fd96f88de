#pragma once
// One-to-one records in batches, one after another in one open form; meetings with members of
// other chapters go through the cross-chapter search inside the same form.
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

inline constexpr const char* ONE_TO_ONE_MODAL_NOT_OPEN = "modal 未打開:自動+手動皆失敗";

class OneToOneBatch {
 public:
  // `journal`: the press journal's file; empty means the data folder's.
  explicit OneToOneBatch(Session& session, std::filesystem::path journal = {});

  BatchResult create_one2one_batch(const nlohmann::json& items, const BatchProgress& progress = {},
                                   const BatchOptions& options = {});

  OneToOneForm& form() { return form_; }

 private:
  Outcome run_item(BatchItem& run);

  Session& session_;
  ReferralForm referral_;
  OneToOneForm form_;
  CrossChapterSearch search_;
  CrossChapterSubmit cross_;
  PressJournal journal_;
};

}  // namespace kestrano::portal
