/*
 * Formats a field's record text with its own length and kind and the configured fill, then writes
 * it to the screen or the image.
 */
#include "form/draw_field.h"

#include "tui/format.h"
#include "tui/state.h"
#include "tui/window.h"

void DrawField(const FieldDef& field, uint16_t attr) {
    PutStr(field.row, field.col, attr, FormatValue(FieldText(field), field.length, field.kind, Settings().FieldFill));
}

void DrawFieldImage(const FieldDef& field, uint16_t attr) {
    PutStrImage(ScreenImage(), field.row, field.col, attr,
                FormatValue(FieldText(field), field.length, field.kind, Settings().FieldFill));
}
