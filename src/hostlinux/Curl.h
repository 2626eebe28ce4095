#pragma once

#include "core/SystemLibrary.h"

// Without the macros that check the types of libcurl's options, which its header lays over the functions' names.
#ifndef CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_TYPECHECK
#endif
#include <curl/curl.h>

#include <string>

namespace quorvello {

// libcurl through the functions the HTTP session calls, opened at its first transfer: an app that talks no HTTP (no
// phone paired, no pushes) maps neither libcurl nor the two dozen libraries it brings (TLS, Kerberos, LDAP, ...).
struct Curl {
    SystemLibrary library{QUORVELLO_LIBCURL};
    QUORVELLO_SYSTEM_SYMBOL(curl_global_init);
    QUORVELLO_SYSTEM_SYMBOL(curl_easy_init);
    QUORVELLO_SYSTEM_SYMBOL(curl_easy_setopt);
    QUORVELLO_SYSTEM_SYMBOL(curl_easy_getinfo);
    QUORVELLO_SYSTEM_SYMBOL(curl_easy_strerror);
    QUORVELLO_SYSTEM_SYMBOL(curl_easy_cleanup);
    QUORVELLO_SYSTEM_SYMBOL(curl_slist_append);
    QUORVELLO_SYSTEM_SYMBOL(curl_slist_free_all);
    QUORVELLO_SYSTEM_SYMBOL(curl_multi_init);
    QUORVELLO_SYSTEM_SYMBOL(curl_multi_add_handle);
    QUORVELLO_SYSTEM_SYMBOL(curl_multi_remove_handle);
    QUORVELLO_SYSTEM_SYMBOL(curl_multi_perform);
    QUORVELLO_SYSTEM_SYMBOL(curl_multi_poll);
    QUORVELLO_SYSTEM_SYMBOL(curl_multi_wakeup);
    QUORVELLO_SYSTEM_SYMBOL(curl_multi_info_read);
    QUORVELLO_SYSTEM_SYMBOL(curl_multi_cleanup);

    // The library, opened on the first call; nothing when it or one of its functions cannot be had.
    static const Curl* get();
    // Why get() gives nothing.
    static std::string failure();
};

} // namespace quorvello
