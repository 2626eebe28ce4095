// The main() of the user-interface tests: one QApplication for the whole process, on the offscreen platform
// unless QT_QPA_PLATFORM names another, in the app's style.
#include "menubar/KitStyle.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setStyle(new quorvello::KitStyle);
    return RUN_ALL_TESTS();
}
