# Warnings for the project's own targets (not for JUCE's sources), in the flags of the compiler's own command line:
# MSVC and clang-cl take MSVC's, GCC and Clang take GCC's.
add_library(tansy_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    # /W4 with, raised to level 1: C4265 (virtual functions without a virtual destructor), C4263 and C4266 (a member
    # hiding a base class's virtual function), C4456-C4458 (a declaration shadowing another).
    target_compile_options(tansy_warnings INTERFACE
        /W4 /w14265 /w14263 /w14266 /w14456 /w14457 /w14458)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(tansy_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor -Woverloaded-virtual)
endif()
