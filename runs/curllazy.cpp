// libcurl, loaded at the first fetch instead of at start-up. Linked to the program, libcurl and
// the two dozen libraries it brings (TLS, Kerberos, LDAP, SSH and more) would be loaded and
// relocated before the window shows, a good third of the start-up's time. These definitions
// stand in for the libcurl functions that the client calls: each looks up the real one at its
// first call. Without libcurl every call fails, and so does every fetch.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <dlfcn.h>

namespace {

void* library()
{
    // Kept loaded to the end of the program.
    static void* const lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    return lib;
}

template <class Fn> Fn* real(const char* name)
{
    void* lib = library();
    return lib ? reinterpret_cast<Fn*>(dlsym(lib, name)) : nullptr;
}

} // namespace

#define REAL(name) static auto* const fn = real<decltype(name)>(#name)

extern "C" {

CURLcode curl_global_init(long flags)
{
    REAL(curl_global_init);
    return fn ? fn(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init()
{
    REAL(curl_easy_init);
    return fn ? fn() : nullptr;
}

void curl_easy_cleanup(CURL* curl)
{
    REAL(curl_easy_cleanup);
    if (fn)
        fn(curl);
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    REAL(curl_easy_setopt);
    if (!fn)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    // The one argument's type follows from the option's number, as libcurl reads it.
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = fn(curl, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_OFF_T)
        result = fn(curl, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_BLOB)
        result = fn(curl, option, va_arg(args, curl_off_t));
    else
        result = fn(curl, option, va_arg(args, void*));
    va_end(args);
    return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    REAL(curl_easy_getinfo);
    if (!fn)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode result = fn(curl, info, va_arg(args, void*));
    va_end(args);
    return result;
}

CURLcode curl_easy_pause(CURL* curl, int bitmask)
{
    REAL(curl_easy_pause);
    return fn ? fn(curl, bitmask) : CURLE_FAILED_INIT;
}

CURLM* curl_multi_init()
{
    REAL(curl_multi_init);
    return fn ? fn() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    REAL(curl_multi_cleanup);
    return fn ? fn(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl)
{
    REAL(curl_multi_add_handle);
    return fn ? fn(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl)
{
    REAL(curl_multi_remove_handle);
    return fn ? fn(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    REAL(curl_multi_perform);
    return fn ? fn(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs,
                          int* ready)
{
    REAL(curl_multi_poll);
    return fn ? fn(multi, extra, extraCount, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    REAL(curl_multi_info_read);
    return fn ? fn(multi, queued) : nullptr;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    REAL(curl_slist_append);
    return fn ? fn(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    REAL(curl_slist_free_all);
    if (fn)
        fn(list);
}

const char* curl_easy_strerror(CURLcode code)
{
    REAL(curl_easy_strerror);
    return fn ? fn(code) : "libcurl could not be loaded";
}

const char* curl_multi_strerror(CURLMcode code)
{
    REAL(curl_multi_strerror);
    return fn ? fn(code) : "libcurl could not be loaded";
}

} // extern "C"
