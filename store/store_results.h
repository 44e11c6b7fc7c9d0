// What store/'s routines return in buffers of their own: in the program's
// data in model memory, like the toolkit's results. Each stays until the
// next call of the routine that made it.
#pragma once
#include <cstddef>

#include "pc/image_data.h"

struct StoreResults {
    char addendumFileName[56];   // AddendumFileName: the data path's directory and ADDM.DAT
    char cleanNumber[33];        // CleanNumber
};
static_assert(offsetof(StoreResults, cleanNumber) == 56);
static_assert(sizeof(StoreResults) <= pc::map::StoreResultsSize);

StoreResults& StoreResultBuffers();
