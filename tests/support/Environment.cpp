/*
 * Wraps the platform's environment calls. On Windows, names and values are widened from UTF-8 and
 * passed to _wputenv_s; elsewhere setenv and unsetenv are used.
 */
#include "tests/support/Environment.h"

#include <cstdlib>

#if defined(_WIN32)
 #include "engine/platform/FileStream.h"
#endif

#if defined(_WIN32)
namespace
{
std::wstring wide (const std::string& utf8)
{
    std::u16string utf16;
    utf8ToUtf16 (utf8, utf16);
    // Each UTF-16 unit is copied into a wchar_t, which is 16 bits on Windows.
    return std::wstring (utf16.begin(), utf16.end());
}
} // namespace

void setEnvironmentVariable (const char* name, const std::string& value)
{
    _wputenv_s (wide (name).c_str(), wide (value).c_str());
}

void unsetEnvironmentVariable (const char* name)
{
    // With _wputenv_s, an empty value removes the variable.
    _wputenv_s (wide (name).c_str(), L"");
}
#else
void setEnvironmentVariable (const char* name, const std::string& value)
{
    // The final 1 replaces any value already set.
    setenv (name, value.c_str(), 1);
}

void unsetEnvironmentVariable (const char* name)
{
    unsetenv (name);
}
#endif
