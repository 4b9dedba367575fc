#!/usr/bin/env python3
"""Writes the list of the code sections the program runs at start-up, for the linker to gather.

    tools/startup-order.py PROGRAM LINK_MAP CALLGRIND_OUT SCRIPT

PROGRAM is a linked program, LINK_MAP the GNU ld map of that link (-Wl,-Map), CALLGRIND_OUT a
callgrind profile (--demangle=no) of the program starting, painting its first frame and closing.
Every function the profile saw run in PROGRAM is found by its address in the input section that
holds it (each function has its own section, -ffunction-sections), and SCRIPT lists those
sections in their present order, for the linker to place first in .text.

Why: the kernel maps a program's code in blocks of up to 16 pages around each page first
touched, and counts every mapped page as resident. Start-up code scattered over the whole of
.text makes nearly all of it resident; gathered, it fills a few blocks. `make startup-order`
runs this; the script is committed, and a function that is new or renamed since merely stays in
.text until the next run.
"""
import bisect
import re
import subprocess
import sys

HEADER = """\
/* The code the program runs from its start to its first frame and its close, placed first in
   .text (cmake/StartupOrder.cmake) so that the pages the kernel maps around it hold little
   else. Written by tools/startup-order.py (`make startup-order`); a section named here that
   no longer exists is simply not matched. */
"""


def executed_functions(profile, program_name):
    """Symbol names the profile counted instructions for, in the program itself."""
    annotated = subprocess.run(
        ["callgrind_annotate", "--threshold=100", "--inclusive=no", profile],
        capture_output=True, text=True, check=True).stdout
    names = set()
    for line in annotated.splitlines():
        m = re.match(r"\s*[\d,]+\s+\([^)]*\)\s+(?:\S*:)?(\S+)\s+\[(\S+)\]\s*$", line)
        if m and m.group(2).rsplit("/", 1)[-1] == program_name:
            # A recursive call's cycle is marked with a quote and a depth.
            names.add(re.sub(r"'\d+$", "", m.group(1)))
    return names


def symbol_addresses(program):
    addresses = {}
    listing = subprocess.run(["nm", program], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwWi":
            addresses.setdefault(fields[2], []).append(int(fields[0], 16))
    return addresses


def code_sections(link_map):
    """(address, size, section, input file) of every code section in the map. The map gives a
    long section name on a line of its own, its address, size and file on the next."""
    sections = []
    lines = open(link_map, encoding="utf-8", errors="replace").read().splitlines()
    placement = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)")
    for i, line in enumerate(lines):
        m = re.match(r"^ (\.text\S*)(.*)$", line)
        if not m:
            continue
        rest = placement.match(m.group(2)) if m.group(2).strip() else (
            placement.match(lines[i + 1]) if i + 1 < len(lines) else None)
        if rest and int(rest.group(2), 16) > 0:
            sections.append((int(rest.group(1), 16), int(rest.group(2), 16), m.group(1),
                             rest.group(3)))
    sections.sort()
    return sections


def pattern(section, input_file):
    """The linker script's name for one input section. A library's object built without a
    section per function has plain .text: that is named with its archive and member."""
    if section.startswith(".text.") and not section.startswith(".text.startup"):
        return f"*({section})"
    m = re.match(r"^(.*/)?([^/(]+)\(([^)]+)\)$", input_file)
    if m:
        return f"*{m.group(2)}:{m.group(3)}({section})"
    return f"*{input_file.rsplit('/', 1)[-1]}({section})"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.split("\n\n")[1])
    program, link_map, profile, script = sys.argv[1:]
    names = executed_functions(profile, program.rsplit("/", 1)[-1])
    if not names:
        sys.exit(f"startup-order: the profile {profile} saw nothing run in {program}")
    addresses = symbol_addresses(program)
    sections = code_sections(link_map)
    starts = [s[0] for s in sections]
    chosen, unplaced = {}, 0
    # The program's entry point runs first at every start, though the profile need not name it.
    header = subprocess.run(["readelf", "-h", program], capture_output=True, text=True,
                            check=True).stdout
    entry = re.search(r"Entry point address:\s+(0x[0-9a-f]+)", header)
    if entry:
        names.add(entry.group(1))
    for name in names:
        # Code without a symbol of its own (the C run-time's entry, for one) is named by its
        # address in the program.
        found = [int(name, 16)] if re.fullmatch(r"0x[0-9a-f]+", name) else addresses.get(name, [])
        for address in found:
            k = bisect.bisect_right(starts, address) - 1
            if k >= 0 and address < sections[k][0] + sections[k][1]:
                chosen[sections[k][:3]] = sections[k]
            else:
                unplaced += 1
    ordered = sorted(chosen.values())
    with open(script, "w", encoding="utf-8") as out:
        out.write(HEADER)
        for _, _, section, input_file in ordered:
            out.write(f"{pattern(section, input_file)}\n")
    size = sum(s[1] for s in ordered)
    print(f"startup-order: {len(names)} functions run, {len(ordered)} sections, {size} bytes "
          f"gathered; {unplaced} addresses outside any section", file=sys.stderr)


if __name__ == "__main__":
    main()
