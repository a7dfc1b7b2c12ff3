/*
 * Makes a working folder ready: creates it, looks for tables by file name, and copies the bundled
 * ones in when there are none. prepareWorkingFolder runs these steps and reports the outcome in a
 * FolderSetup. Each table is first written under a temporary name that does not count as a table,
 * so an interrupted copy is not mistaken for one.
 */
#include "core/settings/WorkingFolder.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace telvane {
namespace fs = std::filesystem;

namespace {

// As the pattern "*.CWD" matches, without regard to case.
bool namedLikeTable(const fs::path& name) {
    std::string text = name.string();
    // For a shorter name, size() - 4 would wrap round and substr would throw.
    if (text.size() < 4)
        return false;
    text = text.substr(text.size() - 4);
    // The unsigned char parameter matters for names beyond ASCII: toupper is undefined for
    // negative values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text == ".CWD";
}

// The bundled tables in name order, so the first start always lists them alike.
std::vector<fs::path> listBundledTables(const fs::path& folder, std::error_code& error) {
    std::vector<fs::path> tables;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && namedLikeTable(it->path().filename()))
            tables.push_back(it->path());
    std::sort(tables.begin(), tables.end());
    return tables;
}

bool copyWhole(const fs::path& from, const fs::path& to) {
    fs::path temporary = to;
    temporary += ".tmp";
    std::error_code error;
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error);
    // rename can replace an existing file, so a taken name is ruled out first; a check that fails
    // counts as taken.
    if (!error && !fs::exists(to, error) && !error) {
        fs::rename(temporary, to, error);
        if (!error)
            return true;
    }
    fs::remove(temporary, error);
    return false;
}

} // namespace

// Goes by the name alone, while listBundledTables also asks for a regular file. A folder that
// cannot be opened gives false.
bool holdsCodeTable(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (namedLikeTable(it->path().filename()))
            return true;
    return false;
}

FolderSetup prepareWorkingFolder(const fs::path& folder, const fs::path& bundledTables) {
    FolderSetup setup;
    std::error_code error;
    fs::create_directories(folder, error);
    // Decides in place of the result of create_directories, and also refuses a path where an
    // ordinary file stands.
    if (!fs::is_directory(folder, error)) {
        setup.problem = "作業フォルダを作成できません：" + folder.string();
        return setup;
    }
    // Set before the tables are dealt with: a missing table is reported as a problem but leaves
    // the folder usable.
    setup.usable = true;
    if (holdsCodeTable(folder))
        return setup;

    const std::vector<fs::path> tables = listBundledTables(bundledTables, error);
    if (tables.empty()) {
        setup.problem = "添付の符号表が見つかりません：" + bundledTables.string();
        return setup;
    }
    for (const fs::path& table : tables) {
        const fs::path target = folder / table.filename();
        // A failed copy does not stop the others; only the first failure is kept as the problem.
        if (copyWhole(table, target))
            setup.placed.push_back(table.filename().string());
        else if (setup.problem.empty())
            setup.problem = "符号表を作業フォルダに置けません：" + target.string();
    }
    return setup;
}

} // namespace telvane
