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

// ICU renames every function by its version (u_charType is u_charType_72): the library's name for one of them.
#define QUORVELLO_ICU_NAME_OF(renamed) #renamed
#define QUORVELLO_ICU_NAME(function) QUORVELLO_ICU_NAME_OF(function)
#define QUORVELLO_ICU_FUNCTION(function) \
    decltype(::function)* function = library.find<decltype(::function)>(QUORVELLO_ICU_NAME(function))

struct IcuCommon {
    SystemLibrary library{QUORVELLO_LIBICUUC};
    QUORVELLO_ICU_FUNCTION(u_charType);
    QUORVELLO_ICU_FUNCTION(u_getIntPropertyValue);
    QUORVELLO_ICU_FUNCTION(utext_openUTF8);
    QUORVELLO_ICU_FUNCTION(utext_close);
    QUORVELLO_ICU_FUNCTION(ubrk_open);
    QUORVELLO_ICU_FUNCTION(ubrk_setUText);
    QUORVELLO_ICU_FUNCTION(ubrk_next);
    QUORVELLO_ICU_FUNCTION(ubrk_close);
    QUORVELLO_ICU_FUNCTION(u_strFromUTF8WithSub);
    QUORVELLO_ICU_FUNCTION(u_strToUTF8WithSub);
    QUORVELLO_ICU_FUNCTION(u_strToLower);
    QUORVELLO_ICU_FUNCTION(u_strFoldCase);
    QUORVELLO_ICU_FUNCTION(uloc_getDefault);

    // The library, opened on the first call; throws when it or one of its functions cannot be had.
    static const IcuCommon& get();
};

#undef QUORVELLO_ICU_FUNCTION

} // namespace quorvello
