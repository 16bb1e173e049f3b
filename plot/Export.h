#pragma once

#include <QImage>
#include <string>

namespace quilvane {

bool SavePlotPng(const QImage& plot, const std::string& path);

// Writes text to path, replacing the file; false if any of it could not be
// written.
bool SaveTextFile(const std::string& path, const std::string& text);

}  // namespace quilvane
