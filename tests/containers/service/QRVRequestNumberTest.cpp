#include "containers/service/QRVCommandTable.h"

#include <gtest/gtest.h>

namespace {

using crated::QRVRequest;
using crated::QRVRequestNumber;
using platform::Dictionary;
using platform::Value;

// Number keys keep the old reading: any integer as its 64 bits, anything else 0. A negative
// "UserID" must not turn into user 0 (root) on the way.
TEST(QRVRequestNumberTest, IntegersOfEitherSignKeepTheirBitsAndOtherTypesReadAsZero) {
    const Dictionary body{{"positive", Value(int64_t(7))},
                          {"negative", Value(int64_t(-1))},
                          {"top", Value(uint64_t(1) << 63)},
                          {"bool", Value(true)},
                          {"double", Value(3.0)},
                          {"string", Value("7")}};
    const QRVRequest request(body);
    struct Case {
        const char* key;
        uint64_t expected;
    } cases[] = {{"positive", 7},
                 {"negative", UINT64_MAX},
                 {"top", uint64_t(1) << 63},
                 {"bool", 0},
                 {"double", 0},
                 {"string", 0},
                 {"missing", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(uint64_t(request.get<QRVRequestNumber>(c.key).value_or(0)), c.expected);
    }
    EXPECT_EQ(uint32_t(request.get<QRVRequestNumber>("negative").value_or(0)), UINT32_MAX);
}

} // namespace
