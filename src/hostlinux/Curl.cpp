/*
 * Loads libcurl once and hands it out only when each function checked here was found; get() and
 * failure() share that one object, so both describe the same attempt.
 */
#include "hostlinux/Curl.h"

namespace quorvello {

namespace {

bool complete(const Curl& curl)
{
    return curl.curl_global_init && curl.curl_easy_init && curl.curl_easy_setopt && curl.curl_easy_getinfo
        && curl.curl_easy_strerror && curl.curl_easy_cleanup && curl.curl_slist_append && curl.curl_slist_free_all
        && curl.curl_multi_init && curl.curl_multi_add_handle && curl.curl_multi_remove_handle
        && curl.curl_multi_perform && curl.curl_multi_poll && curl.curl_multi_wakeup && curl.curl_multi_info_read
        && curl.curl_multi_cleanup;
}

const Curl& opened()
{
    // Built on the first call and kept, so a failed load is not tried again.
    static const Curl loaded;
    return loaded;
}

} // namespace

const Curl* Curl::get()
{
    static const bool usable = complete(opened());
    return usable ? &opened() : nullptr;
}

std::string Curl::failure()
{
    const std::string& why = opened().library.failure();
    return why.empty() ? "a function of libcurl is missing" : why;
}

} // namespace quorvello
