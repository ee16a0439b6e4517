/* A caller in C that knows only the library's public header and makes the mistakes a caller
 * makes: it calls an object after releasing it, calls with a handle it never got, releases
 * twice, passes a value with a type tag the library does not know, and points the library at a
 * data folder whose files are a FIFO or damaged. Every one must end in a failure code with a
 * readable description, never a crash or a hang. */
#define _DEFAULT_SOURCE
#include "TavolyPostCodeLookup.h"
#include "c_check.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int HasText(const TpcValue *v)
{
    return v->type == TPC_TEXT && v->u.text && v->u.text[0] != 0;
}

static int TextContains(const TpcValue *v, const char *part)
{
    return v->type == TPC_TEXT && v->u.text && strstr(v->u.text, part) != NULL;
}

static void OnHang(int signal)
{
    (void)signal;
    static const char text[] = "the library did not return: a data file blocked the call\n";
    (void)!write(2, text, sizeof text - 1);
    _exit(2);
}

static void CheckHandles(void)
{
    TpcValue arg = {0}, result = {0};
    TpcObject *o = TpcCreateObject(TPC_PROGID);
    CHECK(o != NULL);
    TpcValueSetText(&arg, "KV12 3CD");
    CHECK(TpcInvoke(o, "FormatPostCode", TPC_METHOD, &arg, 1, &result) == TPC_OK);
    TpcRelease(o);

    /* A released handle, a handle never made, a second release. */
    CHECK(TpcInvoke(o, "FormatPostCode", TPC_METHOD, &arg, 1, &result) == TPC_BAD_OBJECT);
    CHECK(HasText(&result));
    CHECK(TpcInvoke(o, "Extra1", TPC_GET, NULL, 0, &result) == TPC_BAD_OBJECT);
    TpcRelease(o);
    CHECK(TpcInvoke((TpcObject *)&arg, "Extra1", TPC_GET, NULL, 0, &result) == TPC_BAD_OBJECT);
    CHECK(TpcInvoke(NULL, "Extra1", TPC_GET, NULL, 0, &result) == TPC_BAD_OBJECT);

    /* A new object never answers to the old handle, and the old handle leaves it alone. */
    TpcObject *second = TpcCreateObject(TPC_PROGID);
    CHECK(second != NULL && second != o);
    TpcValueSetText(&arg, "still here");
    CHECK(TpcInvoke(second, "Extra1", TPC_PUT, &arg, 1, &result) == TPC_OK);
    CHECK(TpcInvoke(o, "Extra1", TPC_PUT, &arg, 1, &result) == TPC_BAD_OBJECT);
    TpcRelease(o);
    CHECK(TpcInvoke(second, "Extra1", TPC_GET, NULL, 0, &result) == TPC_OK);
    CHECK(TextContains(&result, "still here"));

    /* A value whose type tag is none of the library's: refused, the value left as it was. */
    TpcValue odd;
    memset(&odd, 0, sizeof odd);
    int tag = 77;
    memcpy(&odd.type, &tag, sizeof tag);
    odd.u.int32 = 5;
    CHECK(TpcInvoke(second, "FormatPostCode", TPC_METHOD, &odd, 1, &result) == TPC_WRONG_ARGUMENTS);
    CHECK(TextContains(&result, "unknown type"));
    CHECK(memcmp(&odd.type, &tag, sizeof tag) == 0 && odd.u.int32 == 5);
    int kind = 9;
    TpcKind badKind;
    memcpy(&badKind, &kind, sizeof kind);
    CHECK(TpcInvoke(second, "Extra1", badKind, NULL, 0, &result) == TPC_WRONG_ARGUMENTS);
    CHECK(HasText(&result));

    /* Every failure code carries a description, in the result and by code. */
    CHECK(TpcInvoke(second, "FormatPostCode", TPC_METHOD, NULL, 0, &result) == TPC_WRONG_ARGUMENTS);
    CHECK(HasText(&result));
    CHECK(TpcInvoke(second, "NoSuchMember", TPC_METHOD, NULL, 0, &result) == TPC_UNKNOWN_MEMBER);
    CHECK(HasText(&result));
    for (int code = TPC_OK; code <= TPC_BAD_OBJECT; ++code) {
        const char *text = TpcResultDescription(code);
        CHECK(text != NULL && text[0] != 0);
        for (int other = TPC_OK; other < code; ++other)
            CHECK(strcmp(text, TpcResultDescription(other)) != 0);
    }
    CHECK(TpcResultDescription(1000) != NULL);

    TpcRelease(second);
    TpcValueFree(&arg);
    TpcValueFree(&result);
}

/* A data folder with a FIFO under the name of the PostZon file and a damaged full-address file. */
static void CheckDataFiles(void)
{
    char folder[] = "/tmp/tpc-caller-XXXXXX";
    char fifo[sizeof folder + 32], full[sizeof folder + 32];
    CHECK(mkdtemp(folder) != NULL);
    snprintf(fifo, sizeof fifo, "%s/PAF_POSTZON.dat", folder);
    snprintf(full, sizeof full, "%s/PAF_FULL.dat", folder);
    CHECK(mkfifo(fifo, 0600) == 0);
    FILE *f = fopen(full, "wb");
    CHECK(f != NULL);
    if (f) {
        for (int i = 0; i < 512; ++i)
            fputs("not a database ", f);
        fclose(f);
    }

    TpcValue arg = {0}, result = {0};
    TpcValue args[3];
    memset(args, 0, sizeof args);
    TpcObject *o = TpcCreateObject(TPC_PROGID);
    TpcValueSetText(&arg, folder);
    CHECK(TpcInvoke(o, "LMSetDataPath", TPC_METHOD, &arg, 1, &result) == TPC_OK);

    alarm(20); /* a call blocked on the FIFO ends the test with its own message */
    TpcValueSetDouble(&args[0], -1.28);
    TpcValueSetDouble(&args[1], 53.12);
    TpcValueSetText(&args[2], "");
    const TpcResult rc = TpcInvoke(o, "GetPostZonAddressLongLat", TPC_METHOD, args, 3, &result);
    CHECK(rc == TPC_CALL_FAILED || (rc == TPC_OK && result.type == TPC_TEXT && result.u.text[0] == 0));
    if (rc == TPC_CALL_FAILED)
        CHECK(TextContains(&result, "PAF_POSTZON.dat"));
    alarm(0);

    /* The damaged file: a failure that names the file, not an empty error text. */
    TpcValueSetText(&arg, "KV1 2AB");
    CHECK(TpcInvoke(o, "GetFullAddressToList", TPC_METHOD, &arg, 1, &result) == TPC_OK);
    CHECK(result.type == TPC_BOOL && !result.u.boolean);
    CHECK(TpcInvoke(o, "General_errormessage", TPC_GET, NULL, 0, &result) == TPC_OK);
    CHECK(TextContains(&result, "PAF_FULL.dat"));

    TpcRelease(o);
    for (int i = 0; i < 3; ++i)
        TpcValueFree(&args[i]);
    TpcValueFree(&arg);
    TpcValueFree(&result);
    unlink(fifo);
    unlink(full);
    rmdir(folder);
}

int main(void)
{
    signal(SIGALRM, OnHang);
    CheckHandles();
    CheckDataFiles();
    if (failures)
        fprintf(stderr, "%d checks failed\n", failures);
    return failures ? 1 : 0;
}
