/*
 * Turns the entries named in TVGN_ENTRIES into C++ functions over std::string and vectors, bound
 * through TV_LIBRARY_BINDING with kFileName. Each entry:: call returns an optional, and every
 * wrapper turns an empty one into a fallback: 0, false, nullptr or the caller's default. Text from
 * the library passes through tv::TakeText, and arrays the library allocates are copied into
 * vectors and released with std::free.
 */
#include "tvGnHeader.h"

#include <cstdlib>

#include "EntryList.h"
#include "TakeText.h"

namespace tvGn {

// Every entry the family programs bind, in one list (see EntryList.h); the three
// RemoveArrayItem entries are bound but have no wrapper.
#define TVGN_ENTRIES(X)                                                                     \
    X(CheckAlphaNum) X(ShowMsg) X(SerializeArrayInt) X(SerializeArrayStr) X(GetArrayInt)    \
    X(GetArrayStr) X(RemoveArrayItemStr) X(RemoveArrayItemInt) X(RemoveArrayItemDbl)       \
    X(GetInitSettingStr) X(GetInitSettingBool) X(SetInitSettingStr) X(SetInitSettingBool)  \
    X(AddLog) X(VerboseAmount)

TV_LIBRARY_BINDING(kFileName, TVGN_ENTRIES)

bool CheckAlphaNum(const std::string& text) {
    return entry::CheckAlphaNum(text.c_str()).value_or(0) != 0;
}
int ShowMsg(const std::string& text, int kind, int buttons, int helpContext) {
    // Gives 0 when the entry cannot be called.
    return entry::ShowMsg(text.c_str(), kind, buttons, helpContext).value_or(0);
}
std::string SerializeArrayInt(const std::vector<int32_t>& items, char separator) {
    // The count is narrowed to int32_t; an uncallable entry hands nullptr to TakeText.
    return tv::TakeText(
        entry::SerializeArrayInt(items.data(), static_cast<int32_t>(items.size()), separator)
            .value_or(nullptr));
}
std::string SerializeArrayStr(const std::vector<std::string>& items, char separator) {
    // The pointers borrow from items and stay valid only while items lives, which covers the call.
    std::vector<const char*> raw;
    raw.reserve(items.size());
    for (const auto& s : items) raw.push_back(s.c_str());
    return tv::TakeText(
        entry::SerializeArrayStr(raw.data(), static_cast<int32_t>(raw.size()), separator)
            .value_or(nullptr));
}
std::vector<int32_t> GetArrayInt(const std::string& text) {
    std::vector<int32_t> result;
    int32_t* items = nullptr;
    // The entry fills items and returns the count; a negative count is read as zero, yet the
    // buffer is still freed.
    const int32_t count = entry::GetArrayInt(text.c_str(), &items).value_or(0);
    if (items != nullptr) {
        result.assign(items, items + (count > 0 ? count : 0));
        std::free(items);
    }
    return result;
}
std::vector<std::string> GetArrayStr(const std::string& text, char separator) {
    std::vector<std::string> result;
    char** items = nullptr;
    const int32_t count = entry::GetArrayStr(text.c_str(), separator, &items).value_or(0);
    if (items != nullptr) {
        // Each string goes to TakeText before the pointer array itself is freed; exactly count
        // pointers are read.
        for (int32_t i = 0; i < count; ++i) result.push_back(tv::TakeText(items[i]));
        std::free(items);
    }
    return result;
}
std::string GetInitSettingStr(const char* section, const char* key, const char* fileName,
                              const std::string& defaultValue) {
    // When the entry cannot be called, the caller's default comes back unchanged.
    if (auto text = entry::GetInitSettingStr(section, key, fileName, defaultValue.c_str()))
        return tv::TakeText(*text);
    return defaultValue;
}
bool GetInitSettingBool(const char* section, const char* key, const char* fileName,
                        bool defaultValue) {
    // The default doubles as the fallback, so an uncallable entry reads as the default.
    const int fallback = defaultValue ? 1 : 0;
    return entry::GetInitSettingBool(section, key, fileName, fallback).value_or(fallback) != 0;
}
bool SetInitSettingStr(const char* section, const char* key, const std::string& value,
                       const char* fileName) {
    return entry::SetInitSettingStr(section, key, value.c_str(), fileName).value_or(0) != 0;
}
bool SetInitSettingBool(const char* section, const char* key, bool value, const char* fileName) {
    return entry::SetInitSettingBool(section, key, value ? 1 : 0, fileName).value_or(0) != 0;
}
bool AddLog(const std::string& text, const std::string& fileName) {
    return entry::AddLog(text.c_str(), fileName.c_str()).value_or(0) != 0;
}
std::string VerboseAmount(double amount) {
    return tv::TakeText(entry::VerboseAmount(amount).value_or(nullptr));
}

}  // namespace tvGn
