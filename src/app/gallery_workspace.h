#pragma once
// The gallery's thank-you and traffic-light screens, driven by a scripted portal session.
#include <functional>
#include <string>
#include <string_view>

namespace kestrano::app {

class BNIApp;

// Renders the main window as `screen` in every language.
using ShootScreen = std::function<void(const std::string& screen)>;

// Saves the main window as `screen` in `locale` as it stands.
using SaveScreen = std::function<void(const std::string& screen, std::string_view locale)>;

// Leaves the shell signed out (no session) and on the dashboard.
void shoot_workspace_screens(BNIApp& shell, const ShootScreen& shoot, const SaveScreen& save);

}  // namespace kestrano::app
