#include "platform/leak_check.h"

#ifdef KESTRUNE_LEAK_CHECK
#include <dlfcn.h>
#include <link.h>

namespace {

int KeepLibrary(dl_phdr_info* info, size_t, void*)
{
    // Opening an already loaded library again with RTLD_NODELETE marks it
    // never to be unloaded; RTLD_NOLOAD loads nothing new. The extra
    // reference is never closed, on purpose.
    if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

}  // namespace

void KeepLoadedLibrariesForLeakCheck() { dl_iterate_phdr(KeepLibrary, nullptr); }
#else
void KeepLoadedLibrariesForLeakCheck() {}
#endif
