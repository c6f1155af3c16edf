/*
 * Runs corpus programs in the test script engine and collects their output as lines. Run reads a
 * program file, chooses its syntax by extension and reads its non-empty input lines. RunText then
 * declares the test host on a new Script, compiles it, and runs it once per input line with
 * line_content set to that line. Host functions, message output and error reports all append to
 * one output vector. The result therefore holds logged lines, ending with a compile or run-time
 * error line if one occurred, after which nothing more runs.
 */
#include "CorpusRunner.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Script.h"

namespace testsupport {

using quillon::script::GlobalUnit;
using quillon::script::RuntimeError;
using quillon::script::Script;
using quillon::script::Value;

std::string SyntaxOf(const std::string& path) {
    // The size check above 4 keeps a name that is only the extension, such as ".arp", from
    // matching; the comparison is case-sensitive.
    auto ends = [&](const char* e) { return path.size() > 4 && path.compare(path.size() - 4, 4, e) == 0; };
    if (ends(".arp")) return "PascalScript";
    if (ends(".arc")) return "C++Script";
    if (ends(".arb")) return "BasicScript";
    return {};
}

// Binary mode passes CR LF and all other bytes to the compiler unchanged; a file that cannot be
// opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Binary mode keeps each CR, which is then stripped so CR LF and LF files give the same lines; a
// last line without a break is still returned.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream f(path, std::ios::binary);
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

namespace {

// The test host: the functions every corpus program may call.
void DeclareHost(Script& s, std::vector<std::string>& out) {
    s.setParent(&GlobalUnit::standard());
    s.declareEnum("TMsgDlgType", "mtCustom, mtInformation, mtWarning, mtError, mtConfirmation");
    s.declareSet("TMsgDlgButtons", "mbNone, mbOk, mbCancel, mbYes, mbNo, mbAbort, mbRetry, mbIgnore");
    s.declareFunction("procedure LogEvent(const str: string)", [&out](const std::string&, std::vector<Value>& a) {
        out.push_back(a[0].toString());
        return Value();
    });
    s.declareFunction("function Split(const str: string; const separator: string = ','): Variant",
                      [](const std::string&, std::vector<Value>& a) {
                          std::string text = a[0].toString(), sep = a[1].toString();
                          std::vector<Value> parts;
                          size_t start = 0;
                          // An empty separator splits nothing and gives one element holding the
                          // whole text. For example, "a;b" with ";" gives ["a", "b"], and a
                          // trailing separator adds an empty last part.
                          if (!sep.empty()) {
                              for (size_t p; (p = text.find(sep, start)) != std::string::npos; start = p + sep.size())
                                  parts.emplace_back(text.substr(start, p - start));
                          }
                          parts.emplace_back(text.substr(start));
                          return Value::arrayOf(std::move(parts));
                      });
    // Returns the set argument unchanged, so programs can log how a set value is represented.
    s.declareFunction("function ButtonsValue(Buttons: TMsgDlgButtons): Integer",
                      [](const std::string&, std::vector<Value>& a) { return a[0]; });
    s.declareFunction("function HostName(x: Variant; y: Integer = 7): string",
                      [](const std::string& name, std::vector<Value>& a) {
                          // Reads a[1] even when the call gave only x, so the result exposes the
                          // filled-in default 7 and the argument count.
                          return Value(name + "/" + std::to_string(a.size()) + "/" + a[1].toString());
                      });
    // Throws a plain C++ exception; the error tests expect it to appear as a run-time error at the
    // calling statement.
    s.declareFunction("procedure HostFail(const msg: string)", [](const std::string&, std::vector<Value>& a) -> Value {
        throw std::runtime_error(a[0].toString());
    });
    s.declareFunction("procedure ShowMessage(const str: string)", [&out](const std::string& name, std::vector<Value>& a) {
        out.push_back(name + ": " + a[0].toString());
        return Value();
    });
    // Declared before compiling so programs can refer to line_content; RunText overwrites it
    // before each run.
    s.setVariable("line_content", Value(""));
    // Output from the engine's own message routines gets a MESSAGE prefix, which sets it apart
    // from LogEvent lines.
    s.setMessageOutput([&out](const std::string& text) { out.push_back("MESSAGE: " + text); });
}

}  // namespace

std::vector<std::string> Run(const std::string& programPath, const std::string& inputPath) {
    std::vector<std::string> inputs;
    if (!inputPath.empty()) {
        for (const std::string& line : ReadLines(inputPath))
            if (!line.empty()) inputs.push_back(line);
    }
    return RunText(SyntaxOf(programPath), ReadFile(programPath), inputs);
}

void DeclareTestHost(Script& s, std::vector<std::string>& out) { DeclareHost(s, out); }

std::vector<std::string> RunText(const std::string& syntax, const std::string& text, const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    Script s;
    s.setSyntax(syntax);
    DeclareHost(s, out);
    s.setText(text);
    auto compile = [&] {
        if (s.compile()) return true;
        out.push_back("compile error: " + s.errorText() + " at " + s.errorPos());
        return false;
    };
    if (!compile()) return out;
    std::vector<std::string> inputs = lines;
    // With no input lines the program still runs once, with an empty line_content.
    if (inputs.empty()) inputs.push_back("");
    for (const std::string& line : inputs) {
        // A "#compile" input line compiles the program again in place of a run; if that compile
        // fails, output ends there.
        if (line == "#compile") {
            if (!compile()) return out;
            continue;
        }
        *s.findVariable("line_content") = Value(line);
        try {
            s.run();
        } catch (const RuntimeError& e) {
            // The first run-time error ends all remaining runs; output logged before it stays in
            // the result.
            out.push_back("error: " + std::string(e.what()) + " at " + e.position());
            return out;
        }
    }
    return out;
}

}  // namespace testsupport
