/*
 * Binds the library whose file name is built from kLanguageCode, and looks up resource strings,
 * returning the key itself when the lookup fails.
 */
#include "tvLcHeader.h"

#include "EntryList.h"
#include "TakeText.h"

namespace tvLc {

constexpr const char* kLanguageCode = "EN";

#define TVLC_ENTRIES(X) X(GetResStr)

TV_LIBRARY_BINDING(FileName(), TVLC_ENTRIES)

std::string FileName() { return std::string("libtvLocale") + kLanguageCode + ".so"; }

std::string GetResStr(const std::string& key) {
    if (auto text = entry::GetResStr(key.c_str())) return tv::TakeText(*text);
    return key;
}

}  // namespace tvLc
