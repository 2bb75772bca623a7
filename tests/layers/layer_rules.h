// The layer list of docs/layers.txt and the check of a source tree's include lines against it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace layers {

// One line of the list: the folder and what its files may include.
struct Layer {
    std::vector<std::string> allowed;  // folders and single headers
    bool allowsEverything = false;
    int line = 0;  // where the list names it
};

struct LayerTable {
    std::map<std::string, Layer> layers;  // by folder, relative to the source root

    // The longest folder of the table that holds the relative path, if any.
    std::optional<std::string> layerOf(const std::string& path) const;
};

// Parses the list; on a malformed line, or an entry that names its own line, a later one or
// none, answers nothing and says why in error.
std::optional<LayerTable> parseLayerTable(const std::string& text, std::string& error);

// Every include line under root that the table does not allow, and every source file in a
// folder the table does not name, one message each ("file:line: ..."). Folders holding a
// CMakeCache.txt (build trees) and hidden folders are not looked at.
std::vector<std::string> findCrossings(const std::string& root, const LayerTable& table);

} // namespace layers
