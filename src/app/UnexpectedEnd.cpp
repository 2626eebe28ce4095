#include "app/UnexpectedEnd.h"

#include "host/SystemLog.h"

#include <cstdlib>
#include <exception>
#include <string>

namespace quorvello::UnexpectedEnd {

namespace {

std::string why()
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return "it was ended without an exception";
    try {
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
    std::abort();
}

} // namespace

void logWhy()
{
    std::set_terminate(onTerminate);
}

} // namespace quorvello::UnexpectedEnd
