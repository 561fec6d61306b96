#pragma once
#include <QString>

// The one root under which the program's data and settings folders lie
// ("Velnar/Terivane", "Velnar/Common"). By default $XDG_DATA_HOME, else
// ~/.local/share; never a system folder.
QString DataRoot();

// Replaces the root for this process (the --data-root switch, tests).
// An empty text returns to the default.
void SetDataRoot(const QString& root);

// Reads "--data-root DIR" or "--data-root=DIR" from the arguments, applies it
// and removes it from the list. Returns false when the switch has no folder.
bool ApplyDataRootArgument(QStringList& arguments);
