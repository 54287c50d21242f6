// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>

namespace fendrake {

class ProgramSettings;
class FileTypeCatalogue;
class SearchEngine;
struct SearchOptions;
class NetBrowser;

// What the panes of the main window share. The main window creates every object named here
// before its panes and destroys them after the panes, so a pane may keep the reference it is
// given for its whole life.
//
// Thread safety: user-interface thread only (the engines are safe to call from it).
struct DesktopContext {
    ProgramSettings* settings = nullptr;         // loaded at start-up
    FileTypeCatalogue* catalogue = nullptr;      // built once at start-up
    SearchEngine* interactiveEngine = nullptr;   // the search the user starts
    SearchEngine* scheduledEngine = nullptr;     // the scheduled search
    SearchOptions* formOptions = nullptr;        // the search pane's record (criteria in force)
    SearchOptions* scheduledOptions = nullptr;   // the scheduled search's record
    QString configFolder;                        // folder of the settings file; default.so lives here
    // Where the network tree reads the neighbourhood; none: the tree has "Entire Network" with
    // nothing below it (tests, which must not browse the real network).
    std::shared_ptr<NetBrowser> neighbourhood;
};

}  // namespace fendrake
