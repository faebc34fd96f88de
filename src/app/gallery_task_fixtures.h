#pragma once
// The chapter the gallery's referral and one-to-one screens show: members, favourites, saved
// referral templates, partners in three other chapters, saved topics and their locations, and
// what a cross-chapter search finds.
#include <string>
#include <vector>

#include "core/config_store.h"
#include "portal/cross_chapter_match.h"

namespace kestrano::app {

class Settings;

namespace gallery {

std::vector<std::string> chapter_members();
std::vector<std::string> favourite_members();
std::vector<portal::CrossChapterResult> cross_search_results();

// Writes the member's create_referral and one2one sections.
void store_task_fixtures(Settings& settings);

}  // namespace gallery
}  // namespace kestrano::app
