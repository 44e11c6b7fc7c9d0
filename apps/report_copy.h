// rentsched-report copy: every report, every clipboard entry and the
// comparables library from one record manager engine to another (an office moving from one machine's
// files to a shared server, or back), compared record by record afterwards.
#pragma once
#include <ostream>
#include <string>

// from and to are engine settings as RENTSCHED_RECMGR takes them. The
// files are ADDM.DAT as the data path names it, RNTCLIP.DAT as the
// clipboard finds it and RNTCOMP.DAT beside ADDM.DAT. A destination file that already holds records is
// left alone. Returns the exit code: 0 when everything was copied and
// compared equal.
int CopyReports(const std::string& from, const std::string& to, std::ostream& out, std::ostream& err);
