#include "gui/ModulePin.h"

#include <mutex>

#if defined(_WIN32)
 #include "engine/platform/WindowsHeader.h"
#else
 #include <dlfcn.h>
#endif

namespace ModulePin
{
namespace
{
void addressInThisModule() {}
} // namespace

void keepLoaded()
{
    static std::once_flag pinned;
    std::call_once (pinned, [] {
       #if defined(_WIN32)
        HMODULE module = nullptr;
        GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR> (&addressInThisModule), &module);
       #else
        // The handle is never closed: with RTLD_NODELETE the module stays even when every other one is.
        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (&addressInThisModule), &info) != 0 && info.dli_fname != nullptr)
            dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
       #endif
    });
}
} // namespace ModulePin
