#include "app/qr_image.h"

#include <qrencode.h>

#include <QPainter>
#include <cmath>
#include <memory>

namespace kestrano::app {

QImage make_qr_image(const std::string& text, int box_size, int border, double device_pixel_ratio) {
  if (text.empty() || box_size <= 0 || border < 0) return {};
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
  if (!code) return {};
  const double ratio = device_pixel_ratio > 0 ? device_pixel_ratio : 1.0;
  // Whole device pixels per module: a fractional module would blur the edges.
  const int module = std::max(1, static_cast<int>(std::lround(box_size * ratio)));
  const int modules = code->width + 2 * border;
  QImage image(modules * module, modules * module, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // Bit 0 of each byte says whether the module is dark.
      if ((code->data[y * code->width + x] & 1) == 0) continue;
      painter.fillRect((x + border) * module, (y + border) * module, module, module, Qt::black);
    }
  }
  painter.end();
  image.setDevicePixelRatio(static_cast<double>(module) / box_size);
  return image;
}

}  // namespace kestrano::app
