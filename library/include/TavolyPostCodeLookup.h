/* The address lookup library libTavolyPostCodeLookup.so: its C interface.
 *
 * The library offers one class, TavolyPostCode, under the ProgID
 * "ITavolyPostCodeCOMClass.TavolyPostCode". A caller creates an object, calls its members by
 * name (without regard to case) with tagged values, and releases it. Members are properties
 * (get and put) and methods; every by-reference argument of a method may be rewritten by the
 * call, exactly as a late-bound caller of the class expects.
 *
 * An object belongs to the thread that created it: call it only from that thread. Texts are
 * UTF-8. Build against it with `pkg-config --cflags --libs TavolyPostCodeLookup`.
 */
#ifndef TAVOLY_POSTCODE_LOOKUP_H
#define TAVOLY_POSTCODE_LOOKUP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TPC_API __attribute__((visibility("default")))
#else
#define TPC_API
#endif

/* The ProgID of the library's class. */
#define TPC_PROGID "ITavolyPostCodeCOMClass.TavolyPostCode"

/* The type of a value. */
typedef enum TpcType {
    TPC_EMPTY = 0,  /* no value (an omitted optional argument, a result of a member without one) */
    TPC_BOOL = 1,   /* u.boolean: 0 false, anything else true */
    TPC_INT32 = 2,  /* u.int32 */
    TPC_DOUBLE = 3, /* u.dbl */
    TPC_TEXT = 4    /* u.text: UTF-8, NUL-terminated, owned by the value (free with TpcValueFree) */
} TpcType;

/* A tagged value: the arguments and the result of a call. A zero-filled value is empty. */
typedef struct TpcValue {
    TpcType type;
    union {
        int32_t boolean;
        int32_t int32;
        double dbl;
        char *text;
    } u;
} TpcValue;

/* What a call asks of a member. */
typedef enum TpcKind {
    TPC_GET = 1,    /* read a property (a method without arguments may be called this way too) */
    TPC_PUT = 2,    /* write a property: exactly one argument */
    TPC_METHOD = 3  /* call a method (a property may be read this way too) */
} TpcKind;

/* The outcome of TpcInvoke. */
typedef enum TpcResult {
    TPC_OK = 0,
    TPC_UNKNOWN_MEMBER = 1,  /* no member of that name and kind */
    TPC_WRONG_ARGUMENTS = 2, /* too few or too many arguments, one of an unusable type, a value
                                whose type tag is none of TpcType, or an unknown TpcKind */
    TPC_CALL_FAILED = 3,     /* the member failed */
    TPC_BAD_OBJECT = 4       /* not a live object (NULL, released or never made), or no member name */
} TpcResult;

typedef struct TpcObject TpcObject;

/* A new object of the class whose ProgID is given, or NULL for an unknown ProgID. */
TPC_API TpcObject *TpcCreateObject(const char *progId);

/* Ends an object made by TpcCreateObject. NULL, and a handle already released or never made,
 * are ignored. A handle is never given out again after its release, so a later call with it
 * gives TPC_BAD_OBJECT. */
TPC_API void TpcRelease(TpcObject *object);

/* Calls the member `member` of the object. `args` holds `count` values in the published
 * argument order; omitted optional arguments at the end may be left out. By-reference
 * arguments are written back into `args` (the old value is freed first), each with the type
 * of its parameter. `result` (may be NULL) is freed first and then receives the member's
 * result (TPC_EMPTY for members without one), or on every failure the description of the
 * failure as text. */
TPC_API TpcResult TpcInvoke(TpcObject *object, const char *member, TpcKind kind, TpcValue *args,
                            int count, TpcValue *result);

/* A readable description of a result code (a static text, never NULL). */
TPC_API const char *TpcResultDescription(int code);

/* Frees what a value owns and makes it empty. */
TPC_API void TpcValueFree(TpcValue *value);

/* Helpers that free the old contents of a value and give it a new one. */
TPC_API void TpcValueSetBool(TpcValue *value, int boolean);
TPC_API void TpcValueSetInt32(TpcValue *value, int32_t number);
TPC_API void TpcValueSetDouble(TpcValue *value, double number);
TPC_API void TpcValueSetText(TpcValue *value, const char *utf8); /* the text is copied */

/* Version of the library: major * 10000 + minor * 100 + revision. */
TPC_API int TpcLibraryVersion(void);

/* The functions above as the pointer types a loader looks up with dlsym. */
typedef TpcObject *(*TpcCreateObjectFn)(const char *);
typedef void (*TpcReleaseFn)(TpcObject *);
typedef TpcResult (*TpcInvokeFn)(TpcObject *, const char *, TpcKind, TpcValue *, int, TpcValue *);
typedef void (*TpcValueFreeFn)(TpcValue *);

#ifdef __cplusplus
}
#endif

#endif /* TAVOLY_POSTCODE_LOOKUP_H */
