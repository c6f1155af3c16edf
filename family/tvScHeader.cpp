/*
 * Turns the entries named in TVSC_ENTRIES into C++ functions over std::string, bound through
 * TV_LIBRARY_BINDING with kFileName. Entries that return nothing are simply forwarded. Boolean
 * entries read an uncallable entry as false, and text results pass through tv::TakeText.
 */
#include "tvScHeader.h"

#include "EntryList.h"
#include "TakeText.h"

namespace tvSc {

// The entries the main program binds, in one list (see EntryList.h).
#define TVSC_ENTRIES(X)                                                                    \
    X(ShowLogin) X(Logout) X(ShowChangePassword) X(NewEvent) X(ShowEventLog) X(Encrypt)    \
    X(Decrypt) X(ShowPermission) X(CheckFeatureAccess) X(GetSessionUserID)

TV_LIBRARY_BINDING(kFileName, TVSC_ENTRIES)

bool ShowLogin(void* owner, const std::string& userId, const std::string& password) {
    return entry::ShowLogin(owner, userId.c_str(), password.c_str()).value_or(0) != 0;
}
void Logout() { entry::Logout(); }
void ShowChangePassword(void* owner) { entry::ShowChangePassword(owner); }
bool NewEvent(const std::string& text, const std::string& moduleName, int32_t eventType) {
    return entry::NewEvent(text.c_str(), moduleName.c_str(), eventType).value_or(0) != 0;
}
void ShowEventLog(void* owner) { entry::ShowEventLog(owner); }
// nullopt only when the entry cannot be called, so callers can tell that case from an empty
// result.
std::optional<std::string> Encrypt(const std::string& plain) {
    if (auto text = entry::Encrypt(plain.c_str())) return tv::TakeText(*text);
    return std::nullopt;
}
std::optional<std::string> Decrypt(const std::string& cipher) {
    if (auto text = entry::Decrypt(cipher.c_str())) return tv::TakeText(*text);
    return std::nullopt;
}
void ShowPermission(void* owner) { entry::ShowPermission(owner); }
bool CheckFeatureAccess(const std::string& featureCode) {
    return entry::CheckFeatureAccess(featureCode.c_str()).value_or(0) != 0;
}
// An uncallable entry passes nullptr to TakeText instead of giving nullopt.
std::string GetSessionUserID() {
    return tv::TakeText(entry::GetSessionUserID().value_or(nullptr));
}

}  // namespace tvSc
