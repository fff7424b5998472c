#include <QCoreApplication>

#include <gtest/gtest.h>

// The session asks the portal over D-Bus, which wants an application first.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
