// Files written whole and then put in place, private directories, and what
// the system knows of an open stream.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// "<target><suffix>XXXXXX" into name; 0 when it does not fit.
int BuildTemplate(const char* target, const char* suffix, char* name, int size) {
  int length = std::snprintf(name, size, "%s%sXXXXXX", target, suffix);
  return length > 0 && length < size;
}

}  // namespace

FILE* PlatformCreateFileBeside(const char* target, char* name, int size) {
  if (!BuildTemplate(target, ".new.", name, size)) return nullptr;
  // mkstemp creates the file exclusively and private; it then gets the
  // permissions the target has, or those a newly created file would get.
  int fd = mkstemp(name);
  if (fd < 0) return nullptr;
  struct stat existing;
  mode_t mode;
  if (stat(target, &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  FILE* stream = fdopen(fd, "wb+");
  if (stream == nullptr) {
    close(fd);
    unlink(name);
  }
  return stream;
}

int PlatformSyncStream(FILE* stream) {
  if (std::fflush(stream) != 0) return 0;
  return fsync(fileno(stream)) == 0;
}

int PlatformReplaceFile(const char* from, const char* to) {
  return std::rename(from, to) == 0;
}

int PlatformCreateDirectoryBeside(const char* target, char* name, int size) {
  if (!BuildTemplate(target, ".sort.", name, size)) return 0;
  return mkdtemp(name) != nullptr;
}

int PlatformRemoveDirectory(const char* name) {
  return rmdir(name) == 0;
}

int PlatformStreamWritable(FILE* stream) {
  if (stream == nullptr) return 0;
  int flags = fcntl(fileno(stream), F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

long PlatformStreamSize(FILE* stream) {
  struct stat status;
  if (stream == nullptr || fstat(fileno(stream), &status) != 0) return -1;
  return static_cast<long>(status.st_size);
}

int PlatformSameFile(FILE* a, FILE* b) {
  struct stat first, second;
  if (a == nullptr || b == nullptr) return 0;
  if (fstat(fileno(a), &first) != 0 || fstat(fileno(b), &second) != 0) return 0;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

PlatformFileSizeGuard::PlatformFileSizeGuard() : previous_(signal(SIGXFSZ, SIG_IGN)) {}

PlatformFileSizeGuard::~PlatformFileSizeGuard() {
  if (previous_ != SIG_ERR) signal(SIGXFSZ, previous_);
}
