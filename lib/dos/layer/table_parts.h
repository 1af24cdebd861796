// What the two halves of the directory table share: table.cpp (entries,
// listings, lookups, the program's own changes) and table_naming.cpp (how
// new entries get their DOS names).
#pragma once

#include "../../sjis.h"
#include "table.h"

namespace dos::layer::table_parts {

constexpr uint8_t present_flag = 1;
constexpr uint8_t named_flag = 2;
constexpr uint8_t collided_flag = 4;  // its stem's names all have aliases
constexpr uint8_t retired_flag = 8;   // its host name went to a new entry; its DOS name stays reserved
constexpr uint8_t grouped_flag = 16;  // taken into a stem group of the names being given
constexpr uint8_t twin_flag = 32;     // another entry's host name is alike but for case (see has_twin)

inline Bytes upper_bytes(Bytes name, Name& out) {
    out.clear();
    out.append(name);
    upper_case_name(out.data, out.data, out.size);
    return out.bytes();
}

inline bool same_host_name(Bytes a, Bytes b) {
    return host::naming().ignore_case ? FoldedKeys::same(a, b) : a == b;
}

}  // namespace dos::layer::table_parts
