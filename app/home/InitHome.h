// quillon --init-home [--demo [--disabled]]: gives the home (QUILLON_HOME, else the
// program's folder) its settings database, made from the installed schema; with --demo
// also the demo channel "Demo", whose folders, rule and repository live inside the home
// and are stored relative to it, so that the home can be moved or copied as a whole. With
// --disabled the demo channel is stored disabled: the package's service home gets it so,
// and a first start of the service loads no sample files on a production server.
//
// A normal start never creates a settings database (it would hide a wrong QUILLON_HOME or
// a lost file behind an empty channel list): it names this command instead.
#pragma once

#include <QStringList>
#include <string>

namespace quillon {

// The tool's run: exit status 0 when the home has a settings database afterwards (also
// when it had one already, which is left untouched), 1 with the reason on standard error
// otherwise. Nothing is left half-made: the settings database appears last and whole.
int RunInitHome(const QStringList& arguments);

// The one line a start in a home without a settings database shows.
std::string MissingSettingsDatabaseText(const std::string& path);

}  // namespace quillon
