// The main of every widget test program: one QApplication for all tests, the platform's
// fonts mapped to installed ones, the progress window freed before the application goes.
#include <QApplication>

#include <gtest/gtest.h>

#include "PlatformLook.h"
#include "ufrmProgress.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    FreeProgressForm();
    return result;
}
