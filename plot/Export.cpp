#include "Export.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quilvane {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// The folder part of path up to its last slash ("/" for a file at the root);
// empty for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Every byte to fd, through short writes and signals; false with errno set.
bool WriteAll(int fd, QByteArrayView bytes) {
  const char* p = bytes.data();
  auto left = static_cast<std::size_t>(bytes.size());
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// A device or a pipe takes the bytes as they come: a new file renamed over
// it would put a plain file in its place.
std::string WriteInPlace(const std::string& path, QByteArrayView bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  const bool written = WriteAll(fd, bytes);
  const int writeError = errno;
  if (::close(fd) != 0 && written) return Reason(errno);
  return written ? std::string() : Reason(writeError);
}

std::string Discard(const std::string& temp, int error) {
  ::unlink(temp.c_str());
  return Reason(error);
}

// The new file's name keeps this much of the target's, so that a name near
// the system's limit still leaves room for the rest.
constexpr std::size_t kTempStem = 200;
std::atomic<unsigned> g_tempCount{0};

// The image as a palette of its own colours when it has at most 256 of them,
// every pixel the very colour it had, which compresses to a fraction of 32
// bits a pixel; otherwise the image as it is.
QImage WithPaletteWhenExact(const QImage& image) {
  const QImage rgb = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  QImage indexed(rgb.size(), QImage::Format_Indexed8);
  QHash<QRgb, uchar> index;
  QList<QRgb> palette;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uchar* out = indexed.scanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      auto found = index.constFind(in[x]);
      if (found == index.constEnd()) {
        if (palette.size() == 256) return image;
        found = index.insert(in[x], static_cast<uchar>(palette.size()));
        palette.append(in[x]);
      }
      out[x] = *found;
    }
  }
  indexed.setColorTable(palette);
  return indexed;
}

}  // namespace

const char* PlotImageFormat(const std::string& path) {
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
  if (suffix.isEmpty() || suffix == QLatin1String("png")) return "PNG";
  if (suffix == QLatin1String("bmp")) return "BMP";
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return "JPG";
  return nullptr;
}

QByteArray EncodedImage(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return QByteArray();
  // PNG is lossless at any setting; Qt reads its quality as the inverse of
  // zlib's level, so 0 is the strongest compression, where 100 stores the
  // pixels uncompressed.
  const bool png = qstricmp(format, "PNG") == 0;
  const bool saved = png ? WithPaletteWhenExact(image).save(&buffer, format, 0) : image.save(&buffer, format, quality);
  return saved ? bytes : QByteArray();
}

std::string SavePlotImage(const QImage& plot, const std::string& path) {
  const char* format = PlotImageFormat(path);
  if (format == nullptr) return "the suffix names no image format";
  // Full quality: the plot's thin lines blur at the default JPEG quality.
  const QByteArray bytes = EncodedImage(plot, format, 100);
  return bytes.isEmpty() ? "the plot could not be encoded" : WriteWholeFile(path, bytes);
}

std::string WriteProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Reason(EISDIR);
    // A device or a pipe is written in place; a file is replaced through a
    // new one beside it, which needs the folder as a new file would.
    if (!S_ISREG(st.st_mode)) return ::access(path.c_str(), W_OK) == 0 ? std::string() : Reason(errno);
  } else if (errno != ENOENT) {
    // A name the system refuses (too long, under a plain file) is said as it is.
    return Reason(errno);
  }
  const std::string folder = FolderOf(path);
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0 ? std::string() : Reason(errno);
}

std::string WriteWholeFile(const std::string& path, QByteArrayView bytes) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Reason(errno);
  if (exists && S_ISDIR(st.st_mode)) return Reason(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(path, bytes);
  // Through a link, the file it leads to is replaced and the link stays.
  std::string target = path;
  if (exists) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (real) target = real.get();
  }
  const std::string folder = FolderOf(target);
  const std::string name = target.substr(folder.size());
  if (name.empty()) return Reason(EISDIR);
  // Hidden, and named after the file and this process; a name left behind by
  // an earlier process with the same number is passed over.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = folder + "." + name.substr(0, kTempStem) + "." + std::to_string(::getpid()) + "." +
           std::to_string(g_tempCount++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) return Reason(errno);
  }
  // A file replaced keeps its permissions; a new one gets the umask's. A
  // file system without fsync keeps what the close reports.
  const bool written = (!exists || ::fchmod(fd, st.st_mode & 07777) == 0) && WriteAll(fd, bytes) &&
                       (::fsync(fd) == 0 || errno == EINVAL);
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) return Discard(temp, written ? errno : writeError);
  if (::rename(temp.c_str(), target.c_str()) != 0) return Discard(temp, errno);
  return std::string();
}

std::string LocalFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

}  // namespace quilvane
