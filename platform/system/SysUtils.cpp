/*
 * Abort raises the silent exception. ReadRegularFile reads a file in 64 KiB chunks until read
 * returns 0, and after the open it closes the descriptor on every path.
 */
#include "system/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void Abort() {
  throw EAbort();
}

std::string ReadRegularFile(const std::string& Path, std::vector<unsigned char>& Data) {
  Data.clear();
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    return std::strerror(errno);
  struct stat St;
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(Fd);
    return "it is not a regular file";
  }
  unsigned char Buffer[65536];
  for (;;) {
    const ssize_t N = ::read(Fd, Buffer, sizeof(Buffer));
    // A read cut short by a signal is retried rather than reported.
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0) {
      const int Error = errno;
      ::close(Fd);
      // On a read error Data is left empty, not partly filled.
      Data.clear();
      return std::strerror(Error);
    }
    if (N == 0)
      break;
    Data.insert(Data.end(), Buffer, Buffer + N);
  }
  ::close(Fd);
  return {};
}
