// Karvel's program entry: the window, or one of the commands of the command
// line that need none (--help, --version, --query).
#include "mainwindow/AddressQuery.h"
#include "mainwindow/Application.h"
#include "mainwindow/CommandLine.h"
#include "mainwindow/EarlyPhonebookLoad.h"
#include "mainwindow/Program.h"
#include "settings/Settings.h"
#include "store/PhonebookFolder.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QStringList>
#include <iostream>
#include <memory>

namespace {

std::string RunningPhonebookPath()
{
    const std::string folder = karvel::PhonebookFolderFor(
        karvel::RunningProgramFolder(), karvel::BuiltInstallFolders(), karvel::UserDataFolder());
    return folder + "/KRV36.KRV";
}

int Refuse(const std::string& error)
{
    std::cerr << "karvel: " << error << "\nTry 'karvel --help' for more information.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    using karvel::CommandLine;
    const CommandLine line =
        karvel::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Help:
        std::cout << karvel::UsageText(RunningPhonebookPath(), karvel::DefaultSettingsPath());
        return 0;
    case CommandLine::Action::Version:
        std::cout << karvel::VersionText();
        return 0;
    case CommandLine::Action::Query:
        return karvel::RunAddressQuery(line.QueryText, RunningPhonebookPath(),
                                       karvel::DefaultSettingsPath(), std::cout, std::cerr);
    case CommandLine::Action::Run:
    case CommandLine::Action::Error:
        break; // an option not known here may be one of Qt's
    }

    karvel::Application app(argc, argv);
    std::vector<std::string> rest;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        rest.push_back(QFile::encodeName(arguments[i]).toStdString());
    const CommandLine window = karvel::ParseCommandLine(rest);
    if (window.action == CommandLine::Action::Error)
        return Refuse(window.Error);

    // The phone book is read while the window is built; the window decides
    // whether it may take the contacts. Begun once the toolkit has loaded its
    // plugins: the read's claims on fresh memory slow the loading of shared
    // libraries in the same process down several times over. For a start in
    // the details style the read also measures the texts for its columns, in
    // the font item views get; the window checks that its list has that font.
    const QFont listFont = QApplication::font("QAbstractItemView");
    const std::unique_ptr<karvel::EarlyPhonebookLoad> early =
        karvel::EarlyPhonebookLoad::StartUnlessProtected(
            RunningPhonebookPath(), karvel::DefaultSettingsPath(),
            karvel::EarlyPhonebookLoad::MinimumBytes, &listFont);

    karvel::TForm1Environment environment;
    environment.EarlyLoad = early.get();
    karvel::Program program(environment);
    app.SetMessageBoxes(program.Form1 ? &program.Form1->Boxes : nullptr);
    program.ImportOnStart = QFile::decodeName(QByteArray::fromStdString(window.ImportFile));
    // When the display goes away, Qt ends the program with exit(): the
    // settings and a changed phone book are written on that path too.
    app.SetExitPathSave([&program] {
        if (program.Form1)
            program.Form1->SaveOnExitPath();
    });
    const int status = program.Run();
    app.SetExitPathSave(nullptr);
    return status;
}
