# tansy_embed_file(<target> <file> <symbol>): compiles <file> into <target> as
#     extern const unsigned char <symbol>[]; extern const std::size_t <symbol>Size;
# (a zero byte follows the data, so a text can be read as a C string). Regenerated when the file changes.
#
# Run as a script (cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P EmbedFile.cmake) it writes the source.

if(CMAKE_SCRIPT_MODE_FILE)
    file(READ "${INPUT}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    file(WRITE "${OUTPUT}.tmp"
        "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\n"
        "extern const unsigned char ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}Size;\n\n"
        "const unsigned char ${SYMBOL}[] = {\n${bytes}\n0x00 };\nconst std::size_t ${SYMBOL}Size = ${size};\n")
    file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
    return()
endif()

set(TANSY_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(tansy_embed_file target file symbol)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -DINPUT=${file} -DOUTPUT=${output} -DSYMBOL=${symbol} -P "${TANSY_EMBED_SCRIPT}"
        DEPENDS "${file}" "${TANSY_EMBED_SCRIPT}"
        COMMENT "Embedding ${file}"
        VERBATIM)
    file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/embedded")
    target_sources(${target} PRIVATE "${output}")
endfunction()
