/* A caller in C of the library's dialogs: it knows only the public header and has no Qt
 * application of its own. It runs one dialog and prints what the call gave on one line:
 *   result=<TpcResult> value=<Boolean result or -1> line1=<Address_Line1> postcode=<Address_Postcode> text=<failure text>
 * Modes:
 *   plain SERVICE-URL PRIMER        SearchForFullAddressWithDialogue
 *   adv SERVICE-URL PRIMER LISTS    SearchForFullAddressWithDialogueAdv, list files in LISTS
 *   update DATA-FOLDER              LMUpdateData on the local data files of the folder */
#include "TavolyPostCodeLookup.h"

#include <stdio.h>
#include <string.h>

static void Property(TpcObject *o, const char *name, TpcValue *out)
{
    if (TpcInvoke(o, name, TPC_GET, NULL, 0, out) != TPC_OK || out->type != TPC_TEXT)
        TpcValueSetText(out, "?");
}

int main(int argc, char **argv)
{
    TpcValue args[6];
    TpcValue result = {0}, line1 = {0}, postcode = {0};
    TpcObject *o;
    TpcResult r;
    int i;

    if (argc < 3) {
        fprintf(stderr, "usage: %s plain|adv|update ...\n", argv[0]);
        return 2;
    }
    memset(args, 0, sizeof args);
    o = TpcCreateObject(TPC_PROGID);
    if (!o)
        return 1;
    if (strcmp(argv[1], "update") == 0) {
        TpcValueSetText(&args[0], argv[2]);
        TpcInvoke(o, "LMSetDataPath", TPC_METHOD, args, 1, NULL);
        TpcValueSetBool(&args[0], 1);
        TpcValueSetText(&args[1], "C caller");
        r = TpcInvoke(o, "LMUpdateData", TPC_METHOD, args, 2, &result);
    } else {
        const int adv = strcmp(argv[1], "adv") == 0;
        TpcValueSetText(&args[0], argv[2]);
        TpcInvoke(o, "SetServiceURL", TPC_METHOD, args, 1, NULL);
        TpcValueSetText(&args[0], "KEY42");
        TpcInvoke(o, "SetDataKey", TPC_METHOD, args, 1, NULL);
        TpcValueSetText(&args[0], argc > 3 ? argv[3] : "");
        TpcValueSetText(&args[1], adv ? "C caller advanced" : "C caller plain");
        i = 2;
        if (adv)
            TpcValueSetText(&args[i++], argc > 4 ? argv[4] : "");
        TpcValueSetBool(&args[i++], 0);
        TpcValueSetBool(&args[i++], 0);
        TpcValueSetBool(&args[i++], 0); /* DisplayErrors */
        r = TpcInvoke(o, adv ? "SearchForFullAddressWithDialogueAdv" : "SearchForFullAddressWithDialogue",
                      TPC_METHOD, args, i, &result);
    }
    Property(o, "Address_Line1", &line1);
    Property(o, "Address_Postcode", &postcode);
    printf("result=%d value=%d line1=%s postcode=%s text=%s\n", (int)r,
           result.type == TPC_BOOL ? (result.u.boolean != 0) : -1, line1.u.text, postcode.u.text,
           result.type == TPC_TEXT ? result.u.text : "");
    fflush(stdout);
    for (i = 0; i < 6; ++i)
        TpcValueFree(&args[i]);
    TpcValueFree(&result);
    TpcValueFree(&line1);
    TpcValueFree(&postcode);
    TpcRelease(o);
    return 0;
}
