// A family library's binding made from one list of its entry names, so that the slot
// indices, the names looked up with dlsym and the typed callers cannot fall out of step.
//
// A binding module writes the list as an X-macro and expands it once, inside its own
// namespace:
//
//   #define TVDA_ENTRIES(X) X(ConnectDB) X(IsConnected) ...
//   TV_LIBRARY_BINDING(kFileName, TVDA_ENTRIES)
//
// This defines Bind(), Release() and Loaded() of that namespace, and for every entry a
// caller `entry::<Name>(args...)` (in an unnamed namespace) typed by the declaration of
// <Name> in the library's Api header. A caller returns what tv::CallEntry returns: an
// empty optional, or false for an entry without result, when the slot is empty. The
// module's public wrappers only adapt types (std::string, bool, malloc'ed texts) and pick
// the failure value.
#pragma once

#include <cstddef>
#include <utility>

#include "LibraryBinding.h"

#define TV_ENTRY_INDEX(name) e##name,
#define TV_ENTRY_NAME(name) #name,
#define TV_ENTRY_CALLER(name)                                                               \
    template <typename... Args>                                                             \
    auto name(Args&&... args) {                                                             \
        return ::tv::CallEntry<decltype(&::name)>(Lib(), e##name, std::forward<Args>(args)...); \
    }

#define TV_LIBRARY_BINDING(fileName, ENTRIES)                                  \
    namespace {                                                                \
    enum Entry : std::size_t { ENTRIES(TV_ENTRY_INDEX) };                      \
    ::tv::LibraryBinding& Lib() {                                              \
        static ::tv::LibraryBinding lib(fileName, {ENTRIES(TV_ENTRY_NAME)});   \
        return lib;                                                            \
    }                                                                          \
    namespace entry {                                                          \
    ENTRIES(TV_ENTRY_CALLER)                                                   \
    }                                                                          \
    }                                                                          \
    bool Bind() { return Lib().Load(); }                                       \
    void Release() { Lib().Release(); }                                        \
    bool Loaded() { return Lib().Loaded(); }
