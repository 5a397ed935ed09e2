#pragma once

#include <string>

// Sets or removes a variable of this process's environment, on POSIX and on Windows alike (UTF-8 values).
void setEnvironmentVariable (const char* name, const std::string& value);
void unsetEnvironmentVariable (const char* name);
