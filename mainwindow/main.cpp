// Karvel's program entry. No command-line argument is read.
#include "mainwindow/Application.h"
#include "mainwindow/Program.h"

int main(int argc, char** argv)
{
    karvel::Application app(argc, argv);
    karvel::Program program;
    app.SetMessageBoxes(program.Form1 ? &program.Form1->Boxes : nullptr);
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
