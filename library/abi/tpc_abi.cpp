// The exported entry points of libTavolyPostCodeLookup.so.
#include "korval_version.h"

extern "C" __attribute__((visibility("default"))) int TpcLibraryVersion(void)
{
    return KORVAL_VERSION_MAJOR * 10000 + KORVAL_VERSION_MINOR * 100 + KORVAL_VERSION_REVISION;
}
