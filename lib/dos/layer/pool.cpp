#include "pool.h"

#include "host.h"
#include "messages.h"

namespace dos::layer {

namespace {

// The pieces are at least this large; a larger request gets a piece of its own.
constexpr size_t piece_size = 1 << 20;
constexpr uint32_t smallest_class = 4;  // 16 bytes
constexpr uint32_t class_count = 40;

struct Piece {
    Piece* next;
    Piece* previous;
    size_t size;
    size_t unused;  // so that what follows the header stays aligned to 16
};
static_assert(sizeof(Piece) % 16 == 0);

// Blocks this large are pieces of their own, given back to the host when
// released (a table that grows leaves no copy behind).
constexpr size_t own_piece_from = 128 * 1024;

Piece* pieces;
char* free_start;
char* free_end;
void* free_blocks[class_count];
size_t taken;

uint32_t class_of(size_t bytes) {
    uint32_t c = smallest_class;
    while ((size_t{1} << c) < bytes) ++c;
    return c;
}

[[noreturn]] void no_memory_left() {
    tell(out_of_memory);
    host::exit_process(1);
}

Piece* new_piece(size_t size) {
    void* memory = host::take_memory(size);
    if (memory == nullptr) no_memory_left();
    taken += size;
    auto* piece = static_cast<Piece*>(memory);
    piece->next = pieces;
    piece->previous = nullptr;
    piece->size = size;
    if (pieces != nullptr) pieces->previous = piece;
    pieces = piece;
    return piece;
}

void give_back(Piece* piece) {
    if (piece->previous != nullptr) piece->previous->next = piece->next; else pieces = piece->next;
    if (piece->next != nullptr) piece->next->previous = piece->previous;
    taken -= piece->size;
    host::give_back_memory(piece, piece->size);
}

void* from_pieces(size_t bytes) {
    if (static_cast<size_t>(free_end - free_start) < bytes) {
        const size_t size = bytes + sizeof(Piece) > piece_size ? bytes + sizeof(Piece) : piece_size;
        char* memory = reinterpret_cast<char*>(new_piece(size));
        free_start = memory + sizeof(Piece);
        free_end = memory + size;
    }
    void* block = free_start;
    free_start += bytes;
    return block;
}

}  // namespace

void* allocate(size_t bytes) {
    if (bytes >= own_piece_from) return new_piece(bytes + sizeof(Piece)) + 1;  // zeroed by the host
    const uint32_t c = class_of(bytes);
    if (c >= class_count) no_memory_left();
    const size_t size = size_t{1} << c;
    void* block = free_blocks[c];
    if (block != nullptr) {
        free_blocks[c] = *static_cast<void**>(block);
        memset(block, 0, size);
        return block;
    }
    return from_pieces(size);  // fresh from the host, so zeroed
}

void release(void* block, size_t bytes) {
    if (bytes >= own_piece_from) return give_back(static_cast<Piece*>(block) - 1);
    const uint32_t c = class_of(bytes);
    *static_cast<void**>(block) = free_blocks[c];
    free_blocks[c] = block;
}

void* allocate_for_run(size_t bytes) { return from_pieces((bytes + 7) & ~size_t{7}); }

// Names are packed, not rounded up to a class.
Bytes keep(Bytes bytes) {
    if (bytes.size == 0) return {};
    char* copy = static_cast<char*>(allocate_for_run(bytes.size));
    memcpy(copy, bytes.data, bytes.size);
    return {copy, bytes.size};
}

void release_all() {
    while (pieces != nullptr) give_back(pieces);
    free_start = free_end = nullptr;
    for (void*& b : free_blocks) b = nullptr;
    taken = 0;
}

size_t memory_taken() { return taken; }

}  // namespace dos::layer
