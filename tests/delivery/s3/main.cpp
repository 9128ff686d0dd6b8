// The S3 cases run in one process around one gateway (see GatewayS3.h).
#include "GatewayS3.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tarvo::testing::GatewayS3);
    return RUN_ALL_TESTS();
}
