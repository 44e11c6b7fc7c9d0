/*
 * Borrows the global cur_term for the length of a callback: the terminal that was current is saved
 * first and made current again before the loaded entry is freed.
 */
#include "host/terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace host {

bool ReadTerminfoEntry(const std::string& term, const std::function<void()>& read) {
    TERMINAL* saved = cur_term;
    int err = 0;
    if (term.empty() || setupterm(term.c_str(), STDOUT_FILENO, &err) != OK) {
        set_curterm(saved);
        return false;
    }
    TERMINAL* mine = cur_term;
    read();
    set_curterm(saved);
    del_curterm(mine);
    return true;
}

}  // namespace host
