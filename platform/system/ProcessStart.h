#pragma once
#include <string>
#include <vector>

// What the process was started with, read without asking the kernel where it can: the first
// access to /proc/self costs some 40 us, and a program's start-up pays it before its first frame.

// The arguments, the program's name first (argv). The C library hands the executable's
// constructors argc and argv (glibc does), and one of them keeps a copy; without them they are
// read from /proc/self/cmdline, and an unreadable command line gives none.
std::vector<std::string> ProcessArguments();

// The executable's path: the one it was started by (the kernel's AT_EXECFN), unless that is a
// symbolic link (or gone), when it is the file the link leads to (/proc/self/exe). Empty when
// neither can be read.
std::string ExecutablePath();
