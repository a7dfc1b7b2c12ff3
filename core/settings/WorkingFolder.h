#pragma once
// The folder Telvane works in holds its code tables and TLV.INI. A folder named
// at start (the menu entry names ~/Telvane) is created when missing and gets the
// bundled tables when it holds no table yet; a table already there is never
// replaced.

#include <filesystem>
#include <string>
#include <vector>

namespace telvane {

// True when the folder has an entry named like a table (*.CWD in any case),
// counted as the language list counts them.
bool holdsCodeTable(const std::filesystem::path& folder);

struct FolderSetup {
    bool usable = false;             // the folder exists (now) and is a folder
    std::vector<std::string> placed; // the bundled tables copied in, by file name
    std::string problem;             // UTF-8, empty when all went well
};

// Creates `folder` with its parents when missing; when it holds no table, copies
// every *.CWD of `bundledTables` into it. Each copy is written beside its place
// and moved there whole, and only onto a name that is still free.
FolderSetup prepareWorkingFolder(const std::filesystem::path& folder,
                                 const std::filesystem::path& bundledTables);

} // namespace telvane
