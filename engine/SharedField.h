#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

// A settings field shared by several threads without a lock. Every read and write is one relaxed atomic access of
// the field's own width, so a reader sees a value either from before or from after a write, never a torn one, and
// concurrent access is well-defined. The field holds exactly its value: blocks of them keep their byte layout.
template <typename T>
class SharedField
{
public:
    static_assert (std::is_trivially_copyable_v<T> && (sizeof (T) == 4 || sizeof (T) == 8));
    static_assert (std::atomic_ref<T>::is_always_lock_free);

    constexpr SharedField() noexcept = default;
    constexpr SharedField (T initial) noexcept : value (initial) {}
    SharedField (const SharedField& other) noexcept : value (other.load()) {}
    SharedField& operator= (const SharedField& other) noexcept { store (other.load()); return *this; }
    SharedField& operator= (T newValue) noexcept { store (newValue); return *this; }

    T load() const noexcept { return std::atomic_ref<T> (const_cast<T&> (value)).load (std::memory_order_relaxed); }
    void store (T newValue) noexcept { std::atomic_ref<T> (value).store (newValue, std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }

    // Little-endian raw bytes, as the field is stored in files and in the plug-in state.
    void readBytes (const std::uint8_t* source) noexcept
    {
        T v;
        std::memcpy (&v, source, sizeof (T));
        store (v);
    }

    void writeBytes (std::uint8_t* destination) const noexcept
    {
        const T v = load();
        std::memcpy (destination, &v, sizeof (T));
    }

private:
    alignas (std::atomic_ref<T>::required_alignment) T value {};
};

// Reserved words: kept and copied, never interpreted.
using ReservedWord = SharedField<std::uint32_t>;

// Whole-block copies, byte images and comparison for the settings blocks, which list their members through
// forEachField (field, offset). Each member is copied on its own, as one atomic access.
template <typename Block>
void copySettingsBlock (Block& destination, const Block& source) noexcept
{
    Block::forEachField (destination, source, [] (auto& d, const auto& s) { d = s.load(); });
}

template <typename Block>
void readSettingsBlock (Block& block, const std::uint8_t* bytes, std::size_t numBytes) noexcept
{
    // Fields past numBytes keep what they held (a file that ends inside a block).
    Block::forEachOffset (block, [&] (auto& field, std::size_t offset) {
        if (offset + sizeof (field) <= numBytes)
            field.readBytes (bytes + offset);
    });
}

template <typename Block>
void writeSettingsBlock (const Block& block, std::uint8_t* bytes) noexcept
{
    Block::forEachOffset (block, [&] (const auto& field, std::size_t offset) { field.writeBytes (bytes + offset); });
}

template <typename Block>
bool settingsBlocksEqual (const Block& a, const Block& b) noexcept
{
    std::uint8_t x[sizeof (Block)], y[sizeof (Block)];
    writeSettingsBlock (a, x);
    writeSettingsBlock (b, y);
    return std::memcmp (x, y, sizeof (Block)) == 0;
}
