#pragma once
#include <cstddef>
#include <vector>

#include "backend/Backend.h"

struct pollfd;

// The descriptors a backend watches for others while it waits, and the one poll that waits for
// them together with the backend's own descriptors.
class TDescriptorWatches {
public:
  void Watch(int Fd, unsigned Conditions, TWatchHandler OnReady);
  void Unwatch(int Fd);
  bool Empty() const { return FWatches.empty(); }

  // Polls Own (the backend's descriptors, whose revents are filled in) and the watched
  // descriptors for up to TimeoutMs (-1: no limit), then calls the handler of every watched
  // descriptor found ready. An interrupted poll calls none.
  void Poll(pollfd* Own, std::size_t OwnCount, int TimeoutMs);

private:
  struct TWatch {
    int Fd = -1;
    unsigned Conditions = 0;
    TWatchHandler OnReady;
  };
  std::vector<TWatch> FWatches;
};
