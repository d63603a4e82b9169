#include "launch/LaunchProfile.h"
#include "menu/MenuWindow.h"
#include "platform/app/ToolkitTranslations.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("VarseL"));
    const auto spanishToolkitTexts = platform::installSpanishToolkitTexts();

    QString errorText;
    LaunchSettings settings = readLaunchSettings(application.arguments(), errorText);
    if (!errorText.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText));
        return 2;
    }

    MenuWindow window(std::move(settings));
    window.show();
    // The module starts once the frame is on screen, as the suite's menu loads a module
    // from its running loop; a module that asks to quit during its start-up is served
    // by the same loop.
    QTimer::singleShot(0, &window, [&window] {
        if (!window.startModule())
            QCoreApplication::exit(1);
    });
    const int result = application.exec();
    window.stopModule();
    return result;
}
