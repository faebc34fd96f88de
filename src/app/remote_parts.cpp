/*
 * Builds the styled labels and frames that the phone-remote screens share, and reads loosely typed
 * JSON fields. Each styling call writes a complete style sheet, so changing one attribute means
 * passing the others again. The JSON readers treat a non-object, an absent key and null alike, as
 * empty or false. No state is kept between calls.
 */
#include "app/remote_parts.h"

#include <QFontDatabase>

#include "app/localize.h"
#include "app/widgets.h"
#include "remote/errors.h"

namespace kestrano::app::remote_parts {

QString code_font_family() {
#if defined(Q_OS_MACOS)
  return QStringLiteral("Menlo");
#else
  return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
#endif
}

void set_code_text(QLabel* label, const std::string& text, const char* color, int point_size,
                   bool bold) {
  // The two-string arg() fills %1 and %2 in one pass; the next two calls then fill the lowest
  // markers left, %3 and %4, so their order matters.
  label->setStyleSheet(
      QStringLiteral("QLabel { color: %1; font-family: \"%2\"; font-size: %3pt; font-weight: %4; }")
          .arg(QString::fromLatin1(color), code_font_family())
          .arg(point_size)
          .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal")));
  set_data_text(label, text);
}

QLabel* make_code(QWidget* parent, const std::string& text, int point_size, bool bold,
                  const char* color, int wrap) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (wrap > 0) {
    label->setWordWrap(true);
    label->setMaximumWidth(wrap);
  }
  set_code_text(label, text, color, point_size, bold);
  return label;
}

QLabel* make_plain(QWidget* parent, const std::string& source, int point_size, bool bold,
                   const char* color, int wrap) {
  QLabel* label = make_text(parent, "", point_size, bold, color, wrap);
  // Plain text is set while the label is still empty, so source is never parsed as markup.
  label->setTextFormat(Qt::PlainText);
  set_text(label, source);
  return label;
}

void set_label_color(QLabel* label, const char* color, int point_size, bool bold) {
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2pt; font-weight: %3; }")
                           .arg(QString::fromLatin1(color))
                           .arg(point_size)
                           .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal")));
}

QFrame* boxed(QWidget* parent, const char* name, const char* background, const char* border) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  // The #name selector keeps the border off child labels, which are QFrames too and would match a
  // bare QFrame rule.
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; }")
                           .arg(QString::fromLatin1(name), QString::fromLatin1(background),
                                QString::fromLatin1(border)));
  return frame;
}

std::string text_of(const remote::Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  // The number 5 becomes "5" and true becomes "true"; a string is taken as it is, because dump()
  // would add quotes.
  return it->is_string() ? it->get<std::string>() : it->dump();
}

bool truthy(const remote::Json& object, const char* key) {
  if (!object.is_object()) return false;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return *it != 0;
  // A non-empty string counts as true, so "0" and "false" do too; an empty array or object, tested
  // below, counts as false.
  if (it->is_string()) return !it->get_ref<const std::string&>().empty();
  return !it->empty();
}

std::string error_code(const std::exception& error) {
  const auto* api = dynamic_cast<const remote::RemoteAPIError*>(&error);
  return api != nullptr ? api->code() : std::string();
}

}  // namespace kestrano::app::remote_parts
