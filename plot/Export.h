#pragma once

#include <QByteArray>
#include <QImage>
#include <string>

#include "FileOutput.h"

namespace quilvane {

// The format a plot file is written in, from its suffix: PNG for .png or no
// suffix, BMP, JPG; nullptr for any other suffix.
const char* PlotImageFormat(const std::string& path);

// The image as the bytes of a file in format ("PNG", "BMP", "JPG"; quality as
// QImage::save takes it, for JPG); empty when it cannot be encoded. A PNG is
// always lossless and as small as this writer makes it: a palette image when
// the picture has few colours, at zlib's strongest level.
QByteArray EncodedImage(const QImage& image, const char* format, int quality = -1);

// Writes the plot in the format its path names, as WriteWholeFile does;
// empty when done, otherwise why not.
std::string SavePlotImage(const QImage& plot, const std::string& path);

}  // namespace quilvane
