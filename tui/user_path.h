// The per-user file name rule "%ld\%s": the user's subdirectory, named
// after the user number, before the plain name.
#pragma once

// Checking form: the per-user name when a user number is set and that file
// can be opened for reading, the plain name otherwise. Plain form: the
// per-user name whenever a user number is set. One buffer, overwritten by
// the next call.
const char* UserPath(const char* name, bool checking);
