#pragma once
// The gallery's thank-you and traffic-light screens, driven by a scripted portal session.
#include <functional>
#include <string>

namespace kestrano::app {

class BNIApp;

// Renders the main window as `screen` in every language.
using ShootScreen = std::function<void(const std::string& screen)>;

// Leaves the shell signed out (no session) and on the dashboard.
void shoot_workspace_screens(BNIApp& shell, const ShootScreen& shoot);

}  // namespace kestrano::app
