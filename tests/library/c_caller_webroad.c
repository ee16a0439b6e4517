/* A caller in C of the library's web road: it knows only the public header. On one object it
 * asks GetDataFromHTTPRequest for each address given, in order, and prints for each one line:
 * the milliseconds the call took, a tab, and the reply (UTF-8, line ends as "\n"). Last it
 * prints "peak_kib" and the most memory the process held (VmHWM).
 *   c_caller_webroad ADDRESS... */
#include "TavolyPostCodeLookup.h"
#include "c_check.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

static long long NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static long long PeakKiB(void)
{
    char line[256];
    long long kib = -1;
    FILE *f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0)
            sscanf(line + 6, "%lld", &kib);
    fclose(f);
    return kib;
}

int main(int argc, char **argv)
{
    TpcObject *o = TpcCreateObject("ITavolyPostCodeCOMClass.TavolyPostCode");
    int i;
    CHECK(o != NULL);
    if (!o)
        return 1;
    for (i = 1; i < argc; ++i) {
        TpcValue arg = {0}, result = {0};
        long long started = NowMs();
        const char *p;
        TpcValueSetText(&arg, argv[i]);
        CHECK(TpcInvoke(o, "GetDataFromHTTPRequest", TPC_METHOD, &arg, 1, &result) == TPC_OK);
        printf("%lld\t", NowMs() - started);
        if (result.type == TPC_TEXT)
            for (p = result.u.text; *p; ++p) {
                if (*p == '\n')
                    fputs("\\n", stdout);
                else if (*p != '\r')
                    putchar(*p);
            }
        putchar('\n');
        fflush(stdout);
        TpcValueFree(&arg);
        TpcValueFree(&result);
    }
    TpcRelease(o);
    printf("peak_kib\t%lld\n", PeakKiB());
    return failures ? 1 : 0;
}
