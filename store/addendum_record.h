// The addendum record: one report, 5,088 bytes, stored whole in ADDM.DAT and
// held once in model memory as RecordBuffer. Every value is a NUL-terminated
// CP437 text in a fixed slot, except the three header fields. A slot runs to
// the next field; the bytes past a text's NUL are reserved and kept zero.
// The layout is shared with the stored file, the form's field table and the
// printed form, so every offset is pinned below.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "pc/loadmap.h"
#include "pc/machine.h"

// The record manager's date type: day, month, year.
struct RecordDate {
    uint8_t Day;
    uint8_t Month;
    uint16_t Year;
};

// The subject property's block (record offsets 16 to 351).
struct SubjectBlock {
    char Address1[22];
    char Address2[26];
    char LeaseBegin[13];
    char LeaseEnd[13];
    char Rent[14];
    char Utilities[12];
    char Furniture[12];
    char Concessions[24];
    char Source1[13];
    char Source2[13];
    char LocView1[13];
    char LocView2[13];
    char Design1[13];
    char Design2[13];
    char AgeCond1[13];
    char AgeCond2[13];
    char Other1[13];
    char Other2[13];
    char Other3[13];
    char Other4[13];
    char RoomsTotal[3];
    char Bedrooms[3];
    char Baths[5];
    char Gla[33];
};

// One rental comparable's block; the record holds three.
struct ComparableBlock {
    char Address1[23];
    char Address2[23];
    char Prox1[23];
    char Prox2[23];
    char LeaseBegin[23];
    char LeaseEnd[23];
    char Rent[23];
    char Utilities[23];
    char Furniture[23];
    char Concessions[23];
    char Source1[23];
    char Source2[69];
    char RentConc1[13];
    char RentConc2[13];
    char LocView1[13];
    char LocView2[13];
    char Design1[13];
    char Design2[13];
    char AgeCond1[13];
    char AgeCond2[13];
    char Other1[13];
    char Other2[13];
    char Other3[13];
    char Other4[13];
    char RoomsTotal[3];
    char Bedrooms[3];
    char Baths[5];
    char Gla[6];
    char RentConc1Adj[8];
    char RentConc2Adj[8];
    char LocView1Adj[8];
    char LocView2Adj[8];
    char Design1Adj[8];
    char Design2Adj[8];
    char AgeCond1Adj[8];
    char AgeCond2Adj[8];
    char RoomsAdj1[8];   // room count row 11
    char RoomsAdj2[8];   // room count row 12
    char GlaAdj[8];
    char Other1Adj[8];
    char Other2Adj[8];
    char Other3Adj[8];
    char Other4Adj[8];
    char Plus[2];        // the (+) box
    char Minus[2];       // the (-) box
    char NetAdj[9];
    char GrossPct[3];
    char NetPct[3];
    char AdjustedRent[10];
};

// The form's heading of each column of the grid: the subject's, then one
// for each comparable (the screens, the printed form, the library window,
// the merge and the review all name a column so).
inline constexpr const char* GridHeadings[4] = {"SUBJECT", "RENTAL #1", "RENTAL #2", "RENTAL #3"};

struct AddendumRecord {
    char FileId[10];
    uint16_t FormNumber;            // always 8
    RecordDate SaveDate;
    SubjectBlock Subject;
    ComparableBlock Comp[3];        // RENTAL #1 to #3
    char Comments[1400];            // comments on market data
    char Reconciliation[1320];      // final reconciliation
    char EstimateAsOf[18];          // "AS OF" date
    char EstimateYear[3];           // year digits after "19"
    char EstimateRent[10];          // estimated monthly rent
    char Appraiser[27];
    char ReviewAppraiser[25];
    char Reserved[1];               // the record's last byte
};

// The model is little-endian like the stored file; the header fields are
// read in place.
static_assert(std::endian::native == std::endian::little);

static_assert(sizeof(RecordDate) == 4);
static_assert(sizeof(SubjectBlock) == 336);
static_assert(sizeof(ComparableBlock) == 644);
static_assert(sizeof(AddendumRecord) == 5088);
static_assert(sizeof(AddendumRecord) == pc::map::RecordBufferSize);

// Header.
static_assert(offsetof(AddendumRecord, FileId) == 0);
static_assert(offsetof(AddendumRecord, FormNumber) == 10);
static_assert(offsetof(AddendumRecord, SaveDate) == 12);
static_assert(offsetof(RecordDate, Day) == 0);
static_assert(offsetof(RecordDate, Month) == 1);
static_assert(offsetof(RecordDate, Year) == 2);
static_assert(offsetof(AddendumRecord, Subject) == 16);
static_assert(offsetof(AddendumRecord, Comp) == 352);
static_assert(offsetof(AddendumRecord, Comp) + sizeof(ComparableBlock) == 996);
static_assert(offsetof(AddendumRecord, Comp) + 2 * sizeof(ComparableBlock) == 1640);

// Subject block, from the block start.
static_assert(offsetof(SubjectBlock, Address1) == 0);
static_assert(offsetof(SubjectBlock, Address2) == 22);
static_assert(offsetof(SubjectBlock, LeaseBegin) == 48);
static_assert(offsetof(SubjectBlock, LeaseEnd) == 61);
static_assert(offsetof(SubjectBlock, Rent) == 74);
static_assert(offsetof(SubjectBlock, Utilities) == 88);
static_assert(offsetof(SubjectBlock, Furniture) == 100);
static_assert(offsetof(SubjectBlock, Concessions) == 112);
static_assert(offsetof(SubjectBlock, Source1) == 136);
static_assert(offsetof(SubjectBlock, Source2) == 149);
static_assert(offsetof(SubjectBlock, LocView1) == 162);
static_assert(offsetof(SubjectBlock, LocView2) == 175);
static_assert(offsetof(SubjectBlock, Design1) == 188);
static_assert(offsetof(SubjectBlock, Design2) == 201);
static_assert(offsetof(SubjectBlock, AgeCond1) == 214);
static_assert(offsetof(SubjectBlock, AgeCond2) == 227);
static_assert(offsetof(SubjectBlock, Other1) == 240);
static_assert(offsetof(SubjectBlock, Other2) == 253);
static_assert(offsetof(SubjectBlock, Other3) == 266);
static_assert(offsetof(SubjectBlock, Other4) == 279);
static_assert(offsetof(SubjectBlock, RoomsTotal) == 292);
static_assert(offsetof(SubjectBlock, Bedrooms) == 295);
static_assert(offsetof(SubjectBlock, Baths) == 298);
static_assert(offsetof(SubjectBlock, Gla) == 303);

// Comparable block, from the block start.
static_assert(offsetof(ComparableBlock, Address1) == 0);
static_assert(offsetof(ComparableBlock, Address2) == 23);
static_assert(offsetof(ComparableBlock, Prox1) == 46);
static_assert(offsetof(ComparableBlock, Prox2) == 69);
static_assert(offsetof(ComparableBlock, LeaseBegin) == 92);
static_assert(offsetof(ComparableBlock, LeaseEnd) == 115);
static_assert(offsetof(ComparableBlock, Rent) == 138);
static_assert(offsetof(ComparableBlock, Utilities) == 161);
static_assert(offsetof(ComparableBlock, Furniture) == 184);
static_assert(offsetof(ComparableBlock, Concessions) == 207);
static_assert(offsetof(ComparableBlock, Source1) == 230);
static_assert(offsetof(ComparableBlock, Source2) == 253);
static_assert(offsetof(ComparableBlock, RentConc1) == 322);
static_assert(offsetof(ComparableBlock, RentConc2) == 335);
static_assert(offsetof(ComparableBlock, LocView1) == 348);
static_assert(offsetof(ComparableBlock, LocView2) == 361);
static_assert(offsetof(ComparableBlock, Design1) == 374);
static_assert(offsetof(ComparableBlock, Design2) == 387);
static_assert(offsetof(ComparableBlock, AgeCond1) == 400);
static_assert(offsetof(ComparableBlock, AgeCond2) == 413);
static_assert(offsetof(ComparableBlock, Other1) == 426);
static_assert(offsetof(ComparableBlock, Other2) == 439);
static_assert(offsetof(ComparableBlock, Other3) == 452);
static_assert(offsetof(ComparableBlock, Other4) == 465);
static_assert(offsetof(ComparableBlock, RoomsTotal) == 478);
static_assert(offsetof(ComparableBlock, Bedrooms) == 481);
static_assert(offsetof(ComparableBlock, Baths) == 484);
static_assert(offsetof(ComparableBlock, Gla) == 489);
static_assert(offsetof(ComparableBlock, RentConc1Adj) == 495);
static_assert(offsetof(ComparableBlock, RentConc2Adj) == 503);
static_assert(offsetof(ComparableBlock, LocView1Adj) == 511);
static_assert(offsetof(ComparableBlock, LocView2Adj) == 519);
static_assert(offsetof(ComparableBlock, Design1Adj) == 527);
static_assert(offsetof(ComparableBlock, Design2Adj) == 535);
static_assert(offsetof(ComparableBlock, AgeCond1Adj) == 543);
static_assert(offsetof(ComparableBlock, AgeCond2Adj) == 551);
static_assert(offsetof(ComparableBlock, RoomsAdj1) == 559);
static_assert(offsetof(ComparableBlock, RoomsAdj2) == 567);
static_assert(offsetof(ComparableBlock, GlaAdj) == 575);
static_assert(offsetof(ComparableBlock, Other1Adj) == 583);
static_assert(offsetof(ComparableBlock, Other2Adj) == 591);
static_assert(offsetof(ComparableBlock, Other3Adj) == 599);
static_assert(offsetof(ComparableBlock, Other4Adj) == 607);
static_assert(offsetof(ComparableBlock, Plus) == 615);
static_assert(offsetof(ComparableBlock, Minus) == 617);
static_assert(offsetof(ComparableBlock, NetAdj) == 619);
static_assert(offsetof(ComparableBlock, GrossPct) == 628);
static_assert(offsetof(ComparableBlock, NetPct) == 631);
static_assert(offsetof(ComparableBlock, AdjustedRent) == 634);

// Text block, record offsets.
static_assert(offsetof(AddendumRecord, Comments) == 2284);
static_assert(offsetof(AddendumRecord, Reconciliation) == 3684);
static_assert(offsetof(AddendumRecord, EstimateAsOf) == 5004);
static_assert(offsetof(AddendumRecord, EstimateYear) == 5022);
static_assert(offsetof(AddendumRecord, EstimateRent) == 5025);
static_assert(offsetof(AddendumRecord, Appraiser) == 5035);
static_assert(offsetof(AddendumRecord, ReviewAppraiser) == 5062);
static_assert(offsetof(AddendumRecord, Reserved) == 5087);

// The one in-memory report, in the program's data in model memory.
inline uint8_t* RecordBytes() {
    return pc::M().Ptr(pc::map::ImageSeg, pc::map::RecordBufferOff);
}
inline AddendumRecord& RecordBuffer() {
    return *reinterpret_cast<AddendumRecord*>(RecordBytes());
}
