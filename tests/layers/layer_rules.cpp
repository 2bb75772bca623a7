// Reads the layer list and walks a source tree's include lines against it.
#include "layer_rules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace layers {
namespace {

bool isSourceFile(const fs::path& path)
{
    static const char* const kExtensions[] = {".h", ".hpp", ".c", ".cc", ".cpp"};
    const std::string extension = path.extension().string();
    return std::find(std::begin(kExtensions), std::end(kExtensions), extension) !=
           std::end(kExtensions);
}

// True when path is folder itself or lies below it.
bool isWithin(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool allows(const LayerTable& table, const std::string& from, const std::string& header)
{
    const Layer& layer = table.layers.at(from);
    const std::optional<std::string> to = table.layerOf(header);
    if (to == from)
        return true;
    return std::any_of(layer.allowed.begin(), layer.allowed.end(), [&](const std::string& entry) {
        return entry == header || entry == to;
    });
}

// The header an #include line names and whether in quotes; false for any other line.
bool includedHeader(const std::string& line, std::string& header, bool& quoted)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return false;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<'))
        return false;
    quoted = line[at] == '"';
    const size_t end = line.find(quoted ? '"' : '>', at + 1);
    if (end == std::string::npos)
        return false;
    header = line.substr(at + 1, end - at - 1);
    return true;
}

// The include lines of one file that cross its layer.
void checkFile(const fs::path& root, const fs::path& file, const std::string& relative,
               const std::string& layer, const LayerTable& table, std::vector<std::string>& out)
{
    // Such a folder may include anything, also through include folders of its own.
    if (table.layers.at(layer).allowsEverything)
        return;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string named;
        bool quoted = false;
        if (!includedHeader(line, named, quoted))
            continue;
        const std::string header = fs::path(named).lexically_normal().generic_string();
        // A header named without a folder is the file's own neighbour or generated beside it;
        // one in angle brackets counts only when it is ours (the include root is the tree).
        if (header.find('/') == std::string::npos ||
            (!quoted && !fs::exists(root / header)))
            continue;
        const std::string where = relative + ":" + std::to_string(number) + ": ";
        if (!table.layerOf(header))
            out.push_back(where + header + " is in no folder of the layer list");
        else if (!allows(table, layer, header))
            out.push_back(where + layer + "/ may not include " + header);
    }
}

// The line an entry reaches: its own folder's, or that of the folder holding the header it names.
std::optional<std::string> folderOfEntry(const LayerTable& table, const std::string& entry)
{
    if (table.layers.count(entry))
        return entry;
    return table.layerOf(entry);
}

// Every entry must name a line above its own; a later one would let a cycle back in.
bool entriesPointDown(const LayerTable& table, std::string& error)
{
    for (const auto& [folder, layer] : table.layers)
        for (const std::string& entry : layer.allowed) {
            const std::optional<std::string> target = folderOfEntry(table, entry);
            const std::string where = "line " + std::to_string(layer.line) + ": " + folder + " allows " + entry;
            if (!target) {
                error = where + ", which no line of the list holds";
                return false;
            }
            if (table.layers.at(*target).line >= layer.line) {
                error = where + ", which is not above it";
                return false;
            }
        }
    return true;
}

} // namespace

std::optional<std::string> LayerTable::layerOf(const std::string& path) const
{
    std::optional<std::string> best;
    for (const auto& [folder, layer] : layers)
        if (isWithin(path, folder) && (!best || folder.size() > best->size()))
            best = folder;
    return best;
}

std::optional<LayerTable> parseLayerTable(const std::string& text, std::string& error)
{
    LayerTable table;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        const size_t colon = line.find(':');
        const std::string folder = trim(line.substr(0, colon));
        if (colon == std::string::npos || folder.empty() || folder.back() == '/') {
            error = "line " + std::to_string(number) + ": expected \"folder: entries\"";
            return std::nullopt;
        }
        Layer layer;
        layer.line = number;
        std::istringstream entries(line.substr(colon + 1));
        for (std::string entry; entries >> entry;) {
            if (entry == "*")
                layer.allowsEverything = true;
            else
                layer.allowed.push_back(entry);
        }
        if (!table.layers.emplace(folder, std::move(layer)).second) {
            error = "line " + std::to_string(number) + ": " + folder + " named twice";
            return std::nullopt;
        }
    }
    if (!entriesPointDown(table, error))
        return std::nullopt;
    return table;
}

std::vector<std::string> findCrossings(const std::string& root, const LayerTable& table)
{
    std::vector<std::string> crossings;
    const fs::path base(root);
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path& path = it->path();
        if (it->is_directory()) {
            if (path.filename().string().starts_with(".") || fs::exists(path / "CMakeCache.txt"))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !isSourceFile(path))
            continue;
        const std::string relative = path.lexically_relative(base).generic_string();
        const std::optional<std::string> layer = table.layerOf(relative);
        if (!layer)
            crossings.push_back(relative + ": its folder has no line in the layer list");
        else
            checkFile(base, path, relative, *layer, table, crossings);
    }
    std::sort(crossings.begin(), crossings.end());
    return crossings;
}

} // namespace layers
