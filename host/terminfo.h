// The terminfo database, read once per start: one entry loaded, every
// capability the terminal back end needs read from it, the entry given back.
#pragma once
#include <functional>
#include <string>

namespace host {

// Loads term's entry, calls read while it is the current one (tigetstr and
// the like answer from it), then frees it. False, read not called, when the
// database has no entry for term.
bool ReadTerminfoEntry(const std::string& term, const std::function<void()>& read);

}  // namespace host
