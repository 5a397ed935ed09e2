# The engine uses juce_audio_basics (reverb, smoothed values, vector operations) and nothing else of JUCE.
#
# tansy_juce_headers gives the engine JUCE's headers and settings without compiling any JUCE source, so the
# plug-in target, which compiles its own JUCE modules, can link the same engine library. Executables that do not
# come with JUCE of their own (engine tests, benchmarks, fuzzers) link tansy_juce_basics, which compiles
# juce_core and juce_audio_basics once.

set(TANSY_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

add_library(tansy_juce_headers INTERFACE)
target_include_directories(tansy_juce_headers SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
target_compile_definitions(tansy_juce_headers INTERFACE
    ${TANSY_JUCE_DEFINITIONS}
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_audio_basics=1
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)

add_library(tansy_juce_basics STATIC)
target_link_libraries(tansy_juce_basics
    PRIVATE juce::juce_audio_basics juce::juce_recommended_config_flags
    PUBLIC tansy_juce_headers)
set_target_properties(tansy_juce_basics PROPERTIES CXX_VISIBILITY_PRESET hidden)

# Debian's JUCE takes zlib, libpng and libjpeg from the system and links them only on Linux; a Windows build gets
# them from the cross-built static libraries.
if(WIN32)
    find_package(ZLIB REQUIRED)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    target_link_libraries(tansy_juce_headers INTERFACE PNG::PNG JPEG::JPEG ZLIB::ZLIB)
endif()
