#ifndef MARSBASE_STANDARD_STREAMS_STANDARD_STREAMS_H
#define MARSBASE_STANDARD_STREAMS_STANDARD_STREAMS_H

#include <cstdio>

#include "system_calls/system_calls.h"

// The standard streams of a program: descriptors 0, 1 and 2 held from the
// start, and standard output and standard error checked at the end.

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no
// file, socket or display connection the program opens later takes its place
// (a message meant for standard output would land in it). Each is opened
// against its use, 0 for writing and 1 and 2 for reading, as careful
// command-line tools do: a write to a standard stream that was closed then
// fails, and is reported at exit, instead of vanishing. Call it first thing in
// main. Returns false when a descriptor could not be held; the program should
// then end.
bool openStandardDescriptors(const SystemCalls& calls = SYSTEM_CALLS);

// Has the process, at its exit, flush and close standard output and then
// standard error and check both, as coreutils' close_stdout does: when a write
// to either failed, it says so on standard error while that still works
// ("PROGRAM: standard output: cannot write: why") and ends the process with
// exit status 1. Registered once, first thing in main, so that it runs after
// every exit handler registered later. `program` must live until the exit.
// `beforeFailureExit`, when given, is called after that line and before the
// exit status 1: a program that is ending of a signal dies of it there, as the
// shell that started it expects, instead of reporting a status of its own.
void checkStandardStreamsAtExit(const char* program, void (*beforeFailureExit)() = nullptr);

// Flushes `stream` and tells whether everything written to it so far got
// through. The reason of its first failure is kept (keepWriteFailure) for the
// exit check: stdio forgets it once the flush has failed.
bool flushStream(std::FILE* stream);

// Keeps `why` (an errno) as the reason a write to `stream` failed, unless one
// is kept already: the first failure's reason is the one told at the end of
// a run, which stdio no longer knows by then. forgetWriteFailure drops it,
// for a stream that is closed.
void keepWriteFailure(const std::FILE* stream, int why);
void forgetWriteFailure(const std::FILE* stream);

// Why the first write to `stream` that failed failed (an errno), or 0.
int writeFailure(const std::FILE* stream);
// What to tell of a write to `stream` that failed just now: the first
// failure's reason when kept, else errno, else EIO.
int writeFailureReason(const std::FILE* stream);

// Whether a write to standard output (flushed first) or to standard error has
// failed so far; the exit check will report it.
bool standardStreamsFailed();

#endif
