#pragma once

#include <cstddef>
#include <type_traits>

#include "engine/SharedField.h"

// Turns a settings layout table, LAYOUT(FIELD, RESERVED), into the block's members and its field visitors.
// FIELD (type, name, offset, initial) declares SharedField<type> name; RESERVED (name, offset, bytes) declares
// bytes / 4 reserved words. A default-constructed block holds the table's initial values and zero reserved words.

#ifndef Z_DECLARE_SETTINGS_BLOCK

#define Z_SETTINGS_MEMBER(type, name, offset, initial) SharedField<type> name { initial };
#define Z_SETTINGS_RESERVED_MEMBER(name, offset, bytes) ReservedWord name[(bytes) / 4] {};

#define Z_SETTINGS_VISIT_OFFSET(type, name, offset, initial) visit (block.name, std::size_t { offset });
#define Z_SETTINGS_VISIT_RESERVED_OFFSET(name, offset, bytes)     \
    for (std::size_t i = 0; i < (bytes) / 4; ++i)                 \
        visit (block.name[i], std::size_t { offset } + 4 * i);

#define Z_SETTINGS_VISIT_PAIR(type, name, offset, initial) visit (a.name, b.name);
#define Z_SETTINGS_VISIT_RESERVED_PAIR(name, offset, bytes)       \
    for (std::size_t i = 0; i < (bytes) / 4; ++i)                 \
        visit (a.name[i], b.name[i]);

#define Z_DECLARE_SETTINGS_BLOCK(Block, LAYOUT)                                                   \
    LAYOUT (Z_SETTINGS_MEMBER, Z_SETTINGS_RESERVED_MEMBER)                                        \
                                                                                                  \
    /* Calls visit (field, byteOffset) for every field and reserved word in layout order. */     \
    template <typename Self, typename Visitor>                                                    \
    static void forEachOffset (Self& block, Visitor&& visit)                                      \
    {                                                                                             \
        LAYOUT (Z_SETTINGS_VISIT_OFFSET, Z_SETTINGS_VISIT_RESERVED_OFFSET)                        \
    }                                                                                             \
                                                                                                  \
    /* Calls visit (fieldOfA, sameFieldOfB) for every field and reserved word. */                \
    template <typename A, typename B, typename Visitor>                                           \
    static void forEachField (A& a, B& b, Visitor&& visit)                                        \
    {                                                                                             \
        LAYOUT (Z_SETTINGS_VISIT_PAIR, Z_SETTINGS_VISIT_RESERVED_PAIR)                            \
    }

#define Z_SETTINGS_CHECK_OFFSET(type, name, offset, initial)                                    \
    static_assert (offsetof (Checked, name) == (offset), #name " is not at its offset");
#define Z_SETTINGS_CHECK_RESERVED(name, offset, bytes)                                            \
    static_assert (offsetof (Checked, name) == (offset) && sizeof (Checked::name) == (bytes),     \
                   #name " is not where the layout puts it");

// Checks every offset and the block's size at compile time.
#define Z_CHECK_SETTINGS_BLOCK(Block, LAYOUT, size)                                               \
    struct Block##LayoutCheck                                                                     \
    {                                                                                             \
        using Checked = Block;                                                                    \
        static_assert (std::is_standard_layout_v<Checked>);                                       \
        static_assert (sizeof (Checked) == (size), #Block " has the wrong size");                 \
        LAYOUT (Z_SETTINGS_CHECK_OFFSET, Z_SETTINGS_CHECK_RESERVED)                               \
    }

#endif
