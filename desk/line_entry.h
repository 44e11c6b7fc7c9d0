// The desk's one-line text entry: a text of up to `most` characters in a
// field of `width` cells that scrolls sideways, the visible part following
// the cursor, so that a path longer than the window is typed whole. The
// editor's own entry routine keeps its fixed fields; this one is the
// desk's, for its prompts alone.
#pragma once
#include <cstddef>
#include <string>

#include "tui/keys.h"

namespace desk {

struct LineEntry {
    std::string text;    // CP437
    size_t cursor = 0;   // 0 to text.size()
    size_t first = 0;    // the first character shown
    size_t width = 1;    // cells of the field
    size_t most = 1;     // characters the text may hold

    enum class Took {
        Changed,   // the text changed
        Moved,     // only the cursor moved
        Full,      // a character was refused: the text holds `most`
        Ignored,   // a key that means nothing here
    };
    // One key applied (typing, Backspace, Del, Left, Right, Home, End,
    // Ctrl+Left, Ctrl+Right, Ctrl+End); the view then follows the cursor.
    Took Apply(KeyCode k);
    // The width cells shown, blanks after the text.
    std::string Visible() const;
    // The cursor's cell in the field.
    size_t CursorCell() const { return cursor - first; }
    // The view kept over the cursor, and filled as far as the text goes.
    void Follow();
};

// A LineEntry with text, the cursor after it.
LineEntry StartEntry(const std::string& text, size_t width, size_t most);

// Edits entry in the field at (row, col) until Enter, Esc or one of the
// extra keys (ended by 0). A character refused at the limit rings the bell
// and calls full (when given) once, so the caller can say the limit; any
// other change calls it with false, to take the saying away.
KeyCode EditLine(LineEntry& entry, int row, int col, uint16_t attr, const KeyCode* extraKeys,
                 void (*full)(bool reached, void* context) = nullptr, void* context = nullptr);

}  // namespace desk
