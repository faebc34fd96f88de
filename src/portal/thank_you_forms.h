#pragma once
#include <string>

#include "portal/form_filler.h"
#include "portal/session.h"
#include "portal/tracking_row.h"
#include "portal/tracking_sheet.h"

namespace kestrano::portal {

// The two pop-up forms of a referral row: the links that open them, the open-form tests, the
// submit and close buttons, the notes and validation messages, and the form structure written
// to the log.
class ThankYouForms {
 public:
  ThankYouForms(Session& session, TrackingSheet& sheet)
      : session_(session), sheet_(sheet), forms_(session) {}

  // The row's options link, paging to the row when needed.
  bool click_option_link(const std::string& tracking_id);
  // The "+" link of the TYFCB cell: the row's own address first, then any in its cell.
  bool click_tyfcb_add_link(const TrackingRow& row);
  bool click_modal_submit();
  bool click_modal_close();
  // A status form (also inside a frame) or amount form shows.
  bool any_modal_open();
  // The same, asked of the document the driver is in (the top one, already switched to).
  bool any_modal_open_here();
  // After the status form's submit, from the top document: the amount form shows or no form
  // is open any more.
  bool status_form_left();
  bool wait_modal_closed(double timeout_s);
  void force_close_any_modal();
  // The private notes the open form holds, one text per line.
  std::string collect_notes_text();
  // Up to three of the portal's messages shown in the form, joined.
  std::string tyfcb_validation_messages();
  void dump_modal_for_debug(const std::string& label);

 private:
  bool status_form_in_a_frame();

  Session& session_;
  TrackingSheet& sheet_;
  FormFiller forms_;
};

}  // namespace kestrano::portal
