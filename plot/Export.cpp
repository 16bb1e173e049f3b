#include "Export.h"

#include <QString>
#include <cstdio>
#include <memory>

namespace quilvane {

bool SavePlotPng(const QImage& plot, const std::string& path) {
  return plot.save(QString::fromStdString(path), "PNG");
}

bool SaveTextFile(const std::string& path, const std::string& text) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
  return std::fclose(f.release()) == 0 && written;
}

}  // namespace quilvane
