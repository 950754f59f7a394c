// Main of the dialog tests: a widget application on the offscreen platform, so
// the tests never need a display.
#include "WindowFonts.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication app(argc, argv);
    kx4::InstallFontSubstitutions();  // as the program does before its first window
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
