/*
 * Hands out the editor's resident part of the current machine's program.
 */
#include "store/editor_memory.h"

EditorMemory& Memory() { return pc::M().ProgramPart<EditorMemory>(); }
