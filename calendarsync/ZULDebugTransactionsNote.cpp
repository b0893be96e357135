/*
 * Returns a string literal, which the caller must not free.
 */
#include "calendarsync/ZULDebugTransactionsNote.h"

const char* ZULDebugTransactionsNote() {
    return "Define ZUL_USE_DEBUG_TRANSACTIONS to enable debugging tube transactions.";
}
