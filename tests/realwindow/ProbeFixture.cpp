/*
 * Runs BackendProbe on a private Xvfb and reads its output, one event per line, for the
 * real-window tests. StartProbe spawns the probe and parses its "Ready" line for the window id and
 * the shared-memory flag. It then reads events up to the FocusIn of that window, so the test body
 * only starts once the first frame is up. TProbeEvent::Parse splits each line into a kind and
 * name=value fields. EventsUntil keeps reading lines until a predicate accepts one and fails the
 * test with every line seen if the probe falls silent.
 */
#include "realwindow/ProbeFixture.h"

#include <poll.h>

#include <stdexcept>

std::string ProbePath() {
  return PELKAROSH_BACKEND_PROBE;
}

// Kind is the text before the first space, or the whole line when it has none. For example, Key
// code=0x26 text="a b" gives Kind "Key", code "0x26" and text "a b".
TProbeEvent TProbeEvent::Parse(const std::string& Line) {
  TProbeEvent E;
  E.Line = Line;
  std::size_t Pos = Line.find(' ');
  E.Kind = Line.substr(0, Pos);
  while (Pos != std::string::npos && Pos < Line.size()) {
    const std::size_t Start = Pos + 1;
    const std::size_t Equals = Line.find('=', Start);
    if (Equals == std::string::npos)
      break;
    const std::string Name = Line.substr(Start, Equals - Start);
    if (Equals + 1 < Line.size() && Line[Equals + 1] == '"') {
      // The probe escapes quotes, so the next one closes the text.
      const std::size_t Close = Line.find('"', Equals + 2);
      // With no closing quote, Close is npos, so the text runs to the end of the line, and find
      // from npos ends the loop.
      E.Fields[Name] = Line.substr(Equals + 2, Close - Equals - 2);
      Pos = Line.find(' ', Close);
    } else {
      Pos = Line.find(' ', Equals);
      // When no space follows, the npos length takes the rest of the line.
      E.Fields[Name] = Line.substr(Equals + 1, Pos == std::string::npos ? Pos : Pos - Equals - 1);
    }
  }
  return E;
}

std::string TProbeEvent::Field(const std::string& Name) const {
  auto It = Fields.find(Name);
  if (It == Fields.end())
    throw std::runtime_error("no field " + Name + " in: " + Line);
  return It->second;
}

long TProbeEvent::Number(const std::string& Name) const {
  // Base 0 accepts decimal, 0x hex and leading-zero octal; std::stol throws std::invalid_argument
  // on text that is not a number.
  return std::stol(Field(Name), nullptr, 0);
}

void TProbeTest::StartProbe(const std::vector<std::string>& Args,
                            const TXvfbSession::TOptions& Options) {
  Session = std::make_unique<TXvfbSession>(Options);
  std::vector<std::string> Argv = {ProbePath()};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  Probe = Session->Spawn(Argv);
  const TProbeEvent Ready =
      TProbeEvent::Parse(Probe->WaitForLine("Ready ", std::chrono::seconds(10)));
  Window = TXWindow(Ready.Number("window"));
  SharedMemory = Ready.Number("shm") != 0;
  // Events read before that FocusIn are dropped.
  EventsUntil("FocusIn", {{"window", std::to_string(Window)}});
}

std::vector<TProbeEvent>
TProbeTest::EventsUntil(const std::function<bool(const TProbeEvent&)>& Done,
                        std::chrono::milliseconds Timeout) {
  std::vector<TProbeEvent> Events;
  for (;;) {
    const auto Line = Probe->ReadLine(Timeout);
    if (!Line) {
      std::string Seen;
      for (const TProbeEvent& E : Events)
        Seen += "\n  " + E.Line;
      ADD_FAILURE() << "the probe stopped before the awaited event; events seen:"
                    << (Seen.empty() ? " (none)" : Seen)
                    << "\nstandard error: " << Probe->ErrorOutput();
      // ADD_FAILURE only records the failure; the throw is what stops the caller from going on
      // without its event.
      throw std::runtime_error("awaited event did not come");
    }
    Events.push_back(TProbeEvent::Parse(*Line));
    if (Done(Events.back()))
      return Events;
  }
}

std::vector<TProbeEvent> TProbeTest::EventsUntil(const std::string& Kind,
                                                 const std::map<std::string, std::string>& Fields) {
  return EventsUntil([&](const TProbeEvent& E) {
    if (E.Kind != Kind)
      return false;
    for (const auto& [Name, Value] : Fields) {
      auto It = E.Fields.find(Name);
      if (It == E.Fields.end() || It->second != Value)
        return false;
    }
    return true;
  });
}

void TProbeTest::XDoTool(std::vector<std::string> Args) {
  for (std::string& A : Args)
    if (A == "%W")
      A = std::to_string(Window);
  Session->XDoTool(Args);
}

int TProbeTest::WaitForExit() {
  // Code is empty when the probe is still running after 10 s; the test is then marked failed and
  // -1 is returned.
  const auto Code = Probe->Wait(std::chrono::seconds(10));
  if (!Code) {
    ADD_FAILURE() << "the probe did not exit";
    return -1;
  }
  return *Code;
}

bool Eventually(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    if (Condition())
      return true;
    if (std::chrono::steady_clock::now() >= Deadline)
      return false;
    // poll with no descriptors just sleeps 20 ms between checks.
    poll(nullptr, 0, 20);
  }
}
