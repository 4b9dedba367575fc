#include "backend/DescriptorWatches.h"

#include <poll.h>

#include <algorithm>
#include <utility>

void TDescriptorWatches::Watch(int Fd, unsigned Conditions, TWatchHandler OnReady) {
  for (TWatch& W : FWatches)
    if (W.Fd == Fd) {
      W.Conditions = Conditions;
      W.OnReady = std::move(OnReady);
      return;
    }
  FWatches.push_back({Fd, Conditions, std::move(OnReady)});
}

void TDescriptorWatches::Unwatch(int Fd) {
  std::erase_if(FWatches, [&](const TWatch& W) { return W.Fd == Fd; });
}

void TDescriptorWatches::Poll(pollfd* Own, std::size_t OwnCount, int TimeoutMs) {
  std::vector<pollfd> Fds(Own, Own + OwnCount);
  for (const TWatch& W : FWatches) {
    short Events = 0;
    if (W.Conditions & wcReadable)
      Events |= POLLIN;
    if (W.Conditions & wcWritable)
      Events |= POLLOUT;
    // A negative descriptor is skipped by poll: an asleep watch waits for nothing.
    Fds.push_back({Events ? W.Fd : -1, Events, 0});
  }
  if (poll(Fds.data(), Fds.size(), TimeoutMs) <= 0)
    return;
  for (std::size_t I = 0; I < OwnCount; ++I)
    Own[I].revents = Fds[I].revents;
  // The handlers run on a copy: one may change the watches, and a descriptor it unwatched is
  // not told of anything after that.
  std::vector<std::pair<int, unsigned>> Ready;
  for (std::size_t I = OwnCount; I < Fds.size(); ++I) {
    const short R = Fds[I].revents;
    if (!R)
      continue;
    unsigned Found = 0;
    if (R & POLLIN)
      Found |= wcReadable;
    if (R & POLLOUT)
      Found |= wcWritable;
    if (R & (POLLHUP | POLLERR | POLLNVAL))
      Found |= wcReadable | wcWritable;
    Ready.emplace_back(Fds[I].fd, Found);
  }
  // Plain variables rather than a structured binding, which clang before 16 cannot capture.
  for (const std::pair<int, unsigned>& Entry : Ready) {
    const int Fd = Entry.first;
    const unsigned Found = Entry.second;
    auto It =
        std::find_if(FWatches.begin(), FWatches.end(), [&](const TWatch& W) { return W.Fd == Fd; });
    if (It == FWatches.end() || !It->OnReady)
      continue;
    TWatchHandler Handler = It->OnReady; // the handler may replace its own watch
    Handler(Found);
  }
}
