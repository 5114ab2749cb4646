#include <QGuiApplication>
#include "core/uLibProc.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Grid layouts, settings and attachments of a test never meet another test's, even one that
    // opens no database folder of its own.
    QTemporaryDir programFolder;
    SetExePath(programFolder.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
