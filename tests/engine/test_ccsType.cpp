#include "ccsType.h"

#include <gtest/gtest.h>

TEST(ccsTypeOrdinals, StoredAndSentValuesKeepTheirPlace) {
    // These ordinals travel in files, settings and to the register.
    EXPECT_EQ(int(cmHID), 2);
    EXPECT_EQ(int(mtMRX5), 3);
    EXPECT_EQ(int(mtParameter), 3);
    EXPECT_EQ(int(dtIP), 9);
    EXPECT_EQ(int(poCustomer), 4);
    EXPECT_EQ(int(poSystemFlags), 6);
    EXPECT_EQ(int(poOther), 22);
    EXPECT_EQ(PageOptionCount, 24);
}
