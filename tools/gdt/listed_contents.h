// The content builder's last step: the list of what the archive must hold
// (content/contents.txt) checked against the archive just written.
#pragma once

#include <string>

// Opens the archive and checks every line of the list: the item exists in
// its section and loads, a model has the listed top-level groups, a string
// key is in the table "Strings", a piece of music's file lies beside the
// archive. Logs each miss with its line; false on any
// miss or a bad line. The record readers must be registered.
bool CheckContents(const std::string &listPath, const std::string &archivePath);

// Checks each castle record of the level source against its model in the
// archive: the model has as many docking sites as the record names (its
// top-level "dock_" groups), and the pod at the root of each tree has an
// open point facing the site it docks at. Logs each fault; false on any.
bool CheckCastleLayouts(const std::string &levelsPath, const std::string &archivePath);
