/*
 * Keeps the model's own programs in a table in the DOS state, under one normalised key per name.
 */
#include "pc/builtin.h"

#include "pc/dos_state.h"

namespace pc {

namespace {

std::string Key(const std::string& name) {
    std::string k;
    for (char c : name) k += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (const char* ext : {".exe", ".com"}) {
        // The size test leaves a bare ".exe" alone, and one suffix at most comes off: "A.COM.EXE"
        // becomes "a.com".
        if (k.size() > 4 && k.compare(k.size() - 4, 4, ext) == 0) { k.resize(k.size() - 4); break; }
    }
    return k;
}

}  // namespace

void RegisterBuiltin(Machine& m, const std::string& name, BuiltinMain main) { m.Dos().builtins[Key(name)] = main; }

void UnregisterBuiltin(Machine& m, const std::string& name) { m.Dos().builtins.erase(Key(name)); }

BuiltinMain FindBuiltin(const Machine& m, const std::string& name) {
    auto it = m.Dos().builtins.find(Key(name));
    return it == m.Dos().builtins.end() ? nullptr : it->second;
}

}  // namespace pc
