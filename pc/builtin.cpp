#include "pc/builtin.h"

#include <map>

namespace pc {

namespace {

std::string Key(const std::string& name) {
    std::string k;
    for (char c : name) k += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (const char* ext : {".exe", ".com"}) {
        if (k.size() > 4 && k.compare(k.size() - 4, 4, ext) == 0) { k.resize(k.size() - 4); break; }
    }
    return k;
}

std::map<std::string, BuiltinMain>& Table() {
    static std::map<std::string, BuiltinMain> t;
    return t;
}

}  // namespace

void RegisterBuiltin(const std::string& name, BuiltinMain main) { Table()[Key(name)] = main; }

void UnregisterBuiltin(const std::string& name) { Table().erase(Key(name)); }

BuiltinMain FindBuiltin(const std::string& name) {
    auto it = Table().find(Key(name));
    return it == Table().end() ? nullptr : it->second;
}

}  // namespace pc
