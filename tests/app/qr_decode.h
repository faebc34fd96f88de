#pragma once
// Reads a QR code back with zbarimg, as a phone camera would.
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

namespace kestrano::app::testing {

// The decoded text (trailing newline removed); "" when nothing was found.
inline std::string decode_qr(const QImage& image) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("qr.png"));
  if (!image.save(file)) return "";
  const std::string command = "zbarimg --raw -q '" + file.toStdString() + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace kestrano::app::testing
