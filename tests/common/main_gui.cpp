/*
 * Runs the widget tests under the program's own application object, without a visible screen.
 */
#include "core/ui/uApplication.h"
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TInvoiceApplication app(argc, argv);
    InitInvoiceResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
