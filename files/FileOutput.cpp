#include "FileOutput.h"

#include <QFile>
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

}  // namespace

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
