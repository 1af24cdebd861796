// Indices of items found by a key: open addressing over the items' numbers,
// the keys read from the items themselves, so that nothing is stored twice.
// `Keys` gives `Bytes key(uint32_t item) const`; `Compare` the hash of a key
// and when two keys are the same: byte for byte unless told otherwise.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "pool.h"

namespace dos::layer {

struct ExactKeys {
    static uint32_t hash(Bytes key) { return hash_of(key); }
    static bool same(Bytes a, Bytes b) { return a == b; }
};

// A slot holds its item's number plus one in its low 24 bits, and the top 8
// bits of its key's hash above them, so that most keys that differ are told
// apart without reading the item. Up to 2^24 - 1 items.
template <typename Keys, typename Compare = ExactKeys>
class Index {
public:
    // The item whose key is `key`, or `none`.
    uint32_t find(const Keys& keys, Bytes key) const {
        if (count_ == 0) return none;
        const uint32_t hash = Compare::hash(key);
        for (uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
            const uint32_t slot = slots_[at];
            if (slot == 0) return none;
            if (tag_of(slot) == tag_of_hash(hash) && Compare::same(keys.key(item_of(slot)), key)) return item_of(slot);
        }
    }

    // Adds the item; one already there with the same key is replaced.
    void put(const Keys& keys, uint32_t item) {
        if ((count_ + 1) * 8 > capacity() * 7) grow(keys);  // at most seven eighths full
        const Bytes key = keys.key(item);
        const uint32_t hash = Compare::hash(key);
        for (uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
            const uint32_t slot = slots_[at];
            if (slot == 0) {
                slots_[at] = slot_of(item, hash);
                ++count_;
                return;
            }
            if (tag_of(slot) == tag_of_hash(hash) && Compare::same(keys.key(item_of(slot)), key)) {
                slots_[at] = slot_of(item, hash);
                return;
            }
        }
    }

    // Takes the item out, where it is the one its key finds.
    void remove(const Keys& keys, uint32_t item) {
        if (count_ == 0) return;
        uint32_t at = Compare::hash(keys.key(item)) & mask_;
        for (;; at = (at + 1) & mask_) {
            if (slots_[at] == 0) return;
            if (item_of(slots_[at]) == item) break;
        }
        // The items after it in its run move back where their keys allow.
        slots_[at] = 0;
        --count_;
        for (uint32_t next = (at + 1) & mask_; slots_[next] != 0; next = (next + 1) & mask_) {
            const uint32_t moved = slots_[next];
            slots_[next] = 0;
            place(keys, moved);
        }
    }

    uint32_t count() const { return count_; }

    void free() {
        if (slots_ != nullptr) release(slots_, capacity() * sizeof(uint32_t));
        slots_ = nullptr;
        mask_ = 0;
        count_ = 0;
    }

private:
    static constexpr uint32_t item_bits = 24;
    static constexpr uint32_t item_mask = (1u << item_bits) - 1;

    static uint32_t tag_of_hash(uint32_t hash) { return hash >> item_bits; }
    static uint32_t tag_of(uint32_t slot) { return slot >> item_bits; }
    static uint32_t item_of(uint32_t slot) { return (slot & item_mask) - 1; }
    static uint32_t slot_of(uint32_t item, uint32_t hash) { return (tag_of_hash(hash) << item_bits) | (item + 1); }

    uint32_t capacity() const { return slots_ == nullptr ? 0 : mask_ + 1; }

    void place(const Keys& keys, uint32_t slot) {
        uint32_t to = Compare::hash(keys.key(item_of(slot))) & mask_;
        while (slots_[to] != 0) to = (to + 1) & mask_;
        slots_[to] = slot;
    }

    void grow(const Keys& keys) {
        const uint32_t old_capacity = capacity();
        uint32_t* old = slots_;
        const uint32_t size = old_capacity == 0 ? 64 : old_capacity * 2;
        slots_ = static_cast<uint32_t*>(allocate(size * sizeof(uint32_t)));
        mask_ = size - 1;
        for (uint32_t i = 0; i < old_capacity; ++i) {
            if (old[i] != 0) place(keys, old[i]);
        }
        if (old != nullptr) release(old, old_capacity * sizeof(uint32_t));
    }

    uint32_t* slots_ = nullptr;
    uint32_t mask_ = 0;
    uint32_t count_ = 0;
};

// Sorts items by `less(a, b)`, in place, without more memory.
template <typename T, typename Less>
void sort_items(T* items, uint32_t count, Less less) {
    auto swap = [&](uint32_t a, uint32_t b) {
        const T t = items[a];
        items[a] = items[b];
        items[b] = t;
    };
    auto sift = [&](uint32_t root, uint32_t end) {
        for (;;) {
            uint32_t child = 2 * root + 1;
            if (child >= end) return;
            if (child + 1 < end && less(items[child], items[child + 1])) ++child;
            if (!less(items[root], items[child])) return;
            swap(root, child);
            root = child;
        }
    };
    for (uint32_t i = count / 2; i > 0; --i) sift(i - 1, count);
    for (uint32_t end = count; end > 1; --end) {
        swap(0, end - 1);
        sift(0, end - 1);
    }
}

}  // namespace dos::layer
