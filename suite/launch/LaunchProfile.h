#pragma once
// Where the suite's programs take the launch values from: a profile file of the user's,
// overridden by the command line. The credential never comes from the command line
// (other users could read it in the process list): from the profile only when nobody
// else can read that file, otherwise from the login prompt.

#include "launch/ModuleLibrary.h"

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

// The values of an existing profile file; the module is the profile's, else the one
// beside the program.
LaunchSettings readLaunchProfile(const QString& profilePath);

// The menu's command line: reads the profile (when it exists) and applies the options on
// top. Raises nothing: unusable input ends up in warnings or in errorText.
LaunchSettings readLaunchSettings(const QStringList& arguments, QString& errorText);
