#pragma once

#include "core/SystemLibrary.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

// ICU's common library (Unicode's character database, text boundaries and case mappings) through its C interface,
// opened on first use: most runs of the command-line roles read and write only UTF-8 that needs none of it.
namespace quorvello {

struct IcuCommon {
    SystemLibrary library{QUORVELLO_LIBICUUC};
    QUORVELLO_SYSTEM_SYMBOL(u_charType);
    QUORVELLO_SYSTEM_SYMBOL(u_getIntPropertyValue);
    QUORVELLO_SYSTEM_SYMBOL(utext_openUTF8);
    QUORVELLO_SYSTEM_SYMBOL(utext_close);
    QUORVELLO_SYSTEM_SYMBOL(ubrk_open);
    QUORVELLO_SYSTEM_SYMBOL(ubrk_setUText);
    QUORVELLO_SYSTEM_SYMBOL(ubrk_next);
    QUORVELLO_SYSTEM_SYMBOL(ubrk_close);
    QUORVELLO_SYSTEM_SYMBOL(u_strFromUTF8WithSub);
    QUORVELLO_SYSTEM_SYMBOL(u_strToUTF8WithSub);
    QUORVELLO_SYSTEM_SYMBOL(u_strToLower);
    QUORVELLO_SYSTEM_SYMBOL(u_strFoldCase);
    QUORVELLO_SYSTEM_SYMBOL(uloc_getDefault);

    // The library, opened on the first call; throws when it or one of its functions cannot be had.
    static const IcuCommon& get();
};

} // namespace quorvello
