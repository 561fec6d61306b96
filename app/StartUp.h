#pragma once
#include <QStringList>

// The program's start-up on the main thread: the installation check (the
// "Invalid Configuratuon" window and the end when it fails), the splash, the
// main window, the message loop. parameters: the command line without the
// program name and the data-folder switch. Returns the exit code.
int RunTerivane(const QStringList& parameters);

// The parameters of the program's arguments: the program name and the
// data-folder switch taken out (the switch is applied). False when the switch
// has no folder.
bool ProgramParameters(const QStringList& arguments, QStringList& parameters);
