/* A caller in C of the address lookup library: it knows only the public header. It creates
 * the object by ProgID, searches the demonstration postcode and a sample postcode in local
 * mode, walks the lines, reads a record's properties and checks that a by-reference argument
 * comes back rewritten. Arguments: the folder of the sample data files and, optionally, the
 * base address of a fake lookup service for a search on the web road (this program has no Qt
 * application object of its own: the library makes one). */
#include "TavolyPostCodeLookup.h"
#include "c_check.h"

#include <stdio.h>
#include <string.h>

static TpcResult Call1(TpcObject *o, const char *member, TpcValue *arg, TpcValue *result)
{
    return TpcInvoke(o, member, TPC_METHOD, arg, 1, result);
}

static int TextIs(const TpcValue *v, const char *expected)
{
    return v->type == TPC_TEXT && strcmp(v->u.text, expected) == 0;
}

static void ReadProperty(TpcObject *o, const char *name, TpcValue *out)
{
    CHECK(TpcInvoke(o, name, TPC_GET, NULL, 0, out) == TPC_OK);
}

static int WalkLines(TpcObject *o, char first[256])
{
    int lines = 0;
    TpcValue line = {0};
    first[0] = 0;
    for (;;) {
        CHECK(TpcInvoke(o, "GetFullAddressLineForSelection", TPC_METHOD, NULL, 0, &line) == TPC_OK);
        if (line.type != TPC_TEXT || line.u.text[0] == 0)
            break;
        if (lines++ == 0)
            snprintf(first, 256, "%s", line.u.text);
    }
    TpcValueFree(&line);
    return lines;
}

int main(int argc, char **argv)
{
    char first[256];
    TpcValue arg = {0}, result = {0};
    TpcObject *o;

    if (argc < 2) {
        fprintf(stderr, "usage: %s SAMPLE-DATA-FOLDER\n", argv[0]);
        return 2;
    }
    CHECK(TpcCreateObject("No.Such.Class") == NULL);
    o = TpcCreateObject("ITavolyPostCodeCOMClass.TavolyPostCode");
    CHECK(o != NULL);
    if (!o)
        return 1;

    TpcValueSetText(&arg, argv[1]);
    CHECK(TpcInvoke(o, "lmsetdatapath", TPC_METHOD, &arg, 1, &result) == TPC_OK);
    CHECK(result.type == TPC_EMPTY);

    /* The demonstration postcode. */
    TpcValueSetText(&arg, "ZZ99");
    CHECK(Call1(o, "GetFullAddressToList", &arg, &result) == TPC_OK);
    CHECK(result.type == TPC_BOOL && result.u.boolean);
    CHECK(WalkLines(o, first) == 14);
    CHECK(strcmp(first, "1 Hollin Road Ferry Bank Demo Data Dunmere") == 0);

    /* A sample postcode with a house number: the argument comes back as the postcode alone. */
    TpcValueSetText(&arg, "KV1 2AB, 12");
    CHECK(Call1(o, "GetFullAddressToList", &arg, &result) == TPC_OK);
    CHECK(result.type == TPC_BOOL && result.u.boolean);
    CHECK(TextIs(&arg, "KV1 2AB"));
    CHECK(WalkLines(o, first) == 1);
    CHECK(strcmp(first, "12 Hollin Road Ferry Bank Dunmere Westmoor KV1 2AB") == 0);

    TpcValueSetInt32(&arg, 0);
    CHECK(Call1(o, "GetFullAddressRecord", &arg, &result) == TPC_OK);
    CHECK(result.type == TPC_BOOL && result.u.boolean);
    ReadProperty(o, "Address_Line1", &result);
    CHECK(TextIs(&result, "12 Hollin Road"));
    ReadProperty(o, "address_town", &result);
    CHECK(TextIs(&result, "Dunmere"));
    ReadProperty(o, "Address_Postcode", &result);
    CHECK(TextIs(&result, "KV1 2AB"));
    ReadProperty(o, "RecordCount", &result);
    CHECK(result.type == TPC_INT32 && result.u.int32 == 1);

    /* The whole list of the postcode. */
    TpcValueSetText(&arg, "KV1 2AB");
    CHECK(Call1(o, "GetFullAddressToList", &arg, &result) == TPC_OK);
    CHECK(WalkLines(o, first) == 27);

    /* Failures: an unknown member, wrong arguments; a member without arguments or result. */
    CHECK(TpcInvoke(o, "NoSuchMember", TPC_METHOD, NULL, 0, &result) == TPC_UNKNOWN_MEMBER);
    CHECK(TpcInvoke(o, "FormatPostCode", TPC_METHOD, NULL, 0, &result) == TPC_WRONG_ARGUMENTS);
    CHECK(TpcInvoke(o, "Nearest_EndList", TPC_METHOD, NULL, 0, &result) == TPC_OK);

    /* A property written and read back. */
    TpcValueSetText(&arg, "kept for the caller");
    CHECK(TpcInvoke(o, "Extra1", TPC_PUT, &arg, 1, &result) == TPC_OK);
    ReadProperty(o, "Extra1", &result);
    CHECK(TextIs(&result, "kept for the caller"));

    TpcRelease(o);

    if (argc >= 3) {
        o = TpcCreateObject(TPC_PROGID);
        CHECK(o != NULL);
        if (!o)
            return 1;
        TpcValueSetText(&arg, argv[2]);
        CHECK(Call1(o, "SetServiceURL", &arg, &result) == TPC_OK);
        TpcValueSetText(&arg, "key1");
        CHECK(Call1(o, "SetDataKey", &arg, &result) == TPC_OK);
        TpcValueSetText(&arg, "KV1 2AB");
        CHECK(Call1(o, "GetFullAddressToList", &arg, &result) == TPC_OK);
        CHECK(result.type == TPC_BOOL && result.u.boolean);
        CHECK(WalkLines(o, first) == 2);
        CHECK(strcmp(first, "1 Hollin Road, Dunmere") == 0);
        ReadProperty(o, "RecordCount", &result);
        CHECK(result.type == TPC_INT32 && result.u.int32 == 2);
        TpcRelease(o);
    }

    TpcValueFree(&arg);
    TpcValueFree(&result);
    if (failures)
        fprintf(stderr, "%d checks failed\n", failures);
    return failures ? 1 : 0;
}
