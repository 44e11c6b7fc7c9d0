// Outside text (a setting, a file's contents, another program's output) in
// a message: quoted as a JSON string is, so control characters and bytes
// outside ASCII show as escapes and never reach a terminal as commands.
#pragma once
#include <string>
#include <string_view>

namespace host {

std::string Quoted(std::string_view text);

}  // namespace host
