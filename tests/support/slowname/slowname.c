/* A slow name server for tests: getaddrinfo() for the one host name KORVAL_SLOW_NAME names
 * takes KORVAL_SLOW_NAME_SECONDS seconds (50 when unset) and then gives 127.0.0.1; every other
 * name is looked up as usual. Linked into a test program it stands in front of the C library's
 * getaddrinfo for the whole process (libcurl's resolver thread included); built as
 * korval_slowname_preload it does the same for another program through LD_PRELOAD. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef int (*lookup_fn)(const char *, const char *, const struct addrinfo *, struct addrinfo **);

int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **res)
{
    static lookup_fn real;
    if (!real)
        real = (lookup_fn)dlsym(RTLD_NEXT, "getaddrinfo");
    const char *slow = getenv("KORVAL_SLOW_NAME");
    if (node && slow && *slow && strcmp(node, slow) == 0) {
        const char *seconds = getenv("KORVAL_SLOW_NAME_SECONDS");
        struct timespec wait = {seconds && *seconds ? atol(seconds) : 50, 0};
        while (nanosleep(&wait, &wait) != 0) {
        }
        node = "127.0.0.1";
    }
    return real(node, service, hints, res);
}
