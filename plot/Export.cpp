#include "Export.h"

#include <QFileInfo>
#include <QString>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace quilvane {

const char* PlotImageFormat(const std::string& path) {
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
  if (suffix.isEmpty() || suffix == QLatin1String("png")) return "PNG";
  if (suffix == QLatin1String("bmp")) return "BMP";
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return "JPG";
  return nullptr;
}

bool SavePlotImage(const QImage& plot, const std::string& path) {
  const char* format = PlotImageFormat(path);
  // Full quality: the plot's thin lines blur at the default JPEG quality.
  return format != nullptr && plot.save(QString::fromStdString(path), format, 100);
}

std::string WriteProblem(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p(path);
  if (std::filesystem::is_directory(p, ec)) return std::strerror(EISDIR);
  const bool exists = std::filesystem::exists(p, ec);
  const std::filesystem::path folder = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
  const bool ok = exists ? ::access(path.c_str(), W_OK) == 0 : ::access(folder.c_str(), W_OK | X_OK) == 0;
  return ok ? std::string() : std::strerror(errno);
}

bool SaveTextFile(const std::string& path, const std::string& text) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
  return std::fclose(f.release()) == 0 && written;
}

}  // namespace quilvane
