#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Aggregate statistics: scalar counters by key, kept in
// <root>/private/var/db/aggregatestats/scalars.plist so that every process of one device adds
// to the same counts (and tests read them).

void TYClientAddValueForScalarKey(const std::string& key, int64_t value);
// Adds to several keys in one write of the file (one sync instead of one a key).
void TYClientAddValuesForScalarKeys(const std::vector<std::pair<std::string, int64_t>>& values);

// Replaces the key's count with value (a gauge, where the add above is a counter).
void TYClientSetValueForScalarKey(const std::string& key, int64_t value);

// The current count of a key; 0 when it was never added to.
int64_t TYClientCopyValueForScalarKey(const std::string& key);

// Distributions: every value pushed for a key, kept in the order pushed, in
// distributions.plist beside the scalars.
void TYClientPushValueForDistributionKey(const std::string& key, double value);
std::vector<double> TYClientCopyValuesForDistributionKey(const std::string& key);
