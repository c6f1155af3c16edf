/*
 * Checks names before they are written into statement text: each must be non-empty and use only
 * ASCII letters, digits, '_' and '$'. CheckShape applies this to a shape's table and to every one
 * of its columns.
 */
#include "Identifier.h"

#include <string>

#include "Diagnostics.h"
#include "InsertShape.h"

namespace tvda {

bool IsPlainIdentifier(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!ok) return false;
    }
    return true;
}

void RequirePlainIdentifier(const char* name, const char* what) {
    // A null name gets its own message, since Quoted is not applied to a null pointer.
    if (name == nullptr) throw DbError(std::string("no ") + what + " name given");
    if (!IsPlainIdentifier(name))
        throw DbError(std::string("refused ") + what + " name " + Quoted(name) +
                      ": only letters, digits, '_' and '$' are allowed");
}

void CheckShape(const ShapeView& shape) {
    RequirePlainIdentifier(shape.table, "table");
    // The column count is checked before the column array is read, so a count of 0 or less never
    // touches it.
    if (shape.count <= 0) throw DbError("no columns given");
    if (shape.columns == nullptr) throw DbError("no name array given");
    for (int32_t i = 0; i < shape.count; ++i) RequirePlainIdentifier(shape.columns[i], "column");
}

}  // namespace tvda
