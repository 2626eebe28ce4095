/*
 * Installs a terminate handler that logs the text of the exception in flight and then aborts.
 */
#include "app/UnexpectedEnd.h"

#include "app/FatalSignals.h"
#include "host/SystemLog.h"

#include <exception>
#include <string>

namespace quorvello::UnexpectedEnd {

namespace {

std::string why()
{
    // Null when std::terminate was called with no exception being handled; rethrowing a null
    // pointer is not allowed.
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return "it was ended without an exception";
    try {
        // Rethrowing is the way to get at the exception's type.
        std::rethrow_exception(current);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "an exception that says nothing";
    }
}

[[noreturn]] void onTerminate()
{
    SystemLog::write("Quorvello: ended by an error it could not handle: " + why());
    FatalSignals::abortTold();
}

} // namespace

void logWhy()
{
    std::set_terminate(onTerminate);
}

} // namespace quorvello::UnexpectedEnd
