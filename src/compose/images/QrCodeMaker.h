#pragma once

#include <QImage>

#include <string_view>

// QR codes drawn here with libqrencode, for when no QR service is configured or it fails.
namespace QrCodeMaker {

// Black modules on white with a four-module quiet zone, centred on a size x size square; a null
// image when the text is empty or too long for a QR code.
QImage make(std::string_view text, int size);

} // namespace QrCodeMaker
