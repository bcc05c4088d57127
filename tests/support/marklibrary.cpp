// A shared library that is no plugin: it only leaves a mark as it loads (leavemark.h).
#include "tests/support/leavemark.h"

namespace {
__attribute__((constructor)) void markLoaded()
{
    leaveMark("library");
}
} // namespace
