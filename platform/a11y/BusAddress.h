#pragma once
#include <string>
#include <string_view>
#include <vector>

// What CheckAccessibilityBusAddress found.
struct TBusAddressCheck {
  bool Accepted = false;
  // What was refused, short and printable for one line of a message: the transport of the
  // first entry that is not a plain socket ("transport unixexec:"), or what is wrong with a
  // unix: entry ("unix: with tmpdir=").
  std::string Refused;
};

// Whether a D-Bus address (entries separated by ';') names only the sockets an accessibility
// bus is offered on: every entry "unix:" with exactly one of path= or abstract=, optionally the
// server's guid=, each value escaped as D-Bus addresses are. libdbus would otherwise go through
// any transport it knows, and some of them run a program or leave the machine. Empty entries
// are skipped; an address without any entry is refused. Reads nothing but the text.
TBusAddressCheck CheckAccessibilityBusAddress(std::string_view Address);

// The address of a socket file as a D-Bus address ("unix:path=..."), with every byte outside
// D-Bus's optionally-escaped set written as %XX.
std::string UnixSocketAddress(const std::string& Path);

// The parts of an address between separators: its entries (';'), or an entry's key=value pairs
// (','); empty parts are kept.
std::vector<std::string_view> SplitAddress(std::string_view Text, char Separator);
