#pragma once
// Pieces of the update dialogs that the gallery shows on their own.
#include <string>

#include "core/config_store.h"

class QDialog;
class QWidget;

namespace kestrano::app {

// The offer: version line, the summary (when there is one) and `question`, translated.
std::string update_offer_text(const ConfigMap& info, const std::string& question);

// The download's progress window, shown; transient for `root`, which stays usable.
QDialog* open_download_progress(QWidget* root, const std::string& file_name);

}  // namespace kestrano::app
