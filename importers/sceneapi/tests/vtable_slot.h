// Position of a virtual operation in its class's table, for tests that pin
// table layouts other programs rely on.
#pragma once

#include <cstddef>
#include <cstring>

// Itanium C++ ABI (GCC and Clang, also on MinGW): a pointer to a virtual
// member function holds 1 + the byte offset of its entry. A virtual
// destructor takes two entries (complete and deleting).
template <typename M>
std::ptrdiff_t vtable_entry(M member) {
    static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
    std::ptrdiff_t raw[2];
    std::memcpy(raw, &member, sizeof raw);
    if (raw[0] % static_cast<std::ptrdiff_t>(sizeof(void*)) != 1) return -1;  // not virtual
    return (raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}
