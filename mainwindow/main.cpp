// Karvel's program entry. No command-line argument is read.
#include "mainwindow/Application.h"
#include "mainwindow/Program.h"

int main(int argc, char** argv)
{
    karvel::Application app(argc, argv);
    karvel::Program program;
    app.SetMessageBoxes(program.Form1 ? &program.Form1->Boxes : nullptr);
    return program.Run();
}
