// doryou: earthwork estimation by the mesh method. Creates the frame and runs the event loop;
// the frame creates the navigation window, which owns the project and the windows that work on
// it (app/Windows.h).

#include "app/AppSetup.h"
#include "app/MainUnit.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("doryou"));
    SetupApplication();
    QCommandLineParser arguments;
    arguments.setApplicationDescription(QStringLiteral("土量計算システム"));
    arguments.addHelpOption();
    arguments.addPositionalArgument(QStringLiteral("file"),
                                    QStringLiteral("開くプロジェクトファイル (.msh)"),
                                    QStringLiteral("[file]"));
    arguments.process(app);

    TMainForm mainForm;
    if (!arguments.positionalArguments().isEmpty())
        mainForm.SetStartFile(arguments.positionalArguments().first());
    mainForm.show();
    return QApplication::exec();
}
