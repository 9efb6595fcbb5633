// Address-table entries and the debug switch of the tables.
#include "foundation/AddrTable.h"

uint8_t gDebugAddrTables = 0;

AddrLocation::~AddrLocation()
{
    // Release the chain one record at a time, so a long chain cannot
    // exhaust the stack.
    AddrLocation *c = chain;
    chain = nullptr;
    while (c) {
        AddrLocation *following = c->chain;
        c->chain = nullptr;
        delete c;
        c = following;
    }
}
