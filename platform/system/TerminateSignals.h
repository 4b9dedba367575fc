#pragma once

// The session's requests that the program end (SIGTERM, SIGHUP and SIGINT) taken as bytes on a
// pipe that the window system's wait watches, instead of the default action that kills the
// process on the spot: the program then closes its main window and ends as it does from the
// close box. A signal ignored when the handlers are installed stays ignored: nohup ignores
// SIGHUP so that a program outlives its terminal, and a shell ignores SIGINT for a program it
// starts in the background.

// Installs the handlers and makes the pipe, or counts one more user when they are in place;
// false, with errno set, when the pipe cannot be made. A program calls it from its first
// constructor, so that a request in its first milliseconds is kept until its window system
// starts; a window system calls it when it starts, for programs that did not.
bool CatchTerminateSignals();
// Matches one CatchTerminateSignals: the last one restores the actions the handlers replaced
// and closes the pipe.
void ReleaseTerminateSignals();
// The pipe's reading end, readable while a request is pending; -1 when the signals are not
// caught.
int TerminateSignalDescriptor();
// Whether a request arrived since the last call; takes every pending one.
bool TakeTerminateRequests();
