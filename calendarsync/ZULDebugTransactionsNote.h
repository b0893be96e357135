#pragma once

// What a build without transaction debugging says when asked for it.
const char* ZULDebugTransactionsNote();
