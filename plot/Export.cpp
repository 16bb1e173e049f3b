#include "Export.h"

#include "Protocol.h"

#include <QString>
#include <charconv>
#include <cstdio>
#include <memory>

namespace quilvane {

namespace {

// Shortest text that reads back to the same double: bin frequencies are exact
// binary fractions and come out in full.
std::string Number(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

bool SavePlotPng(const QImage& plot, const std::string& path) {
  return plot.save(QString::fromStdString(path), "PNG");
}

std::string SpectrumCsv(const std::string& valueColumn, const std::vector<double>& values) {
  std::string out = "bin,frequency_hz," + valueColumn + "\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += std::to_string(i) + "," + Number(static_cast<double>(i) * kBinHz) + "," +
           Number(values[i]) + "\n";
  }
  return out;
}

bool SaveSpectrumCsv(const std::string& path, const std::string& valueColumn,
                     const std::vector<double>& values) {
  const std::string text = SpectrumCsv(valueColumn, values);
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
  return std::fclose(f.release()) == 0 && written;
}

}  // namespace quilvane
