#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace quilvane {

bool SavePlotPng(const QImage& plot, const std::string& path);

// A header line, then one row per bin: bin, its frequency in Hz, the value.
std::string SpectrumCsv(const std::string& valueColumn, const std::vector<double>& values);
bool SaveSpectrumCsv(const std::string& path, const std::string& valueColumn,
                     const std::vector<double>& values);

}  // namespace quilvane
