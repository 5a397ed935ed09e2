# Warnings for the project's own targets (not for JUCE's sources).
add_library(tansy_warnings INTERFACE)
target_compile_options(tansy_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor -Woverloaded-virtual)
