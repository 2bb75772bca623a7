// Finding the inputs in folders, and naming their output folders.
#include "app/cli/input_search.h"

#include "app/driver/file_types.h"
#include "app/driver/output_names.h"
#include "platform/utf8_path.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

void searchFolder(const fs::path& folder, bool recursive, std::vector<std::string>& found, InputSearch& search)
{
    std::error_code error;
    std::vector<fs::path> archives;
    std::vector<fs::path> subfolders;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            if (recursive)
                subfolders.push_back(it->path());
        } else if (getFileTypeFromName(platform::utf8Text(it->path().filename())) == ftArchive) {
            archives.push_back(it->path());
        }
    }
    if (error) {
        search.errors.push_back(
            {kErrorInput, platform::utf8Text(folder), "the folder cannot be read (" + error.message() + ")", {}, error.value()});
        return;
    }
    std::sort(archives.begin(), archives.end());
    std::sort(subfolders.begin(), subfolders.end());
    for (const fs::path& archive : archives)
        found.push_back(platform::utf8Text(archive));
    for (const fs::path& subfolder : subfolders)
        searchFolder(subfolder, recursive, found, search);
}

} // namespace

InputSearch findInputs(const std::vector<std::string>& arguments, bool recursive)
{
    InputSearch search;
    std::vector<std::string> found;
    for (const std::string& argument : arguments) {
        std::error_code error;
        const fs::file_status status = fs::status(platform::utf8Path(argument), error);
        if (error || !fs::exists(status)) {
            search.errors.push_back({kErrorInput, argument, "no such file or folder", {}, {}});
        } else if (fs::is_directory(status)) {
            searchFolder(platform::utf8Path(argument), recursive, found, search);
        } else if (getFileTypeFromName(fileNameOf(argument)) == ftUnknown) {
            search.errors.push_back(
                {kErrorInput, argument, "not a file type that can be converted (.q4a, .q4r, .q4i, .q4s, .cal, .q4m, .txt)", {}, {}});
        } else {
            found.push_back(argument);
        }
    }
    // The same file named twice (or found twice) is converted once.
    std::set<fs::path> seen;
    for (const std::string& file : found) {
        std::error_code error;
        const fs::path canonical = fs::weakly_canonical(platform::utf8Path(file), error);
        if (seen.insert(error ? platform::utf8Path(file) : canonical).second)
            search.files.push_back(file);
    }
    return search;
}

std::vector<std::string> stationFolders(const std::vector<std::string>& inputs, const std::string& root, bool flat)
{
    std::vector<std::string> folders;
    std::set<std::string> taken;
    for (const std::string& input : inputs) {
        if (flat) {
            folders.push_back(root);
            continue;
        }
        const std::string stem = platform::utf8Text(platform::utf8Path(fileNameOf(input)).stem());
        std::string name = stem;
        for (int number = 2; !taken.insert(name).second; ++number)
            name = stem + " (" + std::to_string(number) + ")";
        folders.push_back(withTrailingDelimiter(root) + name);
    }
    return folders;
}
