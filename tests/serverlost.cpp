// Preloaded into velloran-idle: its connection to the X server breaks while
// it asks for the server's system counters, as when the server ends just as
// the companion starts on it.
#include <dlfcn.h>
#include <sys/socket.h>

#include <xcb/sync.h>

extern "C" xcb_sync_list_system_counters_reply_t *
xcb_sync_list_system_counters_reply(xcb_connection_t *connection, xcb_sync_list_system_counters_cookie_t cookie,
                                    xcb_generic_error_t **error)
{
    using Reply = xcb_sync_list_system_counters_reply_t *(*)(xcb_connection_t *,
                                                              xcb_sync_list_system_counters_cookie_t,
                                                              xcb_generic_error_t **);
    static const auto real = reinterpret_cast<Reply>(::dlsym(RTLD_NEXT, "xcb_sync_list_system_counters_reply"));
    // Reading stops as the server's end would: the reply never comes.
    ::shutdown(xcb_get_file_descriptor(connection), SHUT_RD);
    return real(connection, cookie, error);
}
