#pragma once
// Small pieces the phone-remote screens share.
#include <QFrame>
#include <QLabel>
#include <string>

#include "remote/enrollment.h"

namespace kestrano::app::remote_parts {

// Menlo on macOS, the system's fixed-width font elsewhere: codes and links.
QString code_font_family();
// A label in the code font; `text` is data, shown as plain text and never translated.
QLabel* make_code(QWidget* parent, const std::string& text, int point_size, bool bold,
                  const char* color, int wrap = 0);
// Relay and failure texts are data too: shown as plain text, never as rich text.
QLabel* make_plain(QWidget* parent, const std::string& source, int point_size, bool bold,
                   const char* color, int wrap = 0);
void set_code_text(QLabel* label, const std::string& text, const char* color, int point_size,
                   bool bold);
// Recolours a label made by make_text/make_plain, keeping its size and weight.
void set_label_color(QLabel* label, const char* color, int point_size, bool bold);
// A frame with a background and a 1-pixel border, named for its style sheet.
QFrame* boxed(QWidget* parent, const char* name, const char* background, const char* border);

std::string text_of(const remote::Json& object, const char* key);
bool truthy(const remote::Json& object, const char* key);
// The error code of a failure ("" when it has none).
std::string error_code(const std::exception& error);

}  // namespace kestrano::app::remote_parts
