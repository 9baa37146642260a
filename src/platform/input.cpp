// Input polling: whether a read of a descriptor would return at once.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

int PlatformInputReady(int fd) {
  pollfd request;
  request.fd = fd;
  request.events = POLLIN;
  request.revents = 0;
  int result;
  do {
    result = poll(&request, 1, 0);
  } while (result < 0 && errno == EINTR);
  if (result <= 0) return 0;
  // End of file and errors count as ready: the read reports them.
  return (request.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int PlatformIsTerminal(int fd) {
  return isatty(fd) == 1;
}
