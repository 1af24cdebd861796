// The state of the in-memory host, shared by its primitives and its faults.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "memory.h"

namespace dos::memory {

// An open handle shares `bytes` through the pointer, so a file erased from the disk stays readable
// until its last handle closes.
struct Node {
    std::string path;  // canonical: components between "/"
    bool directory;
    uint8_t attributes;
    std::shared_ptr<std::string> bytes;
    uint64_t id;
    std::string system_alias;
};

// It copies the node's id instead of pointing at the node, because nodes move when the disk vector
// grows or shrinks. A rename therefore leaves the handle and its lock on the same file.
struct OpenFile {
    std::shared_ptr<std::string> bytes;
    uint64_t id;
    size_t position;
    bool writable;
    bool locked;
};

struct Fault {
    bool short_write;
    uint16_t code;
};

struct Change {
    std::string name;
    bool present;
};

struct Machine {
    // The root is kept outside `disk` with id 1 and path "", the same text parent_of gives for a
    // top-level name. The first node made gets id 2.
    Node root{"", true, 0, std::make_shared<std::string>(), 1, ""};
    std::vector<Node> disk;
    uint64_t last_id = 1;
    std::map<intptr_t, OpenFile> files;
    intptr_t next_file = 10;
    std::map<std::string, std::vector<Change>> changes;  // by directory, since its last listing
    bool ignore_case = true;
    bool dot_names_hidden = false;
    bool gives_notices = false;
    std::string input, output, error;
    size_t input_position = 0;
    size_t read_chunk = 0;
    std::string tail;
    std::vector<std::string> words;
    bool words_given = false;
    std::map<unsigned, Fault> faults_by_index;
    std::map<std::pair<Call, unsigned>, uint16_t> faults_by_kind;
    std::map<Call, unsigned> calls_by_kind;
    unsigned calls = 0;
    std::vector<std::string> log;
    std::vector<uint64_t> held_elsewhere;  // files another program has locked
    // Set only while run is on the stack.
    std::jmp_buf* exit_point = nullptr;
    int exit_code = 0;
};

extern Machine machine;

}  // namespace dos::memory
