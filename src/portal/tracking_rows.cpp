// Reading the tracking sheet's rows and finding one row again, across pages and by reload.
#include <set>

#include "portal/page_scripts.h"
#include "portal/portal_text.h"
#include "portal/tracking_sheet.h"

namespace kestrano::portal {

using nlohmann::json;

namespace {

// Every table row with at least seven cells; a row that throws is skipped.
constexpr const char* kReadRows = R"JS(
const out = [];
for (const tr of document.querySelectorAll('table tr')) {
  try {
    const tds = Array.from(tr.children).filter(c => c.tagName === 'TD');
    if (tds.length < 7) continue;
    const text = (el) => (el.innerText || '').trim();
    const first6 = tds[5].querySelector('a');
    let edit = '';
    for (const a of tds[6].querySelectorAll('a')) {
      const href = a.getAttribute('href') || '';
      if (href.includes('referralTrackingLineEdit')) { edit = a.href || href; break; }
    }
    out.push({name: text(tds[0]), status: text(tds[4]), tyfcb_text: text(tds[5]),
              tyfcb_html: tds[5].innerHTML, tyfcb_add_url: first6 ? (first6.href || first6.getAttribute('href') || '') : '',
              edit_url: edit, cells: tds.map(text)});
  } catch (e) {
    // A row the page is redrawing right now is skipped; the next read sees it whole.
  }
}
return out;
)JS";

// The row links with their hrefs and whether each is shown and enabled, in one command.
const std::string kTrackingAnchors = std::string(SHOWN_SCRIPT) + R"JS(
const links = Array.from(document.querySelectorAll('a[href]')).filter(
  a => (a.getAttribute('href') || '').toLowerCase().includes('referraltrackingid='));
return {links: links, hrefs: links.map(a => a.getAttribute('href')),
        usable: links.map(a => shown(a) && !a.matches(':disabled'))};
)JS";

// The id comes from the edit link alone, so a row without one gets an empty id. status_category
// stays empty here and is filled in by the callers. A field of the wrong JSON type throws, which
// collect_tracking_rows handles per row.
TrackingRow row_from(const json& r) {
  TrackingRow row;
  row.name = r.value("name", "");
  row.status = r.value("status", "");
  row.tyfcb_text = r.value("tyfcb_text", "");
  // is_tyfcb_filled searches this shortened text, so a check mark beyond the limit would not be
  // seen.
  row.tyfcb_html = text::prefix(r.value("tyfcb_html", ""), TYFCB_HTML_LIMIT);
  row.tyfcb_add_url = r.value("tyfcb_add_url", "");
  row.edit_url = r.value("edit_url", "");
  row.tracking_id = tracking_id_from_href(row.edit_url);
  for (const auto& c : r.value("cells", json::array()))
    row.row_cells_text.push_back(c.get<std::string>());
  return row;
}

}  // namespace

// Reads the page now in the browser and no other. A failed script is logged and yields an empty
// list, so callers cannot tell an empty sheet from an unreadable one.
std::vector<TrackingRow> TrackingSheet::collect_tracking_rows() {
  std::vector<TrackingRow> rows;
  try {
    for (const auto& r : session_.driver()->execute(kReadRows)) {
      // The inner try limits the loss to one bad row; the outer one covers the script call itself.
      try {
        rows.push_back(row_from(r));
      } catch (const std::exception& e) {
        session_.logger()->debug("a sheet row could not be read: {}", e.what());
      }
    }
  } catch (const std::exception& e) {
    session_.logger()->warn("收集清單行失敗: {}", e.what());
  }
  return rows;
}

// Gathers the rows of the sheet's pages in page order and sorts each kept row with categorize.
// When there are several pages, the browser is left on the first.
std::vector<TrackingRow> TrackingSheet::fetch_all_referrals() {
  ensure_tracking_date_range();
  // Rows of other pages are not in the document: read every page, then return to the first.
  std::vector<TrackingRow> all;
  std::set<std::string> seen;
  auto take_page = [&] {
    for (auto& row : collect_tracking_rows()) {
      // Rows without an id are dropped, and of rows sharing an id the first one read wins, so a
      // row met again on another page is not listed twice.
      if (row.tracking_id.empty() || !seen.insert(row.tracking_id).second) continue;
      row.status_category = categorize(row);
      all.push_back(std::move(row));
    }
  };
  const bool paged = warn_if_more_pages();
  // The sheet may stand on a later page, and pager_next would then miss the earlier ones.
  if (paged) pager_first();
  take_page();
  if (paged) {
    // The cap ends the loop even if the pager keeps reporting a next page; with the first page, at
    // most 21 are read.
    for (int page = 0; page < 20 && pager_next(); ++page) take_page();
    pager_first();
  }
  return all;
}

std::vector<TrackingRow> TrackingSheet::fetch_pending() {
  std::vector<TrackingRow> pending;
  for (auto& row : fetch_all_referrals())
    if (row.status_category == "not_contacted" || row.status_category == "pending_tyfcb")
      pending.push_back(std::move(row));
  return pending;
}

// Finds the links whose decoded id equals tracking_id as a whole, so 12 does not match 123. An
// empty id, a missing driver or a failed script gives no links or those gathered so far, not an
// exception.
std::vector<Element> TrackingSheet::tracking_links(const std::string& tracking_id,
                                                   bool visible_only) {
  std::vector<Element> out;
  if (tracking_id.empty() || !session_.driver()) return out;
  try {
    json found = session_.driver()->execute(kTrackingAnchors);
    auto links = session_.driver()->elements_from(found["links"]);
    const json& hrefs = found["hrefs"];
    for (std::size_t i = 0; i < links.size() && i < hrefs.size(); ++i) {
      if (tracking_id_from_href(hrefs[i].get<std::string>()) != tracking_id) continue;
      const json& usable = found["usable"];
      // A link without a usable flag is treated as not usable.
      if (visible_only && !(i < usable.size() && usable[i] == true)) continue;
      out.push_back(links[i]);
    }
  } catch (const std::exception& e) {
    session_.logger()->debug("links of tracking_id={} unreadable: {}", tracking_id, e.what());
  }
  return out;
}

bool TrackingSheet::row_link_present(const std::string& tracking_id) {
  return !tracking_links(tracking_id, true).empty();
}

// Searches forward from the page after the current one and stays on the page where the row was
// found. Callers therefore go to the first page and check it themselves beforehand.
bool TrackingSheet::later_page_shows(const std::string& tracking_id) {
  for (int i = 0; i < 20 && pager_next(); ++i)
    if (row_link_present(tracking_id)) return true;
  return false;
}

// Tries the cheaper steps first: the current page, a larger page size, the pages from the first
// on, and last a reload. On success the sheet stands on the page holding the row, which
// refetch_row depends on.
bool TrackingSheet::ensure_row_visible(const std::string& tracking_id) {
  if (tracking_id.empty()) return false;
  if (row_link_present(tracking_id)) return true;
  set_page_size();
  if (row_link_present(tracking_id)) {
    session_.logger()->info("tracking_id={} 原本被分頁藏住，拉大每頁筆數後找到了", tracking_id);
    return true;
  }
  pager_first();
  if (row_link_present(tracking_id)) return true;
  if (later_page_shows(tracking_id)) {
    session_.logger()->info("tracking_id={} 在後面的分頁，已翻到該頁", tracking_id);
    return true;
  }
  session_.logger()->warn("tracking_id={} 不在清單上，重新載入引薦追蹤表再找一次", tracking_id);
  if (navigate_to_referral_tracking("all").ok) {
    if (row_link_present(tracking_id)) return true;
    // After the reload the search starts from the first page again, as later_page_shows does not
    // look backwards.
    pager_first();
    if (row_link_present(tracking_id) || later_page_shows(tracking_id)) return true;
  }
  session_.logger()->warn("tracking_id={} 重載後仍找不到", tracking_id);
  return false;
}

// Reads the current page alone, so ensure_row_visible has to bring up the right one first. The id
// must not be empty, or it would match the first row lacking an edit link. An empty result covers
// both a row not found and a failed read.
std::optional<TrackingRow> TrackingSheet::refetch_row(const std::string& tracking_id) {
  try {
    for (auto& row : collect_tracking_rows()) {
      if (row.tracking_id != tracking_id) continue;
      // Needed for the done checks in submit_one, which look at this field and not at the status
      // text.
      row.status_category = categorize(row);
      return row;
    }
  } catch (const std::exception& e) {
    session_.logger()->warn("重讀 tracking_id={} 失敗: {}", tracking_id, e.what());
  }
  return std::nullopt;
}

}  // namespace kestrano::portal
