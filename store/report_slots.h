// The text slots of the record layout, block by block, in the order of the
// report's JSON: each with its key name within the block, its offset from
// the block's start, its slot (bytes up to the next field) and the
// characters its field may hold. Constant tables, so that what is built
// over them (the JSON keys, the save's merge units) needs no state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "store/addendum_record.h"

// Describes where each text field of an addendum record lies, so that code can walk the fields by
// table instead of naming each member. An entry gives no absolute address: a caller picks the
// table that matches the block it holds and adds the entry's offset to that block's start.
// SubjectSlots and ComparableSlots describe one block each, while TextSlots is measured from the
// start of the whole record. Offsets and slot sizes come from the compiler's own layout of the
// structs, but key names and character limits are written by hand.
struct ReportSlot {
    // Points at a string literal, so copies of an entry can share it and nobody frees it. It is
    // unique only within one table: "rent" is in both block tables, with 6 characters in one and
    // 19 in the other.
    const char* name;
    uint16_t offset;   // within its block
    // Taken from sizeof the member, so it follows when the member's array is resized.
    uint16_t slot;
    // Typed by hand in each row, so a resized member needs its row looked at too.
    uint16_t length;
};

// The Rent row of the subject becomes {"rent", offsetof(SubjectBlock, Rent),
// sizeof(SubjectBlock::Rent), 6}. The key is not made from the member's name, so renaming a member
// leaves its JSON key as it was. The cast narrows offsetof's size_t to the 16-bit field, so
// offsets must stay below 65536.
#define RS_SLOT(Block, member, name, length) \
    ReportSlot{name, static_cast<uint16_t>(offsetof(Block, member)), sizeof(Block::member), length}

// The array takes its size from its rows, so adding one needs no count changed, but its place
// decides its place in the JSON.
inline constexpr ReportSlot SubjectSlots[] = {
    RS_SLOT(SubjectBlock, Address1, "address1", 17),
    RS_SLOT(SubjectBlock, Address2, "address2", 17),
    RS_SLOT(SubjectBlock, LeaseBegin, "lease_begin", 12),
    RS_SLOT(SubjectBlock, LeaseEnd, "lease_end", 12),
    RS_SLOT(SubjectBlock, Rent, "rent", 6),
    RS_SLOT(SubjectBlock, Utilities, "utilities", 11),
    RS_SLOT(SubjectBlock, Furniture, "furniture", 11),
    RS_SLOT(SubjectBlock, Concessions, "concessions", 11),
    RS_SLOT(SubjectBlock, Source1, "source1", 12),
    RS_SLOT(SubjectBlock, Source2, "source2", 12),
    RS_SLOT(SubjectBlock, LocView1, "loc_view1", 12),
    RS_SLOT(SubjectBlock, LocView2, "loc_view2", 12),
    RS_SLOT(SubjectBlock, Design1, "design1", 12),
    RS_SLOT(SubjectBlock, Design2, "design2", 12),
    RS_SLOT(SubjectBlock, AgeCond1, "age_cond1", 12),
    RS_SLOT(SubjectBlock, AgeCond2, "age_cond2", 12),
    RS_SLOT(SubjectBlock, Other1, "other1", 12),
    RS_SLOT(SubjectBlock, Other2, "other2", 12),
    RS_SLOT(SubjectBlock, Other3, "other3", 12),
    RS_SLOT(SubjectBlock, Other4, "other4", 12),
    RS_SLOT(SubjectBlock, RoomsTotal, "rooms_total", 2),
    RS_SLOT(SubjectBlock, Bedrooms, "bedrooms", 2),
    RS_SLOT(SubjectBlock, Baths, "baths", 4),
    RS_SLOT(SubjectBlock, Gla, "gla", 5),
};

// Limits differ from the subject's even where the keys agree: address1 holds 20 characters here
// and 17 there. The adjustment fields, from rent_conc1_adj to other4_adj, hold 7 each.
inline constexpr ReportSlot ComparableSlots[] = {
    RS_SLOT(ComparableBlock, Address1, "address1", 20),
    RS_SLOT(ComparableBlock, Address2, "address2", 20),
    RS_SLOT(ComparableBlock, Prox1, "prox1", 20),
    RS_SLOT(ComparableBlock, Prox2, "prox2", 20),
    RS_SLOT(ComparableBlock, LeaseBegin, "lease_begin", 20),
    RS_SLOT(ComparableBlock, LeaseEnd, "lease_end", 20),
    RS_SLOT(ComparableBlock, Rent, "rent", 19),
    RS_SLOT(ComparableBlock, Utilities, "utilities", 19),
    RS_SLOT(ComparableBlock, Furniture, "furniture", 19),
    RS_SLOT(ComparableBlock, Concessions, "concessions", 19),
    RS_SLOT(ComparableBlock, Source1, "source1", 20),
    RS_SLOT(ComparableBlock, Source2, "source2", 20),
    RS_SLOT(ComparableBlock, RentConc1, "rent_conc1", 12),
    RS_SLOT(ComparableBlock, RentConc2, "rent_conc2", 12),
    RS_SLOT(ComparableBlock, LocView1, "loc_view1", 12),
    RS_SLOT(ComparableBlock, LocView2, "loc_view2", 12),
    RS_SLOT(ComparableBlock, Design1, "design1", 12),
    RS_SLOT(ComparableBlock, Design2, "design2", 12),
    RS_SLOT(ComparableBlock, AgeCond1, "age_cond1", 12),
    RS_SLOT(ComparableBlock, AgeCond2, "age_cond2", 12),
    RS_SLOT(ComparableBlock, Other1, "other1", 12),
    RS_SLOT(ComparableBlock, Other2, "other2", 12),
    RS_SLOT(ComparableBlock, Other3, "other3", 12),
    RS_SLOT(ComparableBlock, Other4, "other4", 12),
    RS_SLOT(ComparableBlock, RoomsTotal, "rooms_total", 2),
    RS_SLOT(ComparableBlock, Bedrooms, "bedrooms", 2),
    RS_SLOT(ComparableBlock, Baths, "baths", 4),
    RS_SLOT(ComparableBlock, Gla, "gla", 5),
    RS_SLOT(ComparableBlock, RentConc1Adj, "rent_conc1_adj", 7),
    RS_SLOT(ComparableBlock, RentConc2Adj, "rent_conc2_adj", 7),
    RS_SLOT(ComparableBlock, LocView1Adj, "loc_view1_adj", 7),
    RS_SLOT(ComparableBlock, LocView2Adj, "loc_view2_adj", 7),
    RS_SLOT(ComparableBlock, Design1Adj, "design1_adj", 7),
    RS_SLOT(ComparableBlock, Design2Adj, "design2_adj", 7),
    RS_SLOT(ComparableBlock, AgeCond1Adj, "age_cond1_adj", 7),
    RS_SLOT(ComparableBlock, AgeCond2Adj, "age_cond2_adj", 7),
    RS_SLOT(ComparableBlock, RoomsAdj1, "rooms_adj1", 7),
    RS_SLOT(ComparableBlock, RoomsAdj2, "rooms_adj2", 7),
    RS_SLOT(ComparableBlock, GlaAdj, "gla_adj", 7),
    RS_SLOT(ComparableBlock, Other1Adj, "other1_adj", 7),
    RS_SLOT(ComparableBlock, Other2Adj, "other2_adj", 7),
    RS_SLOT(ComparableBlock, Other3Adj, "other3_adj", 7),
    RS_SLOT(ComparableBlock, Other4Adj, "other4_adj", 7),
    RS_SLOT(ComparableBlock, Plus, "plus", 1),
    RS_SLOT(ComparableBlock, Minus, "minus", 1),
    RS_SLOT(ComparableBlock, NetAdj, "net_adj", 8),
    RS_SLOT(ComparableBlock, GrossPct, "gross_pct", 2),
    RS_SLOT(ComparableBlock, NetPct, "net_pct", 2),
    RS_SLOT(ComparableBlock, AdjustedRent, "adjusted_rent", 8),
};

// The block here is AddendumRecord itself, so these offsets are added to the record's start.
// Fields such as FileId, FormNumber and SaveDate have no row, so a walk over the tables does not
// reach them.
inline constexpr ReportSlot TextSlots[] = {
    RS_SLOT(AddendumRecord, Comments, "comments", 1399),
    RS_SLOT(AddendumRecord, Reconciliation, "reconciliation", 1319),
    RS_SLOT(AddendumRecord, EstimateAsOf, "estimate_as_of", 17),
    RS_SLOT(AddendumRecord, EstimateYear, "estimate_year", 2),
    RS_SLOT(AddendumRecord, EstimateRent, "estimate_rent", 9),
    RS_SLOT(AddendumRecord, Appraiser, "appraiser", 26),
    RS_SLOT(AddendumRecord, ReviewAppraiser, "review_appraiser", 24),
};
#undef RS_SLOT
