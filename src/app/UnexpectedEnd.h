#pragma once

// An end of the app that nothing in it could avoid says why in the system log before it comes: an exception that
// nothing caught, on the loop's thread (a task of the loop, a slot of Qt's) or any other, ends the app through
// std::terminate, which logs what the exception said and then aborts as it would have, in one line: the abort's
// signal adds none (FatalSignals::abortTold).
namespace quorvello::UnexpectedEnd {

// Logs each later std::terminate of the process before it aborts.
void logWhy();

} // namespace quorvello::UnexpectedEnd
