/*
 * Opens ICU's common library once per process and gives every caller the same instance, after
 * checking that each function was found.
 */
#include "core/IcuCommon.h"

#include <stdexcept>

namespace quorvello {

namespace {

bool complete(const IcuCommon& icu)
{
    return icu.u_charType && icu.u_getIntPropertyValue && icu.utext_openUTF8 && icu.utext_close && icu.ubrk_open
        && icu.ubrk_setUText && icu.ubrk_next && icu.ubrk_close && icu.u_strFromUTF8WithSub
        && icu.u_strToUTF8WithSub && icu.u_strToLower && icu.u_strFoldCase && icu.uloc_getDefault;
}

} // namespace

const IcuCommon& IcuCommon::get()
{
    static const IcuCommon loaded;
    static const bool usable = complete(loaded);
    // The statics are set once, so a library found incomplete throws again at each later call.
    if (!usable)
        throw std::runtime_error("Unicode's character data is not available: " + loaded.library.failure());
    return loaded;
}

} // namespace quorvello
