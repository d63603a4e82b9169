#pragma once
// Where the menu program takes the launch values from: a profile file of the user's,
// overridden by the command line. The credential never comes from the command line
// (other users could read it in the process list): from the profile only when nobody
// else can read that file, otherwise from the login prompt.

#include "menu/ModuleLibrary.h"

#include <QString>
#include <QStringList>

struct LaunchSettings {
    QString modulePath;
    LaunchValues values;
    bool credentialKnown = false;
    QStringList warnings; // things the user should hear about before the module starts
};

// The default profile: <suite root>/Menu/lanzamiento.ini.
QString defaultProfilePath();

// Reads the profile (when it exists) and applies the command line on top. Raises nothing:
// unusable input ends up in warnings or in errorText.
LaunchSettings readLaunchSettings(const QStringList& arguments, QString& errorText);
