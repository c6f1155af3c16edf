// One family library loaded by file name: its module handle and one slot per entry name.
// A binding never throws and never lets a caller jump through an empty slot: the typed
// wrappers in the tv*Header modules return a failure value instead and report once.
// The wrappers' slots, names and typed callers come from one list (EntryList.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tv {

class LibraryBinding {
public:
    LibraryBinding(std::string fileName, std::initializer_list<const char*> entryNames);
    ~LibraryBinding();
    LibraryBinding(const LibraryBinding&) = delete;
    LibraryBinding& operator=(const LibraryBinding&) = delete;

    // Loads the library by its bare file name (the RUNPATH of the calling object, i.e. the
    // program folder, is searched first) and resolves every entry in order. On failure
    // shows "<file> not loaded!" as a plain notice and leaves every slot empty.
    bool Load();
    // Releases the module; every slot is empty afterwards.
    void Release();

    bool Loaded() const { return module_ != nullptr; }
    const std::string& FileName() const { return fileName_; }

    // The entry at `index` of the name list, or null. A null result is reported on
    // standard error the first time it happens for this library.
    void* Slot(std::size_t index) const;

    template <typename Fn>
    Fn Entry(std::size_t index) const {
        return reinterpret_cast<Fn>(Slot(index));
    }

private:
    std::string fileName_;
    std::vector<const char*> names_;
    std::vector<void*> slots_;
    void* module_ = nullptr;
    mutable std::atomic<bool> reported_{false};
};

// Calls the entry at `index` of `lib` as a function of type `Fn`. The result is empty when
// the slot is empty (the library or the entry is missing; Slot reports it once); an entry
// without a result gives true when it ran. Callers pick their failure value with value_or.
template <typename Fn, typename... Args>
auto CallEntry(const LibraryBinding& lib, std::size_t index, Args&&... args) {
    const Fn f = lib.Entry<Fn>(index);
    using Result = decltype(f(std::forward<Args>(args)...));
    if constexpr (std::is_void_v<Result>) {
        if (f == nullptr) return false;
        f(std::forward<Args>(args)...);
        return true;
    } else {
        if (f == nullptr) return std::optional<Result>();
        return std::optional<Result>(f(std::forward<Args>(args)...));
    }
}

}  // namespace tv
