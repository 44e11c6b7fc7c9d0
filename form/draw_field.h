// A field drawn in its formatted form: on the screen or into the screen image.
#pragma once
#include <cstdint>

#include "form/field_table.h"

// FormatValue(text, length, kind, FieldFill) at the field's row and column.
void DrawField(const FieldDef& field, uint16_t attr);
// The same into the screen image; a long field runs on over the image rows.
void DrawFieldImage(const FieldDef& field, uint16_t attr);
