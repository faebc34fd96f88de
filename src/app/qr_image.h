#pragma once
#include <QImage>
#include <string>

namespace kestrano::app {

// QR code of `text` (level M, the smallest version that fits, 8-bit, case kept), black on
// white: each module `box_size` logical pixels with a quiet zone of `border` modules, drawn at
// `device_pixel_ratio` so it stays sharp on HiDPI screens. A null image when encoding fails.
QImage make_qr_image(const std::string& text, int box_size = 5, int border = 2,
                     double device_pixel_ratio = 1.0);

}  // namespace kestrano::app
