// Programs that the model itself provides (btrieve.exe, which makes the
// record manager resident). Spawn and EXEC look a name up here first, then
// on the host.
#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc {

// argv[0] is the name the program sees; the result is its exit code.
using BuiltinMain = int (*)(Machine& m, const std::vector<std::string>& argv);

// name is matched without regard to case, with or without ".EXE"/".COM".
void RegisterBuiltin(Machine& m, const std::string& name, BuiltinMain main);
void UnregisterBuiltin(Machine& m, const std::string& name);
BuiltinMain FindBuiltin(const Machine& m, const std::string& name);

}  // namespace pc
