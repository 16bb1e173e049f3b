#pragma once

#include <QImage>
#include <string>

namespace quilvane {

// The format a plot file is written in, from its suffix: PNG for .png or no
// suffix, BMP, JPG; nullptr for any other suffix.
const char* PlotImageFormat(const std::string& path);

// Writes the plot in the format its path names.
bool SavePlotImage(const QImage& plot, const std::string& path);

// Why a file could not be written at path, in the system's words ("No such
// file or directory"), or empty when it can be: the folder must exist and take
// new files, and a file already there must be writable. Nothing is created.
std::string WriteProblem(const std::string& path);

// Writes text to path, replacing the file; false if any of it could not be
// written.
bool SaveTextFile(const std::string& path, const std::string& text);

}  // namespace quilvane
