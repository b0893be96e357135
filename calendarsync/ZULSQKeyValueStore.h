#pragma once

#include "calendarsync/ZULSQSchema.h"

#include <cstdint>
#include <string>
#include <vector>

// A key-value table: key text unique, value text (SQLite keeps numbers there in text form and
// converts them back on read; blobs stay blobs).
class ZULSQKeyValueStore : public ZULSQSchema {
public:
    explicit ZULSQKeyValueStore(std::string name);

    void createTables() override;
    std::string instanceName() override;

    int32_t getIntegerForKey(const std::string& key, int32_t defaultValue);
    void setInteger(int32_t value, const std::string& key);
    double getDoubleForKey(const std::string& key, double defaultValue);
    void setDouble(double value, const std::string& key);
    std::string getStringForKey(const std::string& key, const std::string& defaultValue);
    void setString(const std::string& value, const std::string& key);
    std::vector<uint8_t> getDataForKey(const std::string& key,
                                       const std::vector<uint8_t>& defaultValue);
    void setData(const std::vector<uint8_t>& value, const std::string& key);

private:
    template <class Fetch>
    void select(const std::string& key, Fetch fetch);
    template <class Bind>
    void insert(const std::string& key, Bind bind);

    std::string baseName_;
    std::string select_;
    std::string insert_;
};
