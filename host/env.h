// The environment: the host's as it was at start (what a host child gets),
// and the DOS form the program sees in its environment block.
#pragma once
#include <string>
#include <vector>

namespace host {

// "NAME=value" strings of the host environment, taken at the first call.
const std::vector<std::string>& StartEnvironment();

// The DOS form of an environment: TMP and COMSPEC values that are POSIX
// paths become C:\... names of the drive mapping; COMSPEC, when unset, is
// derived from SHELL (/bin/sh without SHELL). PATH keeps its host form.
std::vector<std::string> DosEnvironment(const std::vector<std::string>& hostEnv);

}  // namespace host
