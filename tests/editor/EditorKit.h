// Shared pieces of the rule editor tests: the editor's own dialogs answered by a window script,
// files written and read whole, and an editor window over a temporary rules folder.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "ScriptEditor.h"
#include "TestSupport.h"
#include "UiScript.h"
#include "WaitFor.h"

namespace testsupport {

// The editor's own dialogs answered as steps of a window script.
class EditorScript : public UiScript {
public:
    // The new-rule dialog: chooses `language` (-1: none) and presses OK, or Cancel when
    // `ok` is false.
    EditorScript& NewScript(int language, bool ok = true);
    // The find dialog: keeps the text it offers, types `text` (nullptr: leaves the field as
    // it is) and presses Enter.
    EditorScript& Find(const char* text);
};

// A temporary rules folder and an editor window over it, shown.
struct EditorFixture {
    EditorFixture();
    ~EditorFixture();
    testsupport::TempDir dir;
    std::unique_ptr<quillon::TfrmScriptEditor> editor;
    std::string File(const std::string& name) const { return dir.File(name); }
};

}  // namespace testsupport
