#pragma once
#include <string>
#include <vector>

namespace kestrano::sim {

// A page of the simulated portal: a React shell that loads the shared libraries and the
// page's own scripts from /static/. New pages (forms, dialogs) are new rows of pages().
struct PageDef {
  std::string path;
  std::string title;
  std::vector<std::string> scripts;  // under /static/, after React, ReactDOM and MUI
  bool needs_session = true;
};

const std::vector<PageDef>& pages();
std::string page_shell(const PageDef& page);
std::string sign_in_page(const std::string& error_text);
std::string verification_page();
std::string maintenance_page();
std::string not_found_page();

}  // namespace kestrano::sim
