#pragma once

// The signals that would end the app without a word. SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT still end it as they
// would have, once one line in the system log has named the signal (written from the handler, on a stack of its
// own for the loop's thread, so that an overflowed stack is named too). SIGPIPE ends nothing: a write to a pipe or
// socket that nobody reads any more, such as the standard error of an app whose terminal went, fails instead. Each
// is caught rather than ignored, so that the programs the app starts find every signal at its default.
namespace quorvello::FatalSignals {

// Catches them for the rest of the process's life; called once, on the loop's thread, before other threads start.
void catchThem();
// Ends the process with SIGABRT, as std::abort does, without the signal's line: for an end that the system log was
// told of already (UnexpectedEnd), so that each end is one line.
[[noreturn]] void abortTold();

} // namespace quorvello::FatalSignals
