// Memory for the layer's tables: pieces taken from the host and handed out
// in blocks whose sizes are powers of two; a block given back is kept for the
// next request of its size. What the layer keeps for a whole run (names,
// entries) is never given back; what it keeps for a while (a search's
// listing, a table that grows) is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes.h"

namespace dos::layer {

// A zeroed block of at least `bytes`; the process ends with a message when
// the host has no memory left.
void* allocate(size_t bytes);
void release(void* block, size_t bytes);

// A copy of the bytes for the rest of the run.
Bytes keep(Bytes bytes);

// A zeroed block of exactly `bytes` (rounded to 8) for the rest of the run,
// never given back: for what the run keeps to its end.
void* allocate_for_run(size_t bytes);

// Every block back to the host, as at the end of a run (tests, which run
// many programs in one process).
void release_all();

// The bytes taken from the host so far.
size_t memory_taken();

// An array that grows by doubling, its items moved (so plain data only).
template <typename T>
struct Growing {
    T* items = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;

    void push(const T& item) {
        if (size == capacity) grow();
        items[size++] = item;
    }
    void clear() { size = 0; }
    void free() {
        if (items != nullptr) release(items, capacity * sizeof(T));
        items = nullptr;
        size = capacity = 0;
    }
    T& operator[](uint32_t i) { return items[i]; }

private:
    void grow() {
        const uint32_t more = capacity == 0 ? 16 : capacity * 2;
        T* bigger = static_cast<T*>(allocate(more * sizeof(T)));
        if (size != 0) memcpy(bigger, items, size * sizeof(T));
        if (items != nullptr) release(items, capacity * sizeof(T));
        items = bigger;
        capacity = more;
    }
};

// Items that stay where they are while more come: chunks of 2^shift items.
template <typename T, uint32_t shift = 10>
struct Chunked {
    Growing<T*> chunks;
    uint32_t size = 0;

    T& operator[](uint32_t i) { return chunks[i >> shift][i & mask]; }
    const T& operator[](uint32_t i) const { return chunks.items[i >> shift][i & mask]; }

    // A new zeroed item; gives its index.
    uint32_t add() {
        if ((size & mask) == 0 && (size >> shift) == chunks.size) {
            chunks.push(static_cast<T*>(allocate_for_run(sizeof(T) << shift)));
        }
        return size++;
    }

private:
    static constexpr uint32_t mask = (1u << shift) - 1;
};

}  // namespace dos::layer

namespace dos::layer {

// Constructs an object in memory from `allocate`: `new (block, in_pool) T`.
// (A placement form of its own, so that no header of the C++ library is
// needed where there is none.)
struct InPool {};
inline constexpr InPool in_pool{};

}  // namespace dos::layer

inline void* operator new(size_t, void* block, dos::layer::InPool) noexcept { return block; }
inline void operator delete(void*, void*, dos::layer::InPool) noexcept {}
